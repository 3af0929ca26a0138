// Packing: the live cards rewritten back to back in key order, a new
// balanced index, and the previous pair kept as QDEX.DBU and QDEX.IBU.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "store/data_file.h"

namespace qdex {

// What the pack tells while it works; each program shows it at places of
// its own. Any member may be empty.
struct PackProgress {
  // Before anything is written: the progress area is cleared.
  std::function<void()> Begin;
  // "Creating backup ...", "Writing new file ... ", "Rebuilding index ...".
  std::function<void(std::string_view)> Message;
  // Before each card is written: its number, from 1.
  std::function<void(std::int32_t)> Count;
  // The pack is over: the progress row is cleared.
  std::function<void()> End;
};

// Packs the open store in the current directory and leaves it open on the
// new pair. An index without entries leaves the pair untouched.
void PackStore(Store& store, const PackProgress& progress = {});

}  // namespace qdex
