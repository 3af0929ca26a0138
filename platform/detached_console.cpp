#include "platform/detached_console.h"

#include <time.h>

#include <cerrno>
#include <csignal>

namespace qdex {
namespace {

constexpr std::uint8_t kEscape = 27;

class DetachedConsole final : public ConsoleDevice {
 public:
  DetachedConsole() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, &old_pipe_);
    // A file grown past the size limit is a failed write, not a silent end.
    sigaction(SIGXFSZ, &ignore, &old_xfsz_);
  }
  ~DetachedConsole() override {
    sigaction(SIGPIPE, &old_pipe_, nullptr);
    sigaction(SIGXFSZ, &old_xfsz_, nullptr);
  }
  DetachedConsole(const DetachedConsole&) = delete;
  DetachedConsole& operator=(const DetachedConsole&) = delete;

  void Present(CellBuffer& screen) override { screen.DirtyRows = 0; }
  bool KeyWaiting() override { return false; }
  KeyStroke ReadKey() override { return {kEscape, 0}; }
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
  static void Sleep(int ms) {
    if (ms <= 0) return;
    timespec wait{ms / 1000, static_cast<long>(ms % 1000) * 1'000'000};
    while (nanosleep(&wait, &wait) != 0 && errno == EINTR) {
    }
  }

  struct sigaction old_pipe_ {};
  struct sigaction old_xfsz_ {};
};

}  // namespace

std::unique_ptr<ConsoleDevice> OpenDetachedConsole() { return std::make_unique<DetachedConsole>(); }

}  // namespace qdex
