#include "platform/printer.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

extern char** environ;

namespace qdex {
namespace {

constexpr int kShellCannotRun = 126;
constexpr int kShellNotFound = 127;
// How often a command that is to end is looked at.
constexpr int kEndPollMs = 5;

int WriteAll(int fd, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes = bytes.subspan(static_cast<std::size_t>(n));
  }
  return 0;
}

class FilePrinter : public PrinterOutput {
 public:
  explicit FilePrinter(int fd) : fd_(fd) {}
  ~FilePrinter() override {
    if (fd_ >= 0) ::close(fd_);
  }
  FilePrinter(const FilePrinter&) = delete;
  FilePrinter& operator=(const FilePrinter&) = delete;

  int Write(std::span<const std::uint8_t> bytes, std::size_t* taken) override {
    *taken = 0;
    if (fd_ < 0) return EBADF;
    const int rc = WriteAll(fd_, bytes);
    if (rc == 0) *taken = bytes.size();
    return rc;
  }
  void WaitForRoom(int) override {}
  std::size_t Unread() override { return 0; }
  std::optional<PrinterStatus> EndedEarly() override { return std::nullopt; }
  PrinterStatus Close(int* error) override {
    *error = 0;
    if (fd_ >= 0 && ::close(fd_) != 0 && errno != EINTR) *error = errno;
    fd_ = -1;
    return {};
  }

 private:
  int fd_;
};

// Writing into a pipe whose reader has gone raises SIGPIPE, which would end
// the program: it is held back for the write and, when the write caused it,
// taken off again.
class HeldBackSigpipe {
 public:
  HeldBackSigpipe() {
    sigset_t pipe_only;
    sigemptyset(&pipe_only);
    sigaddset(&pipe_only, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    was_pending_ = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipe_only, &old_mask_);
  }
  ~HeldBackSigpipe() {
    if (caused_ && !was_pending_) {
      sigset_t pipe_only;
      sigemptyset(&pipe_only);
      sigaddset(&pipe_only, SIGPIPE);
      timespec none{0, 0};
      while (sigtimedwait(&pipe_only, nullptr, &none) < 0 && errno == EINTR) {
      }
    }
    pthread_sigmask(SIG_SETMASK, &old_mask_, nullptr);
  }
  HeldBackSigpipe(const HeldBackSigpipe&) = delete;
  HeldBackSigpipe& operator=(const HeldBackSigpipe&) = delete;
  void Caused() { caused_ = true; }

 private:
  sigset_t old_mask_{};
  bool was_pending_ = false;
  bool caused_ = false;
};

std::int64_t MonotonicMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

void PauseBetweenChecks(int ms) {
  timespec pause{ms / 1000, static_cast<long>(ms % 1000) * 1'000'000};
  nanosleep(&pause, nullptr);
}

PrinterStatus StatusOf(int wait_status, bool stopped) {
  PrinterStatus status;
  if (WIFEXITED(wait_status)) {
    status.ExitCode = WEXITSTATUS(wait_status);
    if (status.ExitCode == kShellNotFound || status.ExitCode == kShellCannotRun) {
      status.Type = PrinterStatus::Kind::CommandNotFound;
    } else if (status.ExitCode != 0) {
      status.Type = PrinterStatus::Kind::CommandFailed;
    } else if (stopped) {
      status.Type = PrinterStatus::Kind::CommandStopped;
    }
  } else {
    status.ExitCode = 128 + (WIFSIGNALED(wait_status) ? WTERMSIG(wait_status) : 0);
    status.Type = PrinterStatus::Kind::CommandFailed;
  }
  return status;
}

// The command's input is the write end of a pipe that never blocks: what
// does not fit now is handed on later, so that the program waits for the
// command where it can still read keys and signals.
class CommandPrinter : public PrinterOutput {
 public:
  CommandPrinter(pid_t pid, int fd) : pid_(pid), fd_(fd) {}
  ~CommandPrinter() override {
    int ignored = 0;
    Close(&ignored);
  }
  CommandPrinter(const CommandPrinter&) = delete;
  CommandPrinter& operator=(const CommandPrinter&) = delete;

  int Write(std::span<const std::uint8_t> bytes, std::size_t* taken) override {
    *taken = 0;
    if (fd_ < 0) return EBADF;
    if (stopped_) {
      *taken = bytes.size();
      return 0;
    }
    HeldBackSigpipe guard;
    while (*taken < bytes.size()) {
      const std::span<const std::uint8_t> rest = bytes.subspan(*taken);
      const ssize_t n = ::write(fd_, rest.data(), rest.size());
      if (n > 0) {
        *taken += static_cast<std::size_t>(n);
        continue;
      }
      if (n < 0 && errno == EPIPE) {
        guard.Caused();
        stopped_ = true;
        *taken = bytes.size();
        return 0;
      }
      // Full for now, or a signal to be looked at: the caller waits.
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return 0;
      return n < 0 ? errno : EIO;
    }
    return 0;
  }

