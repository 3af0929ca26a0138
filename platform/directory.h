// A directory opened once and its files reached by name within it: no
// path can be changed under the program on the way, and a symbolic link
// is never followed, so a link planted in the directory leads nowhere.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"
#include "platform/unique_fd.h"

namespace qdex {

struct DirectoryEntry {
  std::string Name;
  // A regular file itself: not a directory, a device or a symbolic link.
  bool PlainFile = false;
  std::uint64_t Size = 0;  // of a plain file
};

// The path of name in the directory at dir ("book/a.vcf", also for
// "book/").
std::string PathInDirectory(std::string_view dir, std::string_view name);

class Directory {
 public:
  // Opens the directory at path (a link naming it is followed: the user
  // named it). 0 or the host errno.
  int Open(const std::string& path);
  // The same, creating the directory first when it is missing (not its
  // parents).
  int OpenOrCreate(const std::string& path);

  // Every entry but . and .., in byte order of the names. 0 or the errno.
  int List(std::vector<DirectoryEntry>& entries) const;
  // The bytes of the plain file name, when it holds at most max bytes: 0,
  // the errno, kNotRegularFile for anything else than a regular file (a link
  // included) and EFBIG for a larger file.
  int ReadFile(const std::string& name, std::size_t max, std::string& bytes) const;
  // Puts bytes in place as the file name, whole or not at all: written to a
  // fresh file beside it, made durable, then renamed over name. A file
  // that is not plain at name is left alone (kNotRegularFile). 0 or the
  // errno; on failure the file of that name is as it was.
  int WriteFileAtomically(const std::string& name, std::string_view bytes) const;
  // Removes the plain file name (never what a link points to). 0 or the
  // errno.
  int RemoveFile(const std::string& name) const;
  // Makes the directory's entries durable. 0 or the errno.
  int Sync() const;

 private:
  UniqueFd fd_;
};

}  // namespace qdex
