// Processes as /proc shows them: the children this test program started
// and whether a process has gone, for tests of programs that start others.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace qdex::test {

// What a shell command writes on its standard output; status is what
// pclose gives (-1 when the command could not be started).
inline std::string RunCommand(const std::string& command, int& status) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) {
    status = -1;
    return out;
  }
  char buffer[4096];
  std::size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  status = pclose(pipe);
  return out;
}

// The whole of a file of /proc. A process that ends while its file is
// read makes the read fail (ESRCH), which a stream would throw: false then,
// as when the file is not there at all.
inline bool ReadProcFile(const std::string& path, std::string& text) {
  text.clear();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buffer[4096];
  bool ok = true;
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
      text.append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      ok = false;
      break;
    }
  }
  ::close(fd);
  return ok;
}

// The state letter and parent of a process, from /proc/<pid>/stat; false
// when there is no such process.
inline bool ProcessState(pid_t pid, char& state, pid_t& parent) {
  std::string text;
  if (!ReadProcFile("/proc/" + std::to_string(pid) + "/stat", text)) return false;
  // pid (comm) state ppid ...: comm may hold blanks and parentheses.
  const std::size_t close = text.rfind(')');
  if (close == std::string::npos) return false;
  std::istringstream rest(text.substr(close + 1));
  long parent_id = 0;
  rest >> state >> parent_id;
  parent = static_cast<pid_t>(parent_id);
  return static_cast<bool>(rest);
}

// The processes this test program started that still exist, zombies
// included: a child that was not reaped is still there.
inline std::vector<pid_t> ChildProcesses() {
  std::vector<pid_t> children;
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return children;
  while (dirent* entry = ::readdir(proc)) {
    if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
    const auto pid = static_cast<pid_t>(std::atol(entry->d_name));
    char state = 0;
    pid_t parent = 0;
    if (ProcessState(pid, state, parent) && parent == ::getpid()) children.push_back(pid);
  }
  ::closedir(proc);
  return children;
}

// A process that is not this program's child has gone once it has ended:
// whether its new parent has reaped it yet is not ours to wait for.
inline bool ProcessEnded(pid_t pid) {
  char state = 0;
  pid_t parent = 0;
  if (!ProcessState(pid, state, parent)) return ::kill(pid, 0) != 0 && errno == ESRCH;
  return state == 'Z' || state == 'X';
}

}  // namespace qdex::test
