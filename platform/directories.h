// The current directory of the process.
#pragma once

#include <string>

namespace qdex {

// The current directory; a failure is a run-time error at GetDir.
std::string CurrentDirectory();
// Changes the current directory; a failure is a run-time error at place
// (a directory that is not there is "path not found").
void ChangeDirectory(const std::string& path, const char* place);

// The directory that holds the running executable, or empty when the
// system cannot tell.
std::string ExecutableDirectory();

}  // namespace qdex
