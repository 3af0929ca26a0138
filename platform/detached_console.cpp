#include "platform/detached_console.h"

#include <time.h>

#include <cerrno>
#include <csignal>

namespace qdex {
namespace {

constexpr std::uint8_t kEscape = 27;

// The signal that asked the run to end, 0 while none has arrived.
volatile std::sig_atomic_t pending_signal = 0;

extern "C" void NoteEndingSignal(int signal) { pending_signal = signal; }

// The signals that end a run: noted, and acted on at the next wait point
// as on a terminal, so that what was done so far is kept.
constexpr int kEndingSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM};
constexpr std::size_t kEndingSignalCount = sizeof kEndingSignals / sizeof kEndingSignals[0];

class DetachedConsole final : public ConsoleDevice {
 public:
  DetachedConsole() {
    pending_signal = 0;
    struct sigaction note {};
    note.sa_handler = NoteEndingSignal;
    sigemptyset(&note.sa_mask);
    for (std::size_t i = 0; i < kEndingSignalCount; ++i) {
      sigaction(kEndingSignals[i], &note, &old_ending_[i]);
    }
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    // A closed pipe on an output is an error return, not the end.
    sigaction(SIGPIPE, &ignore, &old_pipe_);
    // A file grown past the size limit is a failed write, not a silent end.
    sigaction(SIGXFSZ, &ignore, &old_xfsz_);
  }
  ~DetachedConsole() override {
    for (std::size_t i = 0; i < kEndingSignalCount; ++i) {
      sigaction(kEndingSignals[i], &old_ending_[i], nullptr);
    }
    sigaction(SIGPIPE, &old_pipe_, nullptr);
    sigaction(SIGXFSZ, &old_xfsz_, nullptr);
  }
  DetachedConsole(const DetachedConsole&) = delete;
  DetachedConsole& operator=(const DetachedConsole&) = delete;

  void Present(CellBuffer& screen) override { screen.DirtyRows = 0; }
  bool KeyWaiting() override {
    CheckSignal();
    return false;
  }
  KeyStroke ReadKey() override {
    CheckSignal();
    return {kEscape, 0};
  }
  void Delay(int ms) override { Sleep(ms); }
  std::int64_t NowMs() override {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
  }
  void Suspend() override {}
  void Resume() override {}
  void Tone(int /*hz*/, int ms) override { Sleep(ms); }

 private:
  static void CheckSignal() {
    const int signal = pending_signal;
    if (signal != 0) {
      pending_signal = 0;
      throw TerminateRequest{signal};
    }
  }
  static void Sleep(int ms) {
    CheckSignal();
    if (ms <= 0) return;
    timespec wait{ms / 1000, static_cast<long>(ms % 1000) * 1'000'000};
    while (nanosleep(&wait, &wait) != 0 && errno == EINTR) CheckSignal();
  }

  struct sigaction old_ending_[kEndingSignalCount] {};
  struct sigaction old_pipe_ {};
  struct sigaction old_xfsz_ {};
};

}  // namespace

std::unique_ptr<ConsoleDevice> OpenDetachedConsole() { return std::make_unique<DetachedConsole>(); }

}  // namespace qdex
