/*
 * Implements the console device with no terminal behind it: presenting marks the rows as done, and
 * tones and delays just let time pass. Key tests, key reads and sleeps first run CheckSignal,
 * which throws once the handlers held by signals_ have noted a signal.
 */
#include "platform/detached_console.h"

#include <time.h>

#include <cerrno>

#include "platform/ending_signals.h"

namespace qdex {
namespace {

constexpr std::uint8_t kEscape = 27;

class DetachedConsole final : public ConsoleDevice {
 public:
  DetachedConsole() = default;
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
  static void CheckSignal() { ThrowIfEndingSignal(); }
  static void Sleep(int ms) {
    CheckSignal();
    // Tested after the signal check, so a delay of 0 still acts on a noted signal.
    if (ms <= 0) return;
    // 1500 ms becomes 1 s and 500,000,000 ns. nanosleep writes the time left back into wait, so an
    // interrupted sleep goes on with the rest.
    timespec wait{ms / 1000, static_cast<long>(ms % 1000) * 1'000'000};
    while (nanosleep(&wait, &wait) != 0 && errno == EINTR) CheckSignal();
  }

  // Noted and acted on at the next wait point as on a terminal, so that
  // what was done so far is kept.
  EndingSignals signals_;
};

}  // namespace

std::unique_ptr<ConsoleDevice> OpenDetachedConsole() { return std::make_unique<DetachedConsole>(); }

}  // namespace qdex
