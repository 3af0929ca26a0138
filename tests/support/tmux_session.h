// The built programs in a real terminal: each TmuxSession is a private tmux
// server with one 80 x 25 pane, a fresh temporary directory and an explicit
// environment. Tests send keys by their tmux names, read the screen back
// (text and colours) at exact columns and rows, and poll for what they
// expect instead of sleeping.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qdex::test {

// How a cell looks, as the terminal was told to draw it. Colours are ANSI
// numbers 0-15 (8-15 bright), -1 for the terminal's default.
struct CellLook {
  int Fg = -1;
  int Bg = -1;
  bool Bold = false;
  bool Blink = false;
  bool Reverse = false;
  bool Underline = false;

  // The PC attribute byte this look stands for: foreground in bits 0-3
  // (bold counts as bright), background in bits 4-6, blink in bit 7. The
  // default colours are the PC's grey on black.
  std::uint8_t PcAttribute() const;
  friend bool operator==(const CellLook&, const CellLook&) = default;
};

struct ScreenCell {
  std::string Glyph = " ";  // one character, UTF-8
  CellLook Look;
};

// One capture of the pane: rows 1-25 of columns 1-80, 1-based as on the PC.
class Screen {
 public:
  Screen();
  // Parses the output of capture-pane -p -e: UTF-8 text with SGR controls,
  // one line per row; the look carries over from one line to the next.
  static Screen FromStyledCapture(std::string_view capture, int columns = 80, int rows = 25);

  int Columns() const { return columns_; }
  int Rows() const { return static_cast<int>(cells_.size()); }
  const ScreenCell& Cell(int column, int row) const;
  // length cells from column on, as UTF-8; cells outside the screen are
  // left out.
  std::string Text(int column, int row, int length) const;
  // The whole row without its trailing blanks.
  std::string Row(int row) const;
  std::uint8_t Attr(int column, int row) const { return Cell(column, row).Look.PcAttribute(); }
  bool Contains(std::string_view text) const;
  // Every row numbered, under a column ruler, for failure messages.
  std::string Dump() const;

 private:
  int columns_;
  std::vector<std::vector<ScreenCell>> cells_;
};

// The terminal modes a program should have given back when it ends.
struct PaneModes {
  bool AlternateScreen = false;
  bool CursorVisible = false;
  bool KeypadMode = false;      // keypad transmit (smkx)
  bool CursorKeysMode = false;  // application cursor keys
};

class TmuxSession {
 public:
  // Generous: the sanitizer build under a parallel test run is slow.
  static constexpr int kTimeoutMs = 20'000;

  // The tmux executable on PATH, or empty when tmux is not installed.
  static std::string TmuxProgram();
  // A program of this build: $QDEX_BUILD_DIR/bin/<name> (the directory of
  // the running test program when the variable is not set).
  static std::string BuiltProgram(const std::string& name);
  // A file the build delivers: $QDEX_BUILD_DIR/<relative>.
  static std::string BuiltFile(const std::string& relative);

  // Makes the temporary directory (with data/ as the programs' current
  // directory, HOME above it); the server starts with the first program.
  TmuxSession();
  // Kills the server (the program sees its terminal hang up) and removes
  // the directory.
  ~TmuxSession();
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  const std::string& DataDir() const { return data_dir_; }
  std::string DataFile(const std::string& name) const { return data_dir_ + "/" + name; }
  const std::string& Term() const { return term_; }

  // Adds or replaces a variable of the programs' environment (before Start).
  void SetEnv(const std::string& name, const std::string& value);
  // The programs started from now on run their clock rate times as fast as
  // the real one: their delays and time-outs take a rate-th of the time.
  // At rate 1 (the default) only their calendar is faked.
  void SetClockRate(int rate);

  // Runs program with args in a new 80 x 25 pane, current directory the
  // data directory. Its output is recorded from its first byte on. A
  // session runs one program at a time: the previous pane must be gone or
  // its program ended.
  void Start(const std::string& program, const std::vector<std::string>& args = {});

