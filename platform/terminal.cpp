// The ncurses console. The cell buffer is drawn through the code page 437
// table only, so no byte of a cell ever reaches the terminal as itself;
// curses sends only what changed, in one doupdate() per presentation.

#include "platform/terminal.h"

#include <curses.h>
#include <langinfo.h>
#include <strings.h>
#include <term.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>

#include "platform/cp437.h"
#include "platform/ending_signals.h"
#include "platform/key_table.h"
#include "platform/pc_error.h"

namespace qdex {
namespace {

constexpr const char* kEnlargeRequest = "Please enlarge the terminal to at least 80 x 25";
// Longest wait inside ReadKey and Delay before a pending signal is looked at.
constexpr int kSignalPollMs = 100;
// Key waits in a row that end at once with nothing before the input counts
// as closed.
constexpr int kEndOfInputReturns = 20;
// Keys read ahead by KeyWaiting; more stay with the terminal.
constexpr std::size_t kReadAheadLimit = 32;

timespec MonotonicNow() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now;
}

std::int64_t ToMs(const timespec& t) {
  return static_cast<std::int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1'000'000;
}

timespec AddMs(timespec t, std::int64_t ms) {
  t.tv_sec += static_cast<time_t>(ms / 1000);
  t.tv_nsec += static_cast<long>(ms % 1000) * 1'000'000;
  if (t.tv_nsec >= 1'000'000'000) {
    t.tv_nsec -= 1'000'000'000;
    ++t.tv_sec;
  }
  return t;
}

bool Before(const timespec& a, const timespec& b) {
  return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

// Curses numbers the colours red-green-blue, the PC blue-green-red.
constexpr std::array<short, 8> kCursesColour = {COLOR_BLACK,  COLOR_BLUE, COLOR_GREEN,
                                                COLOR_CYAN,   COLOR_RED,  COLOR_MAGENTA,
                                                COLOR_YELLOW, COLOR_WHITE};

enum class Colours : std::uint8_t { Sixteen, Eight, None };

// How one attribute byte looks on this terminal.
struct Look {
  attr_t Attrs = A_NORMAL;
  short Pair = 0;
  bool Invisible = false;  // foreground as background: the cell shows blank
};

// A terminal control outside the screen update (putp writes through stdio,
// curses through its own buffer, which is empty between updates).
void SendControl(const char* control) {
  putp(control);
  std::fflush(stdout);
}

bool IsBlank(std::uint8_t c) { return c == 0 || c == ' ' || c == 0xFF; }

class Terminal final : public ConsoleDevice {
 public:
  Terminal();
  ~Terminal() override { Restore(); }
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  void Present(CellBuffer& screen) override;
  bool KeyWaiting() override;
  KeyStroke ReadKey() override;
  void Delay(int ms) override;
  std::int64_t NowMs() override { return ToMs(MonotonicNow()); }
  void Suspend() override;
  void Resume() override;
  void Tone(int hz, int ms) override;

 private:
  bool Live() const { return !restored_ && !suspended_; }
  void CheckSignal();
  void PresentPending();
  void SetUpColours();
  Look LookOf(std::uint8_t attr) const;
  short PairOf(int fg, int bg) const;
  void DrawRow(int row);
  void PlaceCursor();
  void Update();
  void Redraw();
  void Take(const KeyInput& input);
  void Sleep(std::int64_t ms);
  void ResetCursorStyle();
  void Restore();
  void LeaveLastScreen() const;

  // Installed before curses starts, so that curses keeps its hands off
  // these signals.
  EndingSignals signals_;
  SCREEN* screen_ = nullptr;
  KeyDecoder keys_;
  bool utf8_ = false;
  bool sound_ = true;
  bool linux_console_ = false;
  bool bell_changed_ = false;
  Colours colours_ = Colours::None;
  int colour_count_ = 8;  // foreground colours that have pairs
  bool pair_zero_used_ = false;
  std::array<Look, 256> looks_{};
  const char* cursor_style_ = nullptr;  // Ss: the cursor-style control
  const char* cursor_reset_ = nullptr;  // Se: the terminal's own style again
  bool cursor_style_sent_ = false;
  bool style_pending_ = false;
  int cursor_shown_ = -1;  // the CursorStyle last sent, -1: unknown
  bool too_small_ = false;
  bool suspended_ = false;
  bool restored_ = false;
  // The cells and cursor as the terminal shows them; the buffer last handed
  // to Present, whose later changes the wait points show first (it belongs
  // to the program's console, which outlives every wait).
  CellBuffer shown_;
  CellBuffer* latest_ = nullptr;
  std::deque<KeyStroke> ahead_;
  int early_returns_ = 0;  // key waits in a row that ended at once with nothing
  // Restores the terminal when a fatal error ends the program.
  TerminationHandler on_fatal_{[this] { Restore(); }};
};

Terminal::Terminal() {
  screen_ = newterm(nullptr, stdout, stdin);
  if (screen_ == nullptr) {
    const char* term = std::getenv("TERM");
    throw TerminalUnavailable(std::string("cannot use the terminal \"") +
                              (term != nullptr ? term : "") + "\"");
  }
  set_term(screen_);
  keys_ = KeyDecoder::ForCurrentScreen();

  utf8_ = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  const char* sound = std::getenv("QDEX_SOUND");
  sound_ = sound == nullptr || strcasecmp(sound, "off") != 0;
  const char* term = std::getenv("TERM");
  linux_console_ =
      term != nullptr && (std::strcmp(term, "linux") == 0 || std::strncmp(term, "linux-", 6) == 0);
  cursor_style_ = CapabilityString("Ss");
  cursor_reset_ = CapabilityString("Se");
  SetUpColours();

  too_small_ = LINES < kScreenRows || COLS < kScreenColumns;
  Redraw();
}

void Terminal::SetUpColours() {
  if (has_colors() && start_color() == OK) {
    if (COLORS >= 16 && COLOR_PAIRS >= 16 * 8) {
      colours_ = Colours::Sixteen;
      colour_count_ = 16;
    } else if (COLORS >= 8 && COLOR_PAIRS >= 8 * 8) {
      colours_ = Colours::Eight;
      colour_count_ = 8;
    }
  }
  if (colours_ != Colours::None) {
    // Pairs 1 and up hold every foreground on every background. Where the
    // terminal has one pair too few, grey on black, the PC's normal
    // colours, is pair 0, which cannot be changed.
    pair_zero_used_ = COLOR_PAIRS <= colour_count_ * 8;
    if (pair_zero_used_) assume_default_colors(COLOR_WHITE, COLOR_BLACK);
    for (int bg = 0; bg < 8; ++bg) {
      for (int fg = 0; fg < colour_count_; ++fg) {
        short pair = PairOf(fg, bg);
        if (pair == 0) continue;
        short curses_fg = static_cast<short>(kCursesColour[fg & 7] + (fg & 8));
        init_pair(pair, curses_fg, kCursesColour[bg]);
      }
    }
  }
  for (int attr = 0; attr < 256; ++attr) looks_[attr] = LookOf(static_cast<std::uint8_t>(attr));
}

short Terminal::PairOf(int fg, int bg) const {
  int index = bg * colour_count_ + fg;
  if (!pair_zero_used_) return static_cast<short>(index + 1);
  constexpr int kGreyOnBlack = 7;
  if (index == kGreyOnBlack) return 0;
  if (index == 0) return kGreyOnBlack;
  return static_cast<short>(index);
}

Look Terminal::LookOf(std::uint8_t attr) const {
  const int fg = attr & 0x0F;
  const int bg = (attr >> 4) & 0x07;
  const bool bright = (fg & 8) != 0;
  Look look;
  if ((attr & 0x80) != 0) look.Attrs |= A_BLINK;
  switch (colours_) {
    case Colours::Sixteen:
      look.Pair = PairOf(fg, bg);
      break;
    case Colours::Eight:
      look.Pair = PairOf(fg & 7, bg);
      if (bright) look.Attrs |= A_BOLD;
      break;
    case Colours::None:
      // The monochrome adapter's look: a light background is reverse
      // video, blue on black is underlined, bright is bold.
      if (bg != 0) look.Attrs |= A_REVERSE;
      if (bright) look.Attrs |= A_BOLD;
      if (bg == 0 && (fg & 7) == 1) look.Attrs |= A_UNDERLINE;
      look.Invisible = !bright && (fg & 7) == bg;
      break;
  }
  return look;
}

void Terminal::DrawRow(int row) {
  const int y = row - 1;
  if (utf8_) {
    std::array<cchar_t, kScreenColumns> cells{};
    for (int column = 1; column <= kScreenColumns; ++column) {
      const Look& look = looks_[shown_.AttrAt(column, row)];
      char32_t glyph = look.Invisible ? U' ' : Cp437ToUnicode(shown_.CharAt(column, row));
      const wchar_t text[2] = {static_cast<wchar_t>(glyph), L'\0'};
      setcchar(&cells[column - 1], text, look.Attrs, look.Pair, nullptr);
    }
    mvwadd_wchnstr(stdscr, y, 0, cells.data(), kScreenColumns);
  } else {
    // Box characters from the terminal's line-drawing set, the rest as
    // ASCII look-alikes.
    std::array<chtype, kScreenColumns + 1> cells{};
    for (int column = 1; column <= kScreenColumns; ++column) {
      const Look& look = looks_[shown_.AttrAt(column, row)];
      const Cp437Glyph& glyph = Cp437GlyphOf(shown_.CharAt(column, row));
      chtype c = static_cast<unsigned char>(glyph.Ascii);
      if (look.Invisible) {
        c = ' ';
      } else if (glyph.Acs != 0) {
        c = NCURSES_ACS(glyph.Acs);
      }
      cells[column - 1] = c | look.Attrs | static_cast<chtype>(COLOR_PAIR(look.Pair));
    }
    mvwaddchnstr(stdscr, y, 0, cells.data(), kScreenColumns);
  }
}

void Terminal::PlaceCursor() {
  const int column = std::clamp(shown_.CursorColumn, 1, kScreenColumns);
  const int row = std::clamp(shown_.CursorRow, 1, kScreenRows);
  wmove(stdscr, row - 1, column - 1);
  const int style = static_cast<int>(shown_.Cursor);
  if (style == cursor_shown_) return;
  cursor_shown_ = style;
  switch (shown_.Cursor) {
    case CursorStyle::Hidden:
      curs_set(0);
      return;
    case CursorStyle::Underline:
      curs_set(1);
      break;
    case CursorStyle::Block:
      curs_set(2);
      break;
  }
  style_pending_ = true;
}

// Sends the drawn screen, then the cursor style, which goes straight to the
// terminal rather than through the screen update.
void Terminal::Update() {
  wnoutrefresh(stdscr);
  doupdate();
  if (!style_pending_) return;
  style_pending_ = false;
  // The cursor-style control: 1 blinking block, 3 blinking underline.
  if (cursor_style_ != nullptr) {
    SendControl(tiparm(cursor_style_, shown_.Cursor == CursorStyle::Block ? 1 : 3));
    cursor_style_sent_ = true;
  }
}

// The whole buffer again, or the request for a larger terminal.
void Terminal::Redraw() {
  werase(stdscr);
  clearok(curscr, TRUE);
  cursor_shown_ = -1;
  if (too_small_) {
    mvwaddnstr(stdscr, 0, 0, kEnlargeRequest, std::max(COLS, 1));
    curs_set(0);
  } else {
    for (int row = 1; row <= kScreenRows; ++row) DrawRow(row);
    PlaceCursor();
  }
  Update();
}

void Terminal::Present(CellBuffer& screen) {
  latest_ = &screen;
  const std::uint32_t dirty = screen.DirtyRows;
  screen.DirtyRows = 0;
  for (int row = 1; row <= kScreenRows; ++row) {
    if ((dirty & (1u << (row - 1))) == 0) continue;
    const std::size_t start = CellBuffer::Offset(1, row);
    std::copy_n(screen.Bytes.begin() + static_cast<std::ptrdiff_t>(start), kScreenColumns * 2,
                shown_.Bytes.begin() + static_cast<std::ptrdiff_t>(start));
  }
  shown_.CursorColumn = screen.CursorColumn;
  shown_.CursorRow = screen.CursorRow;
  shown_.Cursor = screen.Cursor;
  if (!Live() || too_small_) return;  // Resume or a resize draws it all
  for (int row = 1; row <= kScreenRows; ++row) {
    if ((dirty & (1u << (row - 1))) != 0) DrawRow(row);
  }
  PlaceCursor();
  Update();
}

void Terminal::PresentPending() {
  if (latest_ != nullptr && latest_->DirtyRows != 0) Present(*latest_);
}

void Terminal::CheckSignal() { ThrowIfEndingSignal(); }

void Terminal::Take(const KeyInput& input) {
  switch (input.What) {
    case KeyInput::Kind::Stroke:
      // While the screen cannot be seen, no key may act on it.
      if (!too_small_) ahead_.push_back(input.Stroke);
      break;
    case KeyInput::Kind::Resized:
      too_small_ = LINES < kScreenRows || COLS < kScreenColumns;
      Redraw();
      break;
    case KeyInput::Kind::None:
    case KeyInput::Kind::Dropped:
      break;
  }
}

bool Terminal::KeyWaiting() {
  CheckSignal();
  if (!Live()) return !ahead_.empty();
  PresentPending();
  while (ahead_.size() < kReadAheadLimit) {
    KeyInput input = keys_.Read(0);
    if (input.What == KeyInput::Kind::None) break;
    Take(input);
  }
  return !ahead_.empty();
}

KeyStroke Terminal::ReadKey() {
  for (;;) {
    CheckSignal();
    if (!ahead_.empty()) {
      KeyStroke stroke = ahead_.front();
      ahead_.pop_front();
      return stroke;
    }
    // The terminal is gone: end as after a hang-up.
    if (!Live()) throw TerminateRequest{SIGHUP};
    PresentPending();
    const std::int64_t start = NowMs();
    KeyInput input = keys_.Read(kSignalPollMs);
    // A terminal that waits for nothing any more has reached the end of
    // its input (a closed line without the hang-up signal, or no terminal
    // at all): that too is a hang-up, not a reason to spin.
    if (input.What == KeyInput::Kind::None && NowMs() - start < kSignalPollMs / 2) {
      if (++early_returns_ >= kEndOfInputReturns) throw TerminateRequest{SIGHUP};
    } else {
      early_returns_ = 0;
    }
    Take(input);
  }
}

void Terminal::Sleep(std::int64_t ms) {
  const timespec end = AddMs(MonotonicNow(), std::max<std::int64_t>(ms, 0));
  for (;;) {
    CheckSignal();
    const timespec now = MonotonicNow();
    if (!Before(now, end)) return;
    timespec wake = AddMs(now, kSignalPollMs);
    if (Before(end, wake)) wake = end;
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &wake, nullptr);
  }
}

void Terminal::Delay(int ms) {
  CheckSignal();
  if (Live()) PresentPending();
  Sleep(ms);
}

void Terminal::Tone(int hz, int ms) {
  CheckSignal();
  if (Live()) PresentPending();
  if (sound_ && hz > 0 && Live()) {
    if (linux_console_) {
      // The console's bell takes its pitch and length from these controls;
      // it ignores lengths of two seconds and more.
      char controls[48];
      std::snprintf(controls, sizeof controls, "\033[10;%d]\033[11;%d]", hz,
                    std::clamp(ms, 0, 1999));
      SendControl(controls);
      bell_changed_ = true;
    }
    beep();
  }
  Sleep(ms);
}

void Terminal::ResetCursorStyle() {
  if (cursor_style_sent_ && cursor_reset_ != nullptr) SendControl(cursor_reset_);
  cursor_style_sent_ = false;
  cursor_shown_ = -1;
}

void Terminal::Suspend() {
  if (!Live()) return;
  PresentPending();
  ResetCursorStyle();
  def_prog_mode();
  endwin();
  signals_.RestorePipe();
  suspended_ = true;
  // The child starts below what the screen showed (its launch messages), as
  // it would on a text console, not on the bare normal screen.
  LeaveLastScreen();
}

void Terminal::Resume() {
  if (restored_ || !suspended_) return;
  signals_.IgnorePipe();
  reset_prog_mode();
  suspended_ = false;
  too_small_ = LINES < kScreenRows || COLS < kScreenColumns;
  Redraw();
}

void Terminal::Restore() {
  if (restored_) return;
  restored_ = true;
  ResetCursorStyle();
  if (bell_changed_) SendControl("\033[10]\033[11]");  // the console's own bell again
  if (!suspended_) endwin();
  delscreen(screen_);
  screen_ = nullptr;
  LeaveLastScreen();
}

// The last screen stays readable on the normal screen: its rows down to
// the last non-blank one, trailing blanks trimmed.
void Terminal::LeaveLastScreen() const {
  int last = 0;
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int column = 1; column <= kScreenColumns; ++column) {
      if (!IsBlank(shown_.CharAt(column, row))) {
        last = row;
        break;
      }
    }
  }
  std::string text;
  for (int row = 1; row <= last; ++row) {
    int end = kScreenColumns;
    while (end > 0 && IsBlank(shown_.CharAt(end, row))) --end;
    std::array<std::uint8_t, kScreenColumns> chars{};
    for (int column = 1; column <= end; ++column) chars[column - 1] = shown_.CharAt(column, row);
    text += Cp437ToText(std::span(chars.data(), static_cast<std::size_t>(end)), utf8_);
    text += '\n';
  }
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

}  // namespace

