// A disk that fills up: another file system (the host's by default) with a
// budget of free bytes. A write that needs more new bytes than are free
// writes what fits and then fails with ENOSPC, as a full disk does; a write
// inside a file's existing bytes always succeeds. Removing, cutting or
// replacing a file gives its bytes back. Tests make room again with
// SetFree or Unlimit.
//
// The budget counts only what goes through this file system: files it did
// not write count with their size when they are removed or replaced, and a
// file removed while still open gives its bytes back at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/files.h"

namespace qdex::test {

class FullDiskFileSystem final : public FileSystem {
 public:
  // Starts with unlimited room.
  explicit FullDiskFileSystem(FileSystem& inner = HostFileSystem()) : inner_(inner) {}

  // From now on bytes free bytes are left.
  void SetFree(std::int64_t bytes) {
    limited_ = true;
    free_ = bytes < 0 ? 0 : bytes;
  }
  // Room without end again.
  void Unlimit() { limited_ = false; }
  // Free bytes left; meaningless while unlimited.
  std::int64_t Free() const { return free_; }
  // Writes (and cuts that would grow a file) refused for want of room.
  std::size_t Refusals() const { return refusals_; }

  std::unique_ptr<FileHandle> Open(const std::string& path, OpenMode mode, int* error) override;
  int Rename(const std::string& from, const std::string& to) override;
  int Remove(const std::string& path) override;
  int SyncDirectory(const std::string& dir) override { return inner_.SyncDirectory(dir); }
  bool IsFile(const std::string& path) override { return inner_.IsFile(path); }
  bool IsPlainFile(const std::string& path) override { return inner_.IsPlainFile(path); }
  int FileMode(const std::string& path) override { return inner_.FileMode(path); }
  int SetFileMode(const std::string& path, int mode) override {
    return inner_.SetFileMode(path, mode);
  }
  qdex::FileStamp Stamp(const std::string& path) override { return inner_.Stamp(path); }
  std::string LockHolder(const std::string& path) override { return inner_.LockHolder(path); }
  std::string RealPath(const std::string& path) override { return inner_.RealPath(path); }

  // For the handles: takes up to wanted new bytes from the budget and
  // gives how many may be written; gives bytes back.
  std::int64_t Take(std::int64_t wanted);
  void GiveBack(std::int64_t bytes);
  void Refused() { ++refusals_; }

 private:
  // The bytes of the plain file at path (not of what a link there points
  // to), 0 when there is none.
  std::int64_t PlainSize(const std::string& path);

  FileSystem& inner_;
  bool limited_ = false;
  std::int64_t free_ = 0;
  std::size_t refusals_ = 0;
};

}  // namespace qdex::test
