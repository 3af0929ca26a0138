// The console's ordinary line input: typed characters are echoed at the
// cursor in the text attribute, Backspace takes the last one back, Enter
// ends the line and moves the cursor to the start of the next row.
#pragma once

#include <string>

#include "console/console.h"

namespace qdex {

// Reads one line of at most max_length characters. Characters beyond that
// are refused with the beep; Esc takes back everything typed so far; keys
// that are no character (function and cursor keys, other control codes)
// are ignored.
std::string ReadLine(Console& con, int max_length);

}  // namespace qdex
