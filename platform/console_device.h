// The console seam: what a program needs of the terminal it runs on. The
// terminal (ncurses) implements it for users, a headless console for tests.
#pragma once

#include <array>
#include <cstdint>

#include "platform/speaker.h"

namespace qdex {

inline constexpr int kScreenColumns = 80;
inline constexpr int kScreenRows = 25;

enum class CursorStyle : std::uint8_t { Hidden, Underline, Block };

// The 80 x 25 text screen as PC video memory: per cell the character byte
// (code page 437) and then its attribute byte, row after row. The cursor is
// 1-based. DirtyRows has bit r-1 set for every row changed since the last
// time the screen reached the terminal.
struct CellBuffer {
  std::array<std::uint8_t, kScreenColumns * kScreenRows * 2> Bytes{};
  std::uint32_t DirtyRows = 0;
  int CursorColumn = 1;
  int CursorRow = 1;
  CursorStyle Cursor = CursorStyle::Underline;

  static constexpr std::size_t Offset(int column, int row) {
    return (static_cast<std::size_t>(row - 1) * kScreenColumns +
            static_cast<std::size_t>(column - 1)) *
           2;
  }
  std::uint8_t CharAt(int column, int row) const { return Bytes[Offset(column, row)]; }
  std::uint8_t AttrAt(int column, int row) const { return Bytes[Offset(column, row) + 1]; }
};

// One keystroke as the PC keyboard gives it: a character code, or 0 and a
// scan code for an extended key (function and cursor keys).
struct KeyStroke {
  std::uint8_t Char = 0;
  std::uint8_t Scan = 0;
  friend constexpr bool operator==(const KeyStroke&, const KeyStroke&) = default;
};

class ConsoleDevice : public Speaker {
 public:
  // Shows the buffer's dirty rows and cursor on the terminal (only what
  // changed is sent) and clears DirtyRows.
  virtual void Present(CellBuffer& screen) = 0;
  // True when a keystroke is waiting. Does not wait.
  virtual bool KeyWaiting() = 0;
  // Waits for one keystroke.
  virtual KeyStroke ReadKey() = 0;
  // Waits ms milliseconds.
  virtual void Delay(int ms) = 0;
  // Milliseconds on a monotonic clock.
  virtual std::int64_t NowMs() = 0;
  // Hands the terminal to a child program and takes it back afterwards; the
  // whole screen is drawn again on Resume.
  virtual void Suspend() = 0;
  virtual void Resume() = 0;
};

// Thrown at a wait point when a hang-up or termination signal has arrived:
// the program ends as its quick exit would, with exit code 128 + Signal.
struct TerminateRequest {
  int Signal;
};

}  // namespace qdex
