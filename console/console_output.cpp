// Text at the console cursor, as a teletype over the whole screen: the
// cursor advances with every glyph, wraps after column 80 and scrolls the
// screen at the bottom.
#include "console/console_output.h"

#include <algorithm>

#include "console/keyboard.h"
#include "console/video_cells.h"

namespace qdex {

namespace {

constexpr int kBellHz = 800;
constexpr int kBellMs = 100;

// The cells that lie on the screen are written as PutCell writes them, and
// each row they touch is marked once (a merge clears a row per card).
void FillCells(CellBuffer& video, int first, int count, std::uint8_t attr) {
  const int begin = std::max(first, 0);
  const int end = std::min(first + count, video::kCellCount);
  if (begin >= end) return;
  for (int cell = begin; cell < end; ++cell) {
    video.Bytes[static_cast<std::size_t>(cell) * 2] = ' ';
    video.Bytes[static_cast<std::size_t>(cell) * 2 + 1] = attr;
  }
  for (int row_cell = begin - begin % kScreenColumns; row_cell < end; row_cell += kScreenColumns) {
    video::MarkRow(video, row_cell);
  }
}

// Moves every row up by one; the new bottom row is blank in attr.
void ScrollUp(CellBuffer& video, std::uint8_t attr) {
  constexpr std::size_t kRowBytes = kScreenColumns * 2;
  std::copy(video.Bytes.begin() + kRowBytes, video.Bytes.end(), video.Bytes.begin());
  FillCells(video, video::CellIndex(1, kScreenRows), kScreenColumns, attr);
  video.DirtyRows = video::kAllRows;
}

void LineFeed(Console& con) {
  CellBuffer& video = con.Screen.Video;
  if (video.CursorRow >= kScreenRows) {
    ScrollUp(video, con.TextAttr);
    video.CursorRow = kScreenRows;
  } else {
    ++video.CursorRow;
  }
}

// A cursor left off the screen by the screen layer (a field editor leaves
// it one past the last column) is brought back before anything is drawn.
void BringCursorOnScreen(Console& con) {
  CellBuffer& video = con.Screen.Video;
  video.CursorRow = std::clamp(video.CursorRow, 1, kScreenRows);
  if (video.CursorColumn < 1) video.CursorColumn = 1;
  if (video.CursorColumn > kScreenColumns) {
    video.CursorColumn = 1;
    LineFeed(con);
  }
}

void PutGlyph(Console& con, std::uint8_t ch) {
  CellBuffer& video = con.Screen.Video;
  video::PutCell(video, video::CellIndex(video.CursorColumn, video.CursorRow), ch, con.TextAttr);
  if (++video.CursorColumn > kScreenColumns) {
    video.CursorColumn = 1;
    LineFeed(con);
  }
}

}  // namespace

void ClearScreen(Console& con) {
  CellBuffer& video = con.Screen.Video;
  FillCells(video, 0, video::kCellCount, con.TextAttr);
  video.CursorColumn = 1;
  video.CursorRow = 1;
}

void ClearToEndOfLine(Console& con) {
  BringCursorOnScreen(con);
  CellBuffer& video = con.Screen.Video;
  FillCells(video, video::CellIndex(video.CursorColumn, video.CursorRow),
            kScreenColumns - video.CursorColumn + 1, con.TextAttr);
}

void GoToXY(Console& con, int column, int row) {
  // A place off the screen is ignored, as the console always did.
  if (column < 1 || column > kScreenColumns || row < 1 || row > kScreenRows) return;
  con.Screen.Video.CursorColumn = column;
  con.Screen.Video.CursorRow = row;
}

int WhereX(const Console& con) { return con.Screen.Video.CursorColumn; }
int WhereY(const Console& con) { return con.Screen.Video.CursorRow; }

void SetTextAttr(Console& con, std::uint8_t attr) { con.TextAttr = attr; }

void Write(Console& con, std::string_view text) {
  CellBuffer& video = con.Screen.Video;
  for (char c : text) {
    video.CursorRow = std::clamp(video.CursorRow, 1, kScreenRows);
    switch (static_cast<std::uint8_t>(c)) {
      case 7:
        RingBell(con);
        break;
      case 8:
        if (video.CursorColumn > 1) --video.CursorColumn;
        break;
      case 10:
        LineFeed(con);
        break;
      case 13:
        video.CursorColumn = 1;
        break;
      default:
        BringCursorOnScreen(con);
        PutGlyph(con, static_cast<std::uint8_t>(c));
        break;
    }
  }
}

void WriteLine(Console& con, std::string_view text) {
  Write(con, text);
  Write(con, "\r\n");
}

void RingBell(Console& con) { Tone(con, kBellHz, kBellMs); }

}  // namespace qdex
