/*
 * Has mkdtemp create an empty directory from the prefix and leaves its removal to the caller.
 */
#include "bench/scratch_directory.h"

#include <stdlib.h>

#include <cerrno>
#include <string>
#include <system_error>

namespace qdex::bench {

std::filesystem::path MakeScratchDirectory(std::string_view prefix) {
  const std::string pattern = (std::filesystem::temp_directory_path() / prefix).string() + "XXXXXX";
  // mkdtemp fills in the X's in place, so it gets a copy and pattern stays whole for the error.
  std::string name = pattern;
  if (::mkdtemp(name.data()) == nullptr) {
    throw std::system_error(errno, std::generic_category(), "cannot make " + pattern);
  }
  return name;
}

}  // namespace qdex::bench
