// Which file a path names: the device and inode behind it, so that two
// names of one file (a link, another spelling of the path) are told apart
// from two files.
#pragma once

#include <cstdint>
#include <string>

namespace qdex {

struct FileIdentity {
  std::uint64_t Device = 0;
  std::uint64_t Inode = 0;
  bool Regular = false;  // a plain file, not a directory, device or pipe
  friend constexpr bool operator==(const FileIdentity& a, const FileIdentity& b) {
    return a.Device == b.Device && a.Inode == b.Inode;
  }
};

// False when nothing can be found at path (symbolic links are followed).
bool IdentifyFile(const std::string& path, FileIdentity& identity);

// True when both paths name one and the same existing file.
bool SameFile(const std::string& a, const std::string& b);

}  // namespace qdex
