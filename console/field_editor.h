// One-line field editors. The field starts at the console cursor.
#pragma once

#include <cstdint>
#include <string>

#include "console/console.h"
#include "console/keyboard.h"

namespace qdex {

// Edits field in place (width cells, at most 132, in attr) until a key of
// exits; returns that key, with the field holding the edited text.
KeyCode EditLine(Console& con, std::string& field, int width, std::uint8_t attr, KeyList exits);
// The same for the dial number: every code below 256 is typed (control
// codes too), and "/" strips the text up to and including its first "-".
KeyCode EditDialNumber(Console& con, std::string& field, int width, std::uint8_t attr,
                       KeyList exits);

// Insert or overwrite for the editors from now on; the INS key of any
// field switches it too.
void SetInsertMode(Console& con, bool on);

}  // namespace qdex
