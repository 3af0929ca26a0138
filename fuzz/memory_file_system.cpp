/*
 * Keeps each file as a byte vector in a map keyed by path, and gives out handles that read and
 * write those vectors directly. Open finds or makes the vector and hands the new handle a share of
 * it, so a write through one handle is seen at once by Get and by other handles on the same file.
 * Rename and Remove change the map alone, so a handle opened earlier goes on working on its bytes.
 */
#include "fuzz/memory_file_system.h"

#include <algorithm>
#include <cerrno>

namespace qdex::fuzz {
namespace {

// A file can be as large as this; a write beyond it fails as on a full disk.
constexpr std::int64_t kMaxFileSize = 4 << 20;

class MemoryFile final : public FileHandle {
 public:
  MemoryFile(MemoryFileSystem& fs, std::string path, std::shared_ptr<MemoryFileSystem::Bytes> bytes)
      : fs_(fs), path_(std::move(path)), bytes_(std::move(bytes)) {}

  IoResult ReadAt(std::int64_t pos, std::span<std::uint8_t> buf) override {
    if (!bytes_) return {0, EBADF};
    if (pos < 0) return {0, EINVAL};
    std::int64_t size = static_cast<std::int64_t>(bytes_->size());
    if (pos >= size) return {0, 0};
    // A read across the end is cut short without an error: 10 bytes asked for at position 1020 of
    // a 1024-byte file give 4.
    std::size_t n = std::min<std::size_t>(buf.size(), static_cast<std::size_t>(size - pos));
    std::copy_n(bytes_->begin() + pos, n, buf.begin());
    return {n, 0};
  }

  IoResult WriteAt(std::int64_t pos, std::span<const std::uint8_t> bytes) override {
    if (!bytes_) return {0, EBADF};
    if (pos < 0) return {0, EINVAL};
    // The hook runs before the size limit is checked, so it also sees a write that then fails with
    // ENOSPC.
    if (fs_.OnWrite) fs_.OnWrite(path_, pos, bytes.size());
    std::int64_t end = pos + static_cast<std::int64_t>(bytes.size());
    if (end > kMaxFileSize) return {0, ENOSPC};
    // Growing fills with zeros, so a write that starts past the end leaves a zeroed gap before it.
    if (static_cast<std::int64_t>(bytes_->size()) < end)
      bytes_->resize(static_cast<std::size_t>(end));
    std::copy(bytes.begin(), bytes.end(), bytes_->begin() + pos);
    return {bytes.size(), 0};
  }

  std::int64_t Size(int* error) override {
    if (!bytes_) {
      *error = EBADF;
      return -1;
    }
    return static_cast<std::int64_t>(bytes_->size());
  }
  int Sync() override { return bytes_ ? 0 : EBADF; }
  int SetMode(int) override { return bytes_ ? 0 : EBADF; }
  int Close() override {
    if (!bytes_) return EBADF;
    // An empty pointer marks the handle closed; the map's own share keeps the contents.
    bytes_.reset();
    return 0;
  }

 private:
  // Used at each write to reach OnWrite, so the file system must outlive its handles.
  MemoryFileSystem& fs_;
  std::string path_;
  std::shared_ptr<MemoryFileSystem::Bytes> bytes_;
};

}  // namespace

void MemoryFileSystem::Put(const std::string& path, Bytes bytes) {
  // The path gets a new vector, so a handle already open keeps the former bytes.
  files_[path] = std::make_shared<Bytes>(std::move(bytes));
}

const MemoryFileSystem::Bytes* MemoryFileSystem::Get(const std::string& path) const {
  auto it = files_.find(path);
  return it == files_.end() ? nullptr : it->second.get();
}

std::unique_ptr<FileHandle> MemoryFileSystem::Open(const std::string& path, OpenMode mode,
                                                   int* error) {
  auto it = files_.find(path);
  switch (mode) {
    case OpenMode::ReadOnly:
    case OpenMode::ReadWrite:
      if (it == files_.end()) {
        *error = ENOENT;
        return nullptr;
      }
      break;
    case OpenMode::Create:
      if (it == files_.end()) {
        it = files_.emplace(path, std::make_shared<Bytes>()).first;
      } else {
        // Emptied in place, so handles already open see the file cut too.
        it->second->clear();
      }
      break;
    case OpenMode::CreateNew:
      if (it != files_.end()) {
        *error = EEXIST;
        return nullptr;
      }
      it = files_.emplace(path, std::make_shared<Bytes>()).first;
      break;
  }
  *error = 0;
  return std::make_unique<MemoryFile>(*this, path, it->second);
}

int MemoryFileSystem::Rename(const std::string& from, const std::string& to) {
  auto it = files_.find(from);
  if (it == files_.end()) return ENOENT;
  // The share is taken before the erase, which ends the iterator; a file already at the new name
  // is replaced.
  auto bytes = it->second;
  files_.erase(it);
  files_[to] = std::move(bytes);
  return 0;
}

int MemoryFileSystem::Remove(const std::string& path) {
  return files_.erase(path) != 0 ? 0 : ENOENT;
}

}  // namespace qdex::fuzz
