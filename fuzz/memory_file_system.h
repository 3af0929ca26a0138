// Files held in memory, for the fuzz targets: every open, read, write,
// rename and remove works as on a host directory of regular files, without
// a disk. The data file's writes are watched, so that a target can check
// where each landed.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/files.h"

namespace qdex::fuzz {

class MemoryFileSystem final : public FileSystem {
 public:
  using Bytes = std::vector<std::uint8_t>;

  void Put(const std::string& path, Bytes bytes);
  // Null when there is no such file.
  const Bytes* Get(const std::string& path) const;

  // Called before every write to path with its position and length.
  std::function<void(const std::string& path, std::int64_t pos, std::size_t n)> OnWrite;

  std::unique_ptr<FileHandle> Open(const std::string& path, OpenMode mode, int* error) override;
  int Rename(const std::string& from, const std::string& to) override;
  int Remove(const std::string& path) override;
  int SyncDirectory(const std::string&) override { return 0; }
  bool IsFile(const std::string& path) override { return files_.count(path) != 0; }
  int FileMode(const std::string& path) override { return IsFile(path) ? 0644 : -1; }
  int SetFileMode(const std::string& path, int) override { return IsFile(path) ? 0 : 2; }

 private:
  std::map<std::string, std::shared_ptr<Bytes>> files_;
};

}  // namespace qdex::fuzz
