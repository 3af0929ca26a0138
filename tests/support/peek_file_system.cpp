/*
 * Passes file operations on to the host's file system, so reads, writes, renames and removals act
 * on the real disk. Open wraps each handle the host returns in one that forwards its calls too,
 * except Lock and Unlock, which stay at the base class's defaults. That is the one place where
 * behaviour departs from the host's.
 */
#include "tests/support/peek_file_system.h"

#include <memory>
#include <string>
#include <utility>

namespace qdex::test {
namespace {

class PeekFile final : public FileHandle {
 public:
  explicit PeekFile(std::unique_ptr<FileHandle> inner) : inner_(std::move(inner)) {}
  IoResult ReadAt(std::int64_t pos, std::span<std::uint8_t> buf) override {
    return inner_->ReadAt(pos, buf);
  }
  IoResult WriteAt(std::int64_t pos, std::span<const std::uint8_t> bytes) override {
    return inner_->WriteAt(pos, bytes);
  }
  std::int64_t Size(int* error) override { return inner_->Size(error); }
  int Sync() override { return inner_->Sync(); }
  int Truncate(std::int64_t size) override { return inner_->Truncate(size); }
  int SetMode(int mode) override { return inner_->SetMode(mode); }
  int Close() override { return inner_->Close(); }
  // Lock and Unlock keep their defaults: nothing is locked.
  qdex::FileStamp Stamp() override { return inner_->Stamp(); }

 private:
  // Owned here, so the host's handle is destroyed along with its wrapper.
  std::unique_ptr<FileHandle> inner_;
};

class PeekFiles final : public FileSystem {
 public:
  std::unique_ptr<FileHandle> Open(const std::string& path, OpenMode mode, int* error) override {
    auto inner = Host().Open(path, mode, error);
    // A failed open has to stop here, since the wrapper calls through inner without checking it;
    // error went straight to the host's Open.
    if (!inner) return nullptr;
    return std::make_unique<PeekFile>(std::move(inner));
  }
  int Rename(const std::string& from, const std::string& to) override {
    return Host().Rename(from, to);
  }
  int Remove(const std::string& path) override { return Host().Remove(path); }
  int SyncDirectory(const std::string& dir) override { return Host().SyncDirectory(dir); }
  bool IsFile(const std::string& path) override { return Host().IsFile(path); }
  int FileMode(const std::string& path) override { return Host().FileMode(path); }
  int SetFileMode(const std::string& path, int mode) override {
    return Host().SetFileMode(path, mode);
  }
  qdex::FileStamp Stamp(const std::string& path) override { return Host().Stamp(path); }
  std::string RealPath(const std::string& path) override { return Host().RealPath(path); }

 private:
  static FileSystem& Host() { return HostFileSystem(); }
};

}  // namespace

FileSystem& PeekFileSystem() {
  // Built on the first call and shared by all callers, who get a reference and must not delete it.
  // It holds no state of its own.
  static PeekFiles files;
  return files;
}

}  // namespace qdex::test
