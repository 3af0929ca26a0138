// The screen layer: text at fixed places in an attribute, blanking, reading
// back, the monochrome mapping and the cursor shape. Columns 1-80 first,
// rows 1-25 second. Writing through it never moves the cursor.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "console/console.h"

namespace qdex {

// A rectangle of the screen: columns Left to Right of rows Top to Bottom.
struct ScreenArea {
  int Left;
  int Top;
  int Right;
  int Bottom;
};

// Rows top to bottom across the whole width of the screen.
constexpr ScreenArea FullRows(int top, int bottom) { return {1, top, kScreenColumns, bottom}; }
constexpr ScreenArea FullRow(int row) { return FullRows(row, row); }

inline constexpr ScreenArea kWholeScreen = FullRows(1, kScreenRows);
// The bottom row, where the programs' last words stand.
inline constexpr int kBottomRow = kScreenRows;

// The column that centres a text written with WriteAt.
inline constexpr int kCentred = -1;

// Start-up of the layer: flags off, cursor shape saved, screen cleared,
// then VMODE read (BIOS, MONO, anywhere in the value, any case; SNOW asks
// for retrace-synchronised stores, which land in the same cells here).
void InitScreen(Console& con);
// Column kCentred (-1) centres the text (column 40 - length / 2). Text past column 80
// continues on the next row; an empty text writes nothing.
void WriteAt(Console& con, int column, int row, std::uint8_t attr, std::string_view text);
void ClearArea(Console& con, int left, int top, int right, int bottom);
void ClearArea(Console& con, const ScreenArea& area);
// The lines of a drawn form, each with WriteAt at column on the next row
// down, from row top.
void WriteLines(Console& con, int column, int top, std::uint8_t attr,
                std::initializer_list<std::string_view> lines);
std::string ReadScreenText(Console& con, int column, int row, int count);
std::uint8_t ReadAttrAt(Console& con, int column, int row);
std::uint8_t MonoAttr(std::uint8_t attr);

// The BIOS output path from now on, as a VMODE holding BIOS chooses it at
// InitScreen: qdex's and qdxp's /B switch, and qdmerge always.
void UseBiosOutput(Console& con);

// One row of the screen as it stands, a character and an attribute a cell.
using ScreenRowCells = std::array<std::uint8_t, kScreenColumns * 2>;
ScreenRowCells SaveScreenRow(const Console& con, int row);
// Puts a saved row back; it is sent with the next PresentScreen.
void RestoreScreenRow(Console& con, int row, const ScreenRowCells& cells);

void SetCursorPos(Console& con, int column, int row);
int CursorColumn(const Console& con);
int CursorRow(const Console& con);
void HideCursor(Console& con);
void ShowCursor(Console& con);
void SaveCursorShape(Console& con);
// start -1 ShowCursor, -2 HideCursor, -3 block, -4 underline, else the lines.
void SetCursorShape(Console& con, int start, int end);
void NormalCursor(Console& con);
void BlockCursor(Console& con);

}  // namespace qdex
