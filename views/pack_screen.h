// The pack's progress on the screen, at the places of the program that
// runs it.
#pragma once

#include "console/console.h"
#include "console/screen.h"
#include "store/pack.h"

namespace qdex {

// The area cleared first, where the messages go (in bright white) and where
// the card counter goes (in the current text colour).
struct PackScreen {
  ScreenArea Cleared;
  int MessageColumn, MessageRow;
  int CounterColumn, CounterRow;
};

// Progress drawn at screen's places; the screen reaches the terminal at
// least every 100 ms while the pack runs.
PackProgress PackProgressOn(Console& con, const PackScreen& screen);

}  // namespace qdex
