// A console for benchmarks, which must not wait: nothing is drawn, the
// clock moves one millisecond a look, delays and tones take no time, and
// every key wait is answered at once, with the queued keys while they last
// and then with one key for good.
#pragma once

#include <cstdint>
#include <deque>

#include "platform/console_device.h"

namespace qdex::test {

class AnsweringConsole final : public ConsoleDevice {
 public:
  // answer: the key every wait gets once Keys is empty. keys_waiting: what
  // a test for a waiting key says (false: no key ever stops a long job).
  AnsweringConsole(std::uint8_t answer, bool keys_waiting)
      : answer_(answer), keys_waiting_(keys_waiting) {}

  void Present(CellBuffer& screen) override { screen.DirtyRows = 0; }
  bool KeyWaiting() override { return keys_waiting_; }
  KeyStroke ReadKey() override {
    ++Reads;
    if (Keys.empty()) return {answer_, 0};
    const KeyStroke key{Keys.front(), 0};
    Keys.pop_front();
    return key;
  }
  void Delay(int) override {}
  std::int64_t NowMs() override { return ++now_; }
  void Suspend() override {}
  void Resume() override {}
  void Tone(int, int) override {}

  std::deque<std::uint8_t> Keys;
  std::int64_t Reads = 0;  // keys read so far

 private:
  std::uint8_t answer_;
  bool keys_waiting_;
  std::int64_t now_ = 0;
};

}  // namespace qdex::test
