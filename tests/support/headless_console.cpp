/*
 * Plays a queue of scripted events against a virtual clock that moves only in ReadKey and Delay.
 * ReadKey jumps to the next event's due time, KeyWaiting reports a key only once that time has
 * come, and CheckSignal throws the signals and errors that have fallen due during polls and
 * delays. A program that outlasts its script is stopped by ScriptExhausted, which RunsToScriptEnd
 * turns into a test failure. Nothing is locked, so script and program belong on one thread.
 */
#include "tests/support/headless_console.h"

#include <algorithm>
#include <utility>

#include "console/console.h"

namespace qdex::test {
namespace {

KeyStroke StrokeOf(int key_code) {
  // Key code 314 becomes character 0 with scan code 314 - 255 = 59.
  if (key_code > 255) return {0, static_cast<std::uint8_t>(key_code - 255)};
  return {static_cast<std::uint8_t>(key_code), 0};
}

// A program that polls for keys this often without time passing is stuck.
constexpr std::int64_t kMaxIdlePolls = 1'000'000;
// Or one that lets this much virtual time pass after the script ran out.
constexpr std::int64_t kMaxIdleMs = 3'600'000;

}  // namespace

HeadlessConsole& HeadlessConsole::Key(int key_code, std::int64_t gap_ms) {
  script_.push_back({StrokeOf(key_code), gap_ms, false, 0, nullptr, {}});
  return *this;
}

HeadlessConsole& HeadlessConsole::Type(std::string_view text, std::int64_t gap_ms) {
  for (char c : text) Key(static_cast<std::uint8_t>(c), gap_ms);
  return *this;
}

HeadlessConsole& HeadlessConsole::KeyTypedAhead(int key_code) {
  script_.push_back({StrokeOf(key_code), 0, true, 0, nullptr, {}});
  return *this;
}

HeadlessConsole& HeadlessConsole::Signal(int signal, std::int64_t gap_ms) {
  script_.push_back({{}, gap_ms, false, signal, nullptr, {}});
  return *this;
}

HeadlessConsole& HeadlessConsole::Raise(std::exception_ptr error, std::int64_t gap_ms) {
  script_.push_back({{}, gap_ms, false, 0, std::move(error), {}});
  return *this;
}

HeadlessConsole& HeadlessConsole::Then(std::function<void()> action) {
  script_.push_back({{}, 0, true, 0, nullptr, std::move(action)});
  return *this;
}

void HeadlessConsole::OnKeyLook(std::function<void()> listener) {
  key_look_listeners_.push_back(std::move(listener));
}

void HeadlessConsole::TellKeyLook() {
  for (const auto& listener : key_look_listeners_) listener();
}

void HeadlessConsole::RunActions() {
  while (!script_.empty() && script_.front().Action) {
    // Taken out of the queue before it runs, so the action may queue further events or look for
    // keys itself without being run twice.
    std::function<void()> action = std::move(script_.front().Action);
    script_.pop_front();
    action();
  }
}

std::int64_t HeadlessConsole::DueTime(const Event& e) const {
  // The gap counts from the last read, not from the previous event's due time: after a read at
  // 5000, a gap of 1000 makes the key due at 6000. Time 0 is always due, as the clock starts there
  // and never runs back.
  return e.TypedAhead ? 0 : last_read_ + e.GapMs;
}

void HeadlessConsole::CheckSignal() {
  // Only the front of the queue is looked at, so an error or signal behind an unread key waits
  // until that key has been read. The event is removed before the throw; otherwise the next call
  // would throw it again.
  if (!script_.empty() && script_.front().Error && DueTime(script_.front()) <= now_) {
    std::exception_ptr error = script_.front().Error;
    script_.pop_front();
    std::rethrow_exception(error);
  }
  if (!script_.empty() && script_.front().Signal != 0 && DueTime(script_.front()) <= now_) {
    int signal = script_.front().Signal;
    script_.pop_front();
    throw TerminateRequest{signal};
  }
  // Catches a program that loops over delays: its clock does move, so the limit on idle polls
  // would never stop it.
  if (script_.empty() && now_ - last_read_ > kMaxIdleMs) {
    throw ScriptExhausted("the program kept waiting for a key after the last scripted one");
  }
}

void HeadlessConsole::Present(CellBuffer& screen) {
  ++presents_;
  for (int row = 1; row <= kScreenRows; ++row) {
    // Row 1 is bit 0 of DirtyRows. The mask is cleared at the end, so the next call copies only
    // rows marked since.
    if ((screen.DirtyRows & (1u << (row - 1))) == 0) continue;
    const std::size_t at = CellBuffer::Offset(1, row);
    std::copy_n(screen.Bytes.begin() + static_cast<std::ptrdiff_t>(at), kScreenColumns * 2,
                shown_.Bytes.begin() + static_cast<std::ptrdiff_t>(at));
  }
  // The cursor is taken over even when no row is dirty.
  shown_.CursorColumn = screen.CursorColumn;
  shown_.CursorRow = screen.CursorRow;
  shown_.Cursor = screen.Cursor;
  screen.DirtyRows = 0;
}

std::string HeadlessConsole::ShownRow(int row) const {
  std::string text;
  for (int column = 1; column <= kScreenColumns; ++column) {
    text.push_back(static_cast<char>(shown_.CharAt(column, row)));
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

bool HeadlessConsole::KeyWaiting() {
  TellKeyLook();
  // Actions run before the checks, because one left at the front would hide the key or signal
  // behind it.
  RunActions();
  CheckSignal();
  if (!script_.empty() && script_.front().Signal == 0 && !script_.front().Error &&
      DueTime(script_.front()) <= now_) {
    idle_polls_ = 0;
    return true;
  }
  // Without a delay the clock stands still, and a key that is not yet due would never arrive. A
  // key found, ReadKey and Delay each start the count afresh.
  if (++idle_polls_ > kMaxIdlePolls) {
    throw ScriptExhausted("the program polls for keys without letting time pass");
  }
  return false;
}

KeyStroke HeadlessConsole::ReadKey() {
  idle_polls_ = 0;
  TellKeyLook();
  for (;;) {
    RunActions();
    if (script_.empty()) {
      throw ScriptExhausted("the program waits for a key after the last scripted one");
    }
    Event e = script_.front();
    std::int64_t due = DueTime(e);
    // Waiting costs no real time: the clock jumps to the due time, or stays where it is if the
    // event is already overdue.
    if (due > now_) now_ = due;
    if (e.Error) {
      script_.pop_front();
      last_read_ = now_;
      std::rethrow_exception(e.Error);
    }
    if (e.Signal != 0) {
      script_.pop_front();
      last_read_ = now_;
      throw TerminateRequest{e.Signal};
    }
    script_.pop_front();
    last_read_ = now_;
    return e.Stroke;
  }
}

void HeadlessConsole::Delay(int ms) {
  idle_polls_ = 0;
  if (ms > 0) now_ += ms;
  // A signal that falls due within the delay is thrown at its end: due at 200, it leaves
  // Delay(500) with the clock at 500.
  CheckSignal();
}

void HeadlessConsole::Tone(int hz, int ms) {
  // Logged before the delay, so AtMs is the time the tone starts, and a tone cut short by a signal
  // is still on record.
  tones_.push_back({hz, ms, now_});
  Delay(ms);
}

std::string ScreenRow(const Console& con, int row) { return ScreenText(con, 1, row, 80); }

std::string ScreenText(const Console& con, int column, int row, int count) {
  std::string text;
  // Stops at the right edge: on 80 columns, column 78 with count 10 gives three characters.
  for (int i = 0; i < count && column + i <= kScreenColumns; ++i) {
    text.push_back(static_cast<char>(con.Screen.Video.CharAt(column + i, row)));
  }
  return text;
}

std::uint8_t ScreenAttr(const Console& con, int column, int row) {
  return con.Screen.Video.AttrAt(column, row);
}

std::string ScreenDump(const Console& con) {
  std::string dump;
  for (int row = 1; row <= kScreenRows; ++row) {
    std::string line = ScreenRow(con, row);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    dump += line;
    dump += '\n';
  }
  return dump;
}

std::vector<int> HeadlessConsole::ToneFrequencies() const {
  std::vector<int> hz;
  for (const LoggedTone& tone : tones_) hz.push_back(tone.Hz);
  return hz;
}

::testing::AssertionResult RunsToScriptEnd(const Console& con, const std::function<void()>& body) {
  try {
    body();
  } catch (const ScriptExhausted& e) {
    return ::testing::AssertionFailure() << e.what() << "\n" << ScreenDump(con);
  }
  return ::testing::AssertionSuccess();
}

}  // namespace qdex::test
