// A program run as a script runs it: no terminal anywhere, standard input
// an empty pipe, both outputs into files of a scratch directory.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

namespace qdex::test {

struct Finished {
  int Code = -1;  // the exit code; -1 when it did not start or did not exit
  std::string Out;
  std::string Err;
};

inline std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs program in the current directory with the environment and these
// variables set (an empty value unsets one).
inline Finished RunDetached(const std::string& program, std::vector<std::string> args,
                            const std::string& scratch,
                            const std::vector<std::pair<std::string, std::string>>& env = {}) {
  std::vector<std::string> environment;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    bool replaced = false;
    for (const auto& [variable, value] : env) replaced |= entry.starts_with(variable + "=");
    if (!replaced) environment.push_back(entry);
  }
  for (const auto& [variable, value] : env) {
    if (!value.empty()) environment.push_back(variable + "=" + value);
  }
  std::vector<char*> envp;
  for (std::string& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  args.insert(args.begin(), program);
  std::vector<char*> argp;
  for (std::string& a : args) argp.push_back(a.data());
  argp.push_back(nullptr);

  Finished done;
  int input[2];
  if (::pipe(input) != 0) return done;
  const std::string out_path = scratch + "/stdout";
  const std::string err_path = scratch + "/stderr";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, input[0], 0);
  posix_spawn_file_actions_addclose(&actions, input[1]);
  posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  pid_t pid = -1;
  const int spawned =
      posix_spawn(&pid, program.c_str(), &actions, nullptr, argp.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(input[0]);
  ::close(input[1]);
  if (spawned != 0) return done;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  done.Code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  done.Out = Slurp(out_path);
  done.Err = Slurp(err_path);
  return done;
}

}  // namespace qdex::test
