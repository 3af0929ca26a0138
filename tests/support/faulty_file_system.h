// A file system that passes every call to another one, counts the
// operations and fails the Nth of them with a chosen errno: once (a
// transient fault) or from then on (a persistent one, such as a full disk).
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "platform/files.h"

namespace qdex::test {

// The operations that are counted and can fail. Size, IsFile, FileMode,
// SetFileMode, the locks, the stamps, LockHolder, RealPath and Truncate pass
// through untouched.
enum class FsOp { Open, Read, Write, Sync, Close, Rename, Remove, SyncDir };
inline constexpr std::size_t kFsOpCount = 8;

const char* FsOpName(FsOp op);
std::ostream& operator<<(std::ostream& os, FsOp op);

using FsOpMask = std::uint32_t;
constexpr FsOpMask OpBit(FsOp op) { return FsOpMask{1} << static_cast<unsigned>(op); }
inline constexpr FsOpMask kAllOps = (FsOpMask{1} << kFsOpCount) - 1;

struct FaultPlan {
  // The operation that fails, counting from 1 among the operations in Kinds;
  // 0 injects nothing.
  std::size_t FailAt = 0;
  int Error = EIO;
  // Transient: only operation FailAt fails. Persistent: it and every later
  // operation in Kinds fail.
  bool Persistent = false;
  FsOpMask Kinds = kAllOps;
};

class FaultyFileSystem final : public FileSystem {
 public:
  explicit FaultyFileSystem(FileSystem& inner = HostFileSystem()) : inner_(inner) {}

  // Starts counting afresh under a new plan.
  void Arm(const FaultPlan& plan);
  // Counts on but fails nothing more.
  void Disarm() { plan_.FailAt = 0; }

  // Operations of a kind since the last Arm, failed ones included.
  std::size_t Count(FsOp op) const { return counts_[static_cast<std::size_t>(op)]; }
  std::size_t Injected() const { return injected_; }
  // The kind of the first failed operation since the last Arm.
  FsOp FirstFailed() const { return first_failed_; }
  // Every counted operation since the last Arm, in order.
  const std::vector<FsOp>& Operations() const { return log_; }

  std::unique_ptr<FileHandle> Open(const std::string& path, OpenMode mode, int* error) override;
  int Rename(const std::string& from, const std::string& to) override;
  int Remove(const std::string& path) override;
  int SyncDirectory(const std::string& dir) override;
  bool IsFile(const std::string& path) override { return inner_.IsFile(path); }
  int FileMode(const std::string& path) override { return inner_.FileMode(path); }
  int SetFileMode(const std::string& path, int mode) override {
    return inner_.SetFileMode(path, mode);
  }
  qdex::FileStamp Stamp(const std::string& path) override { return inner_.Stamp(path); }
  std::string LockHolder(const std::string& path) override { return inner_.LockHolder(path); }
  std::string RealPath(const std::string& path) override { return inner_.RealPath(path); }

  // Counts one operation; the errno to fail it with, or 0 to let it pass.
  int Step(FsOp op);

 private:
  FileSystem& inner_;
  FaultPlan plan_;
  std::size_t counts_[kFsOpCount] = {};
  std::size_t matching_ = 0;
  std::size_t injected_ = 0;
  FsOp first_failed_ = FsOp::Open;
  std::vector<FsOp> log_;
};

}  // namespace qdex::test
