// A console over the headless test device, fresh for each test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "console/console.h"
#include "tests/support/headless_console.h"

namespace qdex::test {

// The headless console that also keeps the screen as the user saw it each
// time a key was read.
class WatchedConsole : public HeadlessConsole {
 public:
  void Present(CellBuffer& screen) override {
    presented_ = screen;
    HeadlessConsole::Present(screen);
  }
  KeyStroke ReadKey() override {
    seen_.push_back(presented_);
    return HeadlessConsole::ReadKey();
  }
  // One screen per key read, in order.
  const std::vector<CellBuffer>& SeenAtKeys() const { return seen_; }

 private:
  CellBuffer presented_;
  std::vector<CellBuffer> seen_;
};

class ConsoleTest : public ::testing::Test {
 protected:
  WatchedConsole device;
  Console con{device};

  // Every cell holds ch in attr.
  void FillScreen(char ch, std::uint8_t attr) {
    for (std::size_t i = 0; i < con.Screen.Video.Bytes.size(); i += 2) {
      con.Screen.Video.Bytes[i] = static_cast<std::uint8_t>(ch);
      con.Screen.Video.Bytes[i + 1] = attr;
    }
    con.Screen.Video.DirtyRows = 0;
  }

  std::vector<std::pair<int, int>> ToneLog() const {
    std::vector<std::pair<int, int>> log;
    for (const LoggedTone& t : device.Tones()) log.emplace_back(t.Hz, t.Ms);
    return log;
  }

  int Beeps() const {
    int count = 0;
    for (const LoggedTone& t : device.Tones()) count += t.Hz == 1000 && t.Ms == 30;
    return count;
  }
};

}  // namespace qdex::test
