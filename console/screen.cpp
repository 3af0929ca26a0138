#include "console/screen.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <string>

#include "console/cursor_style.h"
#include "console/text_utils.h"
#include "console/video_cells.h"

namespace qdex {

namespace {

constexpr std::size_t kVmodeLength = 30;

// Every output path lands here: on this host the BIOS and the retrace-
// synchronised paths store exactly the cells the direct path stores, and
// none of them moves the cursor. Cells beyond the last one of the screen
// are dropped.
void StoreText(CellBuffer& video, int column, int row, std::uint8_t attr, std::string_view text) {
  int cell = video::CellIndex(column, row);
  for (char ch : text) {
    video::PutCell(video, cell, static_cast<std::uint8_t>(ch), attr);
    ++cell;
  }
}

}  // namespace

void InitScreen(Console& con) {
  ScreenState& screen = con.Screen;
  screen.BiosOutput = false;
  screen.MonoMapping = false;
  screen.SavedCursorShape = screen.Shape;
  screen.CursorVisible = true;
  ApplyCursorStyle(screen);
  // Cleared before VMODE is looked at, so never in the monochrome form.
  ClearArea(con, kWholeScreen);

  const char* vmode = std::getenv("VMODE");
  if (vmode == nullptr) return;
  std::string value = UpperCase(std::string_view(vmode).substr(0, kVmodeLength));
  screen.BiosOutput = value.find("BIOS") != std::string::npos;
  screen.MonoMapping = value.find("MONO") != std::string::npos;
}

void WriteAt(Console& con, int column, int row, std::uint8_t attr, std::string_view text) {
  if (column == kCentred) column = 40 - static_cast<int>(text.size() / 2);
  if (con.Screen.MonoMapping) attr = MonoAttr(attr);
  StoreText(con.Screen.Video, column, row, attr, text);
}

void ClearArea(Console& con, int left, int top, int right, int bottom) {
  int width = right - left + 1;
  if (width > kScreenColumns) width = kScreenColumns;
  if (width < 0) width = 0;
  const std::string blanks(static_cast<std::size_t>(width), ' ');
  for (int row = top; row <= bottom; ++row) WriteAt(con, left, row, con.Screen.ClearAttr, blanks);
}

void ClearArea(Console& con, const ScreenArea& area) {
  ClearArea(con, area.Left, area.Top, area.Right, area.Bottom);
}

void WriteLines(Console& con, int column, int top, std::uint8_t attr,
                std::initializer_list<std::string_view> lines) {
  int row = top;
  for (std::string_view line : lines) WriteAt(con, column, row++, attr, line);
}

std::string ReadScreenText(Console& con, int column, int row, int count) {
  std::string text;
  if (count <= 0) return text;
  if (count > 255) count = 255;
  int cell = video::CellIndex(column, row);
  for (int i = 0; i < count; ++i, ++cell) {
    // Off the screen there is nothing to read; such cells come back blank.
    text.push_back(video::InScreen(cell) ? static_cast<char>(video::CharOf(con.Screen.Video, cell))
                                         : ' ');
  }
  return text;
}

std::uint8_t ReadAttrAt(Console& con, int column, int row) {
  if (column < 1 || column > kScreenColumns || row < 1 || row > kScreenRows) return 0;
  return con.Screen.Video.AttrAt(column, row);
}

std::uint8_t MonoAttr(std::uint8_t attr) {
  const int foreground = attr & 0x0F;
  const int background = ((attr & 0x70) >> 4) <= 4 ? 0 : 7;
  int mapped;
  if (foreground >= 8) {
    mapped = 15;  // bright stays bright, whatever the background
  } else {
    mapped = background == 7 ? 0 : 7;  // reverse video or normal
  }
  return static_cast<std::uint8_t>((attr & 0x80) + background * 16 + mapped);
}

void UseBiosOutput(Console& con) { con.Screen.BiosOutput = true; }

ScreenRowCells SaveScreenRow(const Console& con, int row) {
  ScreenRowCells cells{};
  const auto at = static_cast<std::ptrdiff_t>(CellBuffer::Offset(1, row));
  std::copy_n(con.Screen.Video.Bytes.begin() + at, cells.size(), cells.begin());
  return cells;
}

void RestoreScreenRow(Console& con, int row, const ScreenRowCells& cells) {
  CellBuffer& video = con.Screen.Video;
  std::copy(cells.begin(), cells.end(),
            video.Bytes.begin() + static_cast<std::ptrdiff_t>(CellBuffer::Offset(1, row)));
  video.DirtyRows |= std::uint32_t{1} << (row - 1);
}

}  // namespace qdex