  void WaitForRoom(int ms) override {
    if (fd_ < 0 || stopped_ || Ended()) return;
    pollfd room{fd_, POLLOUT, 0};
    ::poll(&room, 1, std::max(ms, 0));
  }

  std::size_t Unread() override {
    if (fd_ < 0 || stopped_ || Ended()) return 0;
    int unread = 0;
    if (::ioctl(fd_, FIONREAD, &unread) != 0 || unread < 0) return 0;
    return static_cast<std::size_t>(unread);
  }

  std::optional<PrinterStatus> EndedEarly() override {
    if (!Ended()) return std::nullopt;
    PrinterStatus status = StatusOf(wait_status_, stopped_);
    if (status.Type == PrinterStatus::Kind::CommandStopped) return std::nullopt;
    if (!status.Failed()) return std::nullopt;
    return status;
  }

  PrinterStatus Close(int* error) override {
    *error = 0;
    if (fd_ >= 0) {
      const bool left_unread = Unread() > 0;
      ::close(fd_);
      fd_ = -1;
      if (!left_unread) WaitForEnd(kPrintCommandGraceMs);
      if (!ended_) {
        ended_by_us_ =
            left_unread ? PrinterStatus::Kind::CommandStopped : PrinterStatus::Kind::CommandHung;
        // The whole group: a pipeline or a shell's own children as well.
        // A stopped one is woken, so that it can act on the signal.
        ::kill(-pid_, SIGTERM);
        ::kill(-pid_, SIGCONT);
        if (!WaitForEnd(kPrintCommandTermMs)) {
          ::kill(-pid_, SIGKILL);
          WaitForEnd(-1);
        }
      }
    }
    PrinterStatus status = StatusOf(wait_status_, stopped_);
    if (ended_by_us_) status.Type = *ended_by_us_;
    return status;
  }

 private:
  // Reaps the command when it has ended; true once it has.
  bool Ended() { return ended_ || Reap(WNOHANG); }

  bool Reap(int flags) {
    int wait_status = 0;
    for (;;) {
      const pid_t got = ::waitpid(pid_, &wait_status, flags);
      if (got == pid_) break;
      if (got == 0) return false;
      if (errno == EINTR) continue;
      // Not a child of ours any more: nothing is left to wait for.
      wait_status = 0;
      break;
    }
    ended_ = true;
    wait_status_ = wait_status;
    return true;
  }

  // Waits up to ms for the command to end (for good when ms is negative).
  bool WaitForEnd(int ms) {
    if (ms < 0) return Reap(0);
    const std::int64_t end = MonotonicMs() + ms;
    for (;;) {
      if (Ended()) return true;
      const std::int64_t left = end - MonotonicMs();
      if (left <= 0) return false;
      PauseBetweenChecks(static_cast<int>(std::min<std::int64_t>(left, kEndPollMs)));
    }
  }

  pid_t pid_;
  int fd_;
  bool stopped_ = false;
  bool ended_ = false;
  int wait_status_ = 0;
  std::optional<PrinterStatus::Kind> ended_by_us_;
};

std::unique_ptr<PrinterOutput> OpenFile(const std::string& path, int* error) {
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) {
    *error = errno;
    return nullptr;
  }
  return std::make_unique<FilePrinter>(fd);
}

std::unique_ptr<PrinterOutput> StartCommand(const std::string& command, int* error) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    *error = errno;
    return nullptr;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[0], STDIN_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t all;
  sigfillset(&all);
  sigdelset(&all, SIGKILL);
  sigdelset(&all, SIGSTOP);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setsigmask(&attr, &none);
  // A group of its own, so that ending the command ends all of it.
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setflags(&attr,
                           POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);
  const char* argv[] = {"sh", "-c", command.c_str(), nullptr};
  pid_t pid = 0;
  int rc = posix_spawn(&pid, "/bin/sh", &actions, &attr, const_cast<char* const*>(argv), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[0]);
  if (rc != 0) {
    ::close(fds[1]);
    *error = rc;
    return nullptr;
  }
  // Only this end: the command reads its input as any input.
  const int flags = ::fcntl(fds[1], F_GETFL);
  if (flags >= 0) ::fcntl(fds[1], F_SETFL, flags | O_NONBLOCK);
  return std::make_unique<CommandPrinter>(pid, fds[1]);
}

}  // namespace

std::unique_ptr<PrinterOutput> OpenPrinter(const PrintDestination& destination, int* error) {
  *error = 0;
  switch (destination.Type) {
    case PrintDestination::Kind::File:
      return OpenFile(destination.Text, error);
    case PrintDestination::Kind::Command:
      return StartCommand(destination.Text, error);
    case PrintDestination::Kind::Invalid:
      break;
  }
  *error = ENOENT;
  return nullptr;
}

}  // namespace qdex
