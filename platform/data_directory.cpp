/*
 * Turns the environment setting into an absolute directory path and joins file names to it.
 * ChooseDataDir gives an empty choice when nothing is set, a Problem built by Refused when a check
 * fails, and otherwise a Path without trailing slashes. PairFilePath takes such a directory and
 * accepts the empty one too.
 */
#include "platform/data_directory.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace qdex {
namespace {

DataDirChoice Refused(const std::string& value, const std::string& why) {
  return {{}, std::string(kDataDirVariable) + "=" + value + ": " + why};
}

// The current directory, or empty when the system cannot tell.
std::string WorkingDirectory() {
  std::vector<char> buffer(256);
  for (;;) {
    if (::getcwd(buffer.data(), buffer.size()) != nullptr) return buffer.data();
    if (errno != ERANGE) return {};
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace

DataDirChoice ChooseDataDir() {
  const char* set = std::getenv(kDataDirVariable);
  if (set == nullptr || *set == '\0') return {};
  const std::string value = set;
  struct stat info {};
  if (::stat(value.c_str(), &info) != 0) {
    // Kept at once, as building the message strings may change errno.
    const int error = errno;
    if (error == ENOENT) return Refused(value, "no such directory");
    if (error == ENOTDIR) return Refused(value, "not a directory");
    return Refused(value, std::strerror(error));
  }
  if (!S_ISDIR(info.st_mode)) return Refused(value, "not a directory");
  std::string path = value;
  if (path.front() != '/') {
    const std::string here = WorkingDirectory();
    if (here.empty()) return Refused(value, "the current directory cannot be read");
    // From /home/u, "cards/" becomes /home/u/cards/ and then loses its last slash; from the root
    // no second slash is put in.
    path = here + (here.back() == '/' ? "" : "/") + path;
  }
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return {path, {}};
}

std::string PairFilePath(const std::string& directory, const std::string& name) {
  if (directory.empty()) return name;
  return directory + (directory.back() == '/' ? "" : "/") + name;
}

}  // namespace qdex
