#include "console/line_input.h"

#include "console/console_output.h"
#include "console/keyboard.h"
#include "console/screen.h"

namespace qdex {
namespace {

// Takes the last typed character back on screen and from the line.
// A line that ran past column 80 goes back over the end of the row above.
void EraseLast(Console& con, std::string& line) {
  line.pop_back();
  int column = WhereX(con) - 1;
  int row = WhereY(con);
  if (column < 1) {
    if (row == 1) return;
    column = kScreenColumns;
    --row;
  }
  WriteAt(con, column, row, con.TextAttr, " ");
  GoToXY(con, column, row);
}

}  // namespace

std::string ReadLine(Console& con, int max_length) {
  std::string line;
  for (;;) {
    const std::uint8_t c = ReadKeyboardChar(con);
    if (c == kKeyEsc && con.PendingScan != 0) {
      // An extended key: its scan code is no character of the line.
      ReadKeyboardChar(con);
      continue;
    }
    if (c == kKeyEnter) break;
    if (c == kKeyBackspace || c == 127) {
      if (!line.empty()) EraseLast(con, line);
      continue;
    }
    if (c == kKeyEsc) {
      while (!line.empty()) EraseLast(con, line);
      continue;
    }
    if (c < 32) continue;
    if (static_cast<int>(line.size()) >= max_length) {
      Beep(con);
      continue;
    }
    line.push_back(static_cast<char>(c));
    Write(con, std::string_view(&line.back(), 1));
  }
  WriteLine(con);
  return line;
}

}  // namespace qdex
