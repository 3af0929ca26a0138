// A file system in memory that can crash. Written bytes, new names, renames
// and removals stay volatile until they are flushed (Sync for a file's
// bytes, SyncDirectory for names); a crash at a chosen operation loses a
// random part of what was not flushed: whole writes or the tail of one (a
// torn write), and any of the name changes since the directory was last
// flushed. Restart then goes on from what survived, as the machine would
// after a reboot.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/files.h"

namespace qdex::test {

// Thrown at the crash point instead of carrying the operation out.
struct SimulatedCrash {};

class CrashFileSystem final : public FileSystem {
 public:
  explicit CrashFileSystem(std::uint64_t seed) : rng_(seed) {}

  // Crashes at the nth counted operation from now on (creating open, write,
  // sync, close, rename, link, remove, directory sync); 0 never crashes.
  void CrashAfter(std::size_t n);
  // Counted operations since the file system was made.
  std::size_t Operations() const { return operations_; }
  // Loses a random part of everything not flushed; open handles die.
  void Restart();
  // Makes everything durable (as after a clean shutdown).
  void FlushAll();
  // The bytes of the file a name names now.
  std::optional<std::vector<std::uint8_t>> Contents(const std::string& path) const;
  std::vector<std::string> Names() const;

  std::unique_ptr<FileHandle> Open(const std::string& path, OpenMode mode, int* error) override;
  int Rename(const std::string& from, const std::string& to) override;
  int Remove(const std::string& path) override;
  int Link(const std::string& from, const std::string& to) override;
  int SyncDirectory(const std::string& dir) override;
  bool IsFile(const std::string& path) override;
  int FileMode(const std::string& path) override;
  int SetFileMode(const std::string& path, int mode) override;

  // For the handles.
  struct Write {
    std::int64_t Pos = 0;
    std::vector<std::uint8_t> Bytes;
    bool Truncate = false;  // to zero length, before the bytes
  };
  struct Inode {
    std::vector<std::uint8_t> Durable;
    std::vector<std::uint8_t> Current;
    std::vector<Write> Pending;
    int Mode = 0644;
  };
  // Counts one operation and throws at the crash point.
  void Step();
  Inode* Live(int inode, std::uint64_t generation);
  void Flush(int inode);
  void AddWrite(int inode, Write write);
  std::uint64_t Generation() const { return generation_; }

 private:
  enum class NameOp { Link, Rename, Remove };
  struct DirChange {
    NameOp Op;
    std::string Name;
    std::string To;  // Rename
    int Inode = -1;
  };

  static std::string Normal(const std::string& path);
  static void Apply(std::vector<std::uint8_t>& bytes, const Write& write, std::size_t keep);

  std::mt19937_64 rng_;
  std::size_t operations_ = 0;
  std::size_t crash_at_ = 0;
  std::uint64_t generation_ = 1;
  std::vector<Inode> inodes_;
  std::map<std::string, int> durable_names_;
  std::map<std::string, int> names_;
  std::vector<DirChange> pending_names_;
};

}  // namespace qdex::test
