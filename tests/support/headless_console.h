// A console without a terminal, for tests: keys come from a script, time is
// virtual (delays and tones advance it), tones are logged and the screen is
// read straight from the cell buffer.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console_device.h"

namespace qdex {
struct Console;
}

namespace qdex::test {

// The program waited for a key after the script's last one: the test ends
// here with a clear failure instead of hanging.
struct ScriptExhausted : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct LoggedTone {
  int Hz;
  int Ms;
  std::int64_t AtMs;
};

class HeadlessConsole : public ConsoleDevice {
 public:
  // Default pause between one key being read and the next one arriving:
  // long enough that nothing a command does on its own (beeps, short
  // waits) makes the next key count as typed ahead.
  static constexpr std::int64_t kDefaultGapMs = 1000;

  // Queues a key by its key code (ordinary 1-255, extended 255 + scan).
  HeadlessConsole& Key(int key_code, std::int64_t gap_ms = kDefaultGapMs);
  // Queues each character of text as a key.
  HeadlessConsole& Type(std::string_view text, std::int64_t gap_ms = kDefaultGapMs);
  // Queues a keystroke that arrives together with the previous one (typed
  // ahead: already waiting when the previous one is read).
  HeadlessConsole& KeyTypedAhead(int key_code);
  // A hang-up or termination signal arriving after gap_ms.
  HeadlessConsole& Signal(int signal, std::int64_t gap_ms = kDefaultGapMs);
  // An exception thrown out of the key wait after gap_ms, as a failure deep
  // inside a command would surface.
  HeadlessConsole& Raise(std::exception_ptr error, std::int64_t gap_ms = kDefaultGapMs);
  // Runs action at this point of the script: once the key before it has
  // been read, as soon as the program tests for or waits for the next one
  // (delays and tones do not count), so that a test can look at the screen
  // of a wait or change the world before the next key.
  HeadlessConsole& Then(std::function<void()> action);
  // Runs listener each time the program tests for a waiting key or waits
  // for one, before the script is looked at: a simulated device that must
  // not answer before the program listens follows the program this way.
  void OnKeyLook(std::function<void()> listener);

  std::size_t KeysLeft() const { return script_.size(); }

  void Present(CellBuffer& screen) override;
  bool KeyWaiting() override;
  KeyStroke ReadKey() override;
  void Delay(int ms) override;
  std::int64_t NowMs() override { return now_; }
  void Suspend() override { ++suspends_; }
  void Resume() override { ++resumes_; }
  void Tone(int hz, int ms) override;

  // The screen as the terminal would show it: only the rows marked dirty
  // reach it at each Present, so a change that was never marked shows up
  // missing here.
  const CellBuffer& Shown() const { return shown_; }
  std::string ShownRow(int row) const;

  const std::vector<LoggedTone>& Tones() const { return tones_; }
  // The tones' frequencies in the order they sounded.
  std::vector<int> ToneFrequencies() const;
  void ClearTones() { tones_.clear(); }
  int Presents() const { return presents_; }
  int Suspends() const { return suspends_; }
  int Resumes() const { return resumes_; }

 private:
  struct Event {
    KeyStroke Stroke;
    std::int64_t GapMs;
    bool TypedAhead;
    int Signal;                          // non-zero: a signal instead of a key
    std::exception_ptr Error = nullptr;  // set: thrown instead of a key
    std::function<void()> Action;        // set: run instead of a key
  };
  std::int64_t DueTime(const Event& e) const;
  void RunActions();
  void CheckSignal();
  void TellKeyLook();

  std::deque<Event> script_;
  std::vector<std::function<void()>> key_look_listeners_;
  CellBuffer shown_;
  std::int64_t now_ = 0;
  std::int64_t last_read_ = 0;
  std::int64_t idle_polls_ = 0;
  std::vector<LoggedTone> tones_;
  int presents_ = 0;
  int suspends_ = 0;
  int resumes_ = 0;
};

// Screen reading: the characters of a row (80 bytes, code page 437), or
// count characters from a column; attributes of a cell.
std::string ScreenRow(const Console& con, int row);
std::string ScreenText(const Console& con, int column, int row, int count);
std::uint8_t ScreenAttr(const Console& con, int column, int row);
// All 25 rows joined with newlines, trailing blanks removed: for failure
// messages.
std::string ScreenDump(const Console& con);

// Runs body to its end. A wait for a key after the script's last one is a
// failure that shows the screen the program waited on.
::testing::AssertionResult RunsToScriptEnd(const Console& con, const std::function<void()>& body);

}  // namespace qdex::test