std::string TerminalProblem() {
  constexpr const char* kNeed = "; a terminal of at least 80 x 25 is needed";
  if (::isatty(STDIN_FILENO) == 0) return std::string("standard input is not a terminal") + kNeed;
  if (::isatty(STDOUT_FILENO) == 0) {
    return std::string("standard output is not a terminal") + kNeed;
  }
  const char* term = std::getenv("TERM");
  if (term == nullptr || *term == '\0') {
    return "TERM is not set; set it to the type of the terminal (such as xterm-256color)";
  }
  // A private look at the entry: the terminal itself is not touched.
  int status = 0;
  TERMINAL* saved = cur_term;
  if (setupterm(term, STDOUT_FILENO, &status) != OK) {
    set_curterm(saved);
    return std::string("the terminal type \"") + term +
           "\" is unknown to terminfo; set TERM to the type of the terminal";
  }
  const bool can_move = CapabilityString("cup") != nullptr && tigetflag("hc") <= 0;
  del_curterm(set_curterm(saved));
  if (!can_move) {
    return std::string("the terminal \"") + term +
           "\" cannot move its cursor; a terminal that can (such as xterm-256color) is needed";
  }
  return {};
}

std::unique_ptr<ConsoleDevice> OpenTerminal() {
  std::setlocale(LC_ALL, "");
  if (std::string problem = TerminalProblem(); !problem.empty()) {
    throw TerminalUnavailable(problem);
  }
  return std::make_unique<Terminal>();
}

}  // namespace qdex
