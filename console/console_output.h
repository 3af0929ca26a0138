// Text output at the console cursor, in the current text attribute: what
// the programs use for prompts, progress lines and messages.
#pragma once

#include <cstdint>
#include <string_view>

#include "console/console.h"

namespace qdex {

// Fills the screen with blanks in the text attribute; cursor to 1,1.
void ClearScreen(Console& con);
// Blanks from the cursor to the end of its row.
void ClearToEndOfLine(Console& con);
void GoToXY(Console& con, int column, int row);
int WhereX(const Console& con);
int WhereY(const Console& con);
void SetTextAttr(Console& con, std::uint8_t attr);
// Writes at the cursor and moves it; past column 80 the text goes on at
// the next row, past row 25 the screen scrolls. The bell character (7)
// sounds the bell instead of showing a glyph; 13 and 10 move the cursor.
void Write(Console& con, std::string_view text);
// Write, then cursor to column 1 of the next row (scrolling at the bottom).
void WriteLine(Console& con, std::string_view text = {});

// The bell: a short tone.
void RingBell(Console& con);

}  // namespace qdex