  // When keys are sent. AtKeyWait: once the process that has the terminal
  // (the program, or a child it runs) is asleep waiting for input, so that
  // a program that discards type-ahead has reached its key wait; the call
  // returns when that process has read them. Now: at once, for a program
  // that only looks for keys between delays (a countdown) or not at all.
  enum class KeyTiming { AtKeyWait, Now };

  // Sends a key by its tmux name (F1, S-F10, Up, Enter, Escape, BTab, C-j,
  // PPage, ...).
  void Press(std::string_view key, KeyTiming timing = KeyTiming::AtKeyWait);
  // Sends text literally, as typed.
  void Type(std::string_view text, KeyTiming timing = KeyTiming::AtKeyWait);
  // Waits until the program that has the terminal waits for a key, as
  // Press does before it sends one (or has ended).
  ::testing::AssertionResult WaitForKeyWait(int timeout_ms = kTimeoutMs);

  Screen Capture();
  // The screen of the last capture (of a wait, mostly).
  const Screen& LastScreen() const { return last_; }

  // Polls the screen until done(screen) holds; fails with the whole last
  // screen and what was awaited.
  ::testing::AssertionResult WaitUntil(const std::function<bool(const Screen&)>& done,
                                       const std::string& what, int timeout_ms = kTimeoutMs);
  ::testing::AssertionResult WaitForText(int column, int row, std::string_view text,
                                         int timeout_ms = kTimeoutMs);
  ::testing::AssertionResult WaitForAnywhere(std::string_view text, int timeout_ms = kTimeoutMs);

  // The program's exit code once it has ended (128 + n when a signal n
  // ended it), or nothing when it is still running at the deadline.
  std::optional<int> WaitForExit(int timeout_ms = kTimeoutMs);
  // True when the program's process is gone (also when its pane was
  // closed and no exit code could be recorded).
  bool WaitForProcessEnd(int timeout_ms = kTimeoutMs);
  // The running program's process id, or -1.
  pid_t ProgramPid();
  void Signal(int signal);
  // Closes the pane as a closed terminal window would: the program's
  // terminal hangs up.
  void ClosePane();

  // Makes the pane columns x rows, as a user resizing the window would.
  void Resize(int columns, int rows);

  PaneModes Modes();
  // A tmux format expanded for the pane (#{cursor_x}, ...).
  std::string PaneFormat(const std::string& format);
  // Every byte the program wrote to the terminal so far.
  std::string Output() const;
  // Waits until the recorded output holds text.
  ::testing::AssertionResult WaitForOutput(std::string_view text, int timeout_ms = kTimeoutMs);

  // The pane's text with everything scrolled off above it, each line that
  // wrapped joined again, lines ended by '\n'.
  std::string History();
  // Waits until the pane's history holds text (a line longer than the pane
  // included).
  ::testing::AssertionResult WaitForHistory(std::string_view text, int timeout_ms = kTimeoutMs);

  // What the pane shows after the program ended: the shell's marker, written
  // where the program left the cursor.
  static constexpr std::string_view kEndMarker = "[ended]$ ";

 private:
  struct Run {
    int Status = -1;
    std::string Out;
  };
  Run Tmux(const std::vector<std::string>& args, bool check = true) const;
  void StartOnce(const std::string& program, const std::vector<std::string>& args);
  void SendKeys(const std::vector<std::string>& args, KeyTiming timing);
  // The process waiting for a key (-1 when none is left to read one) and
  // the bytes it had read then; false when none waited within timeout_ms.
  bool FindKeyWait(pid_t& reader, std::uint64_t& bytes_read, int timeout_ms);
  // The process that has the terminal's keys, or -1 when no program runs.
  pid_t KeyReader() const;
  std::vector<std::string> Environment() const;

  std::string tmux_;
  std::string socket_;
  std::string socket_path_;
  std::string root_;
  std::string data_dir_;
  std::string term_;
  std::vector<std::pair<std::string, std::string>> env_;
  int clock_rate_ = 1;
  std::string pane_;
  std::string tty_;
  std::string program_name_;
  std::string exit_file_;
  std::string output_file_;
  pid_t shell_pid_ = -1;
  pid_t program_pid_ = -1;
  int starts_ = 0;
  Screen last_;
};

}  // namespace qdex::test
