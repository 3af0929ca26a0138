// The hardware cursor: its place and its shape.
#include "console/cursor_style.h"
#include "console/screen.h"

namespace qdex {

namespace {

constexpr CursorShape kNoCursor{255, 255};
// A shape whose start line is this high or more shows no cursor.
constexpr int kHiddenStartLine = 13;

bool MonochromeMode(const ScreenState& screen) { return screen.VideoMode == 7; }

void SetShape(ScreenState& screen, CursorShape shape) {
  screen.Shape = shape;
  ApplyCursorStyle(screen);
}

}  // namespace

void ApplyCursorStyle(ScreenState& screen) {
  const CursorShape& shape = screen.Shape;
  // A character cell has 8 scan lines in colour text modes and 14 on the
  // monochrome adapter: a cursor that starts below the last one shows nothing.
  const int last_line = screen.VideoMode == 7 ? 13 : 7;
  if (!screen.CursorVisible || (shape.Start & 0x20) != 0 || shape.Start > shape.End ||
      shape.Start > last_line) {
    screen.Video.Cursor = CursorStyle::Hidden;
  } else if (shape.Start == 0) {
    screen.Video.Cursor = CursorStyle::Block;
  } else {
    screen.Video.Cursor = CursorStyle::Underline;
  }
}

void SetCursorPos(Console& con, int column, int row) {
  con.Screen.Video.CursorColumn = column;
  con.Screen.Video.CursorRow = row;
}

int CursorColumn(const Console& con) { return con.Screen.Video.CursorColumn; }
int CursorRow(const Console& con) { return con.Screen.Video.CursorRow; }

void HideCursor(Console& con) {
  ScreenState& screen = con.Screen;
  if (!screen.CursorVisible) return;  // the first saved shape survives
  screen.SavedCursorShape = screen.Shape;
  screen.CursorVisible = false;
  SetShape(screen, kNoCursor);
}

void ShowCursor(Console& con) {
  ScreenState& screen = con.Screen;
  if (screen.CursorVisible) return;
  screen.CursorVisible = true;
  SetShape(screen, screen.SavedCursorShape);
}

void SaveCursorShape(Console& con) {
  ScreenState& screen = con.Screen;
  screen.SavedCursorShape = screen.Shape;
  screen.CursorVisible = screen.Shape.Start < kHiddenStartLine;
  ApplyCursorStyle(screen);
}

void SetCursorShape(Console& con, int start, int end) {
  ScreenState& screen = con.Screen;
  switch (start) {
    case -1:
      ShowCursor(con);
      return;
    case -2:
      HideCursor(con);
      return;
    case -3:
      screen.CursorVisible = true;
      SetShape(screen, MonochromeMode(screen) ? CursorShape{0, 14} : CursorShape{0, 7});
      return;
    case -4:
      screen.CursorVisible = true;
      SetShape(screen, MonochromeMode(screen) ? CursorShape{12, 13} : CursorShape{6, 7});
      return;
    default:
      screen.CursorVisible = true;
      SetShape(screen, {static_cast<std::uint8_t>(start), static_cast<std::uint8_t>(end)});
      return;
  }
}

void NormalCursor(Console& con) { SetCursorShape(con, -4, 0); }
void BlockCursor(Console& con) { SetCursorShape(con, -3, 0); }

}  // namespace qdex
