/*
 * Asks stat for the device and inode behind a path and compares two such pairs; a path that stat
 * cannot resolve matches nothing, not even itself.
 */
#include "platform/file_identity.h"

#include <sys/stat.h>

namespace qdex {

bool IdentifyFile(const std::string& path, FileIdentity& identity) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return false;
  identity.Device = static_cast<std::uint64_t>(st.st_dev);
  identity.Inode = static_cast<std::uint64_t>(st.st_ino);
  identity.Regular = S_ISREG(st.st_mode);
  return true;
}

bool SameFile(const std::string& a, const std::string& b) {
  FileIdentity first, second;
  return IdentifyFile(a, first) && IdentifyFile(b, second) && first == second;
}

}  // namespace qdex
