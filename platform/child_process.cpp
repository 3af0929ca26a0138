/*
 * Starts a program with posix_spawnp and blocks until it ends, lending it the terminal meanwhile.
 * RunChildProgram builds the argument list, then sets up three scoped objects whose destructors
 * undo their work on either return, a failed start included. The child's exit status is dropped,
 * so the result tells only whether it started.
 */
#include "platform/child_process.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "platform/pc_error.h"

extern char** environ;

namespace qdex {
namespace {

// Ctrl-C and Ctrl-\ at the child's prompt are the child's business: the
// caller ignores them for as long as the child runs.
class IgnoredInterrupts {
 public:
  IgnoredInterrupts() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGINT, &ignore, &old_int_);
    sigaction(SIGQUIT, &ignore, &old_quit_);
  }
  ~IgnoredInterrupts() {
    sigaction(SIGINT, &old_int_, nullptr);
    sigaction(SIGQUIT, &old_quit_, nullptr);
  }
  IgnoredInterrupts(const IgnoredInterrupts&) = delete;
  IgnoredInterrupts& operator=(const IgnoredInterrupts&) = delete;

 private:
  struct sigaction old_int_ {};
  struct sigaction old_quit_ {};
};

// Ties Resume to scope exit, so the caller gets its screen back even when the spawn fails.
class SuspendedTerminal {
 public:
  explicit SuspendedTerminal(ConsoleDevice& device) : device_(device) { device_.Suspend(); }
  ~SuspendedTerminal() { device_.Resume(); }
  SuspendedTerminal(const SuspendedTerminal&) = delete;
  SuspendedTerminal& operator=(const SuspendedTerminal&) = delete;

 private:
  ConsoleDevice& device_;
};

// How the child starts: in its directory, no signal blocked, every signal
// at its default (the caller's ignored ones included).
class SpawnSettings {
 public:
  explicit SpawnSettings(const std::string& directory) {
    posix_spawnattr_init(&attr_);
    posix_spawn_file_actions_init(&actions_);
    sigset_t all;
    sigfillset(&all);
    // The system lets no process change the action of these two, so they stay out of the set.
    sigdelset(&all, SIGKILL);
    sigdelset(&all, SIGSTOP);
    // Ignored signals stay ignored across exec; without this the child would inherit SIG_IGN from
    // IgnoredInterrupts and be deaf to Ctrl-C.
    posix_spawnattr_setsigdefault(&attr_, &all);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr_, &none);
    // The set and the mask stored above take effect only with these flags.
    posix_spawnattr_setflags(&attr_, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    // The change of directory happens in the child; the caller's own stays as it is.
    if (!directory.empty()) posix_spawn_file_actions_addchdir_np(&actions_, directory.c_str());
  }
  ~SpawnSettings() {
    posix_spawn_file_actions_destroy(&actions_);
    posix_spawnattr_destroy(&attr_);
  }
  SpawnSettings(const SpawnSettings&) = delete;
  SpawnSettings& operator=(const SpawnSettings&) = delete;

  const posix_spawnattr_t* Attributes() const { return &attr_; }
  const posix_spawn_file_actions_t* Actions() const { return &actions_; }

 private:
  posix_spawnattr_t attr_;
  posix_spawn_file_actions_t actions_;
};

void WaitForChild(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    // A signal for the caller (a hang-up noted for later) is no reason to
    // stop waiting.
  }
}

}  // namespace

int RunChildProgram(ConsoleDevice& device, const std::string& program,
                    const std::vector<std::string>& arguments, const std::string& directory) {
  std::vector<std::string> words;
  words.reserve(arguments.size() + 1);
  words.push_back(program);
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  argv.reserve(words.size() + 1);
  // argv points into the strings of words, which must stay unchanged until the spawn. Two
  // arguments make three words and four pointers, the last null.
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  SpawnSettings settings(directory);
  IgnoredInterrupts ignored;
  // Destroyed in reverse order: the terminal is resumed while interrupts are still ignored.
  SuspendedTerminal suspended(device);
  pid_t pid = 0;
  int rc = ::posix_spawnp(&pid, program.c_str(), settings.Actions(), settings.Attributes(),
                          argv.data(), environ);
  // posix_spawnp returns the error number itself, so errno is not consulted.
  if (rc != 0) return PcErrorFromErrno(rc, IoKind::Other);
  WaitForChild(pid);
  return 0;
}

}  // namespace qdex
