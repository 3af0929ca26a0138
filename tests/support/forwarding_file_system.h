// A file system that hands every call on to another, the host's unless told
// otherwise: a test's file system derives from it and overrides only what it
// changes.
#pragma once

#include <memory>
#include <string>

#include "platform/files.h"

namespace qdex {

class ForwardingFileSystem : public FileSystem {
 public:
  explicit ForwardingFileSystem(FileSystem& inner = HostFileSystem()) : inner_(inner) {}

  std::unique_ptr<FileHandle> Open(const std::string& path, OpenMode mode, int* error) override {
    return inner_.Open(path, mode, error);
  }
  int Rename(const std::string& from, const std::string& to) override {
    return inner_.Rename(from, to);
  }
  int Remove(const std::string& path) override { return inner_.Remove(path); }
  int Link(const std::string& from, const std::string& to) override {
    return inner_.Link(from, to);
  }
  int SyncDirectory(const std::string& dir) override { return inner_.SyncDirectory(dir); }
  bool IsFile(const std::string& path) override { return inner_.IsFile(path); }
  bool IsPlainFile(const std::string& path) override { return inner_.IsPlainFile(path); }
  int FileMode(const std::string& path) override { return inner_.FileMode(path); }
  int SetFileMode(const std::string& path, int mode) override {
    return inner_.SetFileMode(path, mode);
  }
  FileStamp Stamp(const std::string& path) override { return inner_.Stamp(path); }
  std::string RealPath(const std::string& path) override { return inner_.RealPath(path); }
  std::string LockHolder(const std::string& path) override { return inner_.LockHolder(path); }

 protected:
  FileSystem& Inner() const { return inner_; }

 private:
  FileSystem& inner_;
};

}  // namespace qdex
