/*
 * Wraps the host calls for the current directory, whose failures go to FailPcError or
 * FailHostError, and for the executable's directory, where a failure is an empty result.
 */
#include "platform/directories.h"

#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/files.h"
#include "platform/pc_error.h"

namespace qdex {

std::string CurrentDirectory() {
  std::vector<char> buffer(256);
  for (;;) {
    if (::getcwd(buffer.data(), buffer.size()) != nullptr) return buffer.data();
    // ERANGE means the buffer is too short, so it doubles: 256, 512, 1024.
    if (errno != ERANGE) FailHostError("GetDir", errno, IoKind::Other);
    buffer.resize(buffer.size() * 2);
  }
}

void ChangeDirectory(const std::string& path, const char* place) {
  if (::chdir(path.c_str()) == 0) return;
  // A directory that is not there is "path not found", as a directory
  // change always reported it.
  if (errno == ENOENT) FailPcError(place, kErrPathNotFound, path);
  FailHostError(place, errno, IoKind::Other, path);
}

std::string ExecutableDirectory() {
  std::vector<char> buffer(4096);
  ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
  // readlink cuts a long path silently and adds no terminator, so a full buffer counts as failure.
  if (n <= 0 || static_cast<std::size_t>(n) >= buffer.size()) return {};
  return DirectoryOf(std::string(buffer.data(), static_cast<std::size_t>(n)));
}

}  // namespace qdex
