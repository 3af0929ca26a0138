// Packing: the live cards rewritten back to back in key order, a new
// balanced index, and the previous pair kept as QDEX.DBU and QDEX.IBU.
#pragma once

#include "console/console.h"
#include "store/data_file.h"

namespace qdex {

// Where the pack shows its progress: the area it clears, where its messages
// go and where the card counter goes.
struct PackScreen {
  int ClearLeft, ClearTop, ClearRight, ClearBottom;
  int MessageColumn, MessageRow;
  int CounterColumn, CounterRow;
};

inline constexpr PackScreen kBrowserPackScreen = {1, 24, 80, 25, 1, 24, 22, 24};
inline constexpr PackScreen kMergePackScreen = {50, 19, 80, 20, 50, 19, 71, 19};

// Packs the open store in the current directory and leaves it open on the
// new pair. An index without entries leaves the pair untouched.
void PackStore(Store& store, Console& con, const PackScreen& screen);

}  // namespace qdex
