// How the cursor shape in force shows on the terminal.
#pragma once

#include "console/console.h"

namespace qdex {

// Sets the buffer's cursor style from the shape: hidden when switched off
// (bit 5 of the start line, a start below the end, or a start below the
// cell's last scan line), a block when it
// starts at the top line, otherwise an underline.
void ApplyCursorStyle(ScreenState& screen);

}  // namespace qdex
