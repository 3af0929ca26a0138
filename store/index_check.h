// The index checked against the data file it points into. An entry is
// damaged when its record starts before the first card position (inside the
// 1024-byte header, or at a negative position), has a negative length, ends
// past the end of the data file, or shares bytes with the bytes that another
// entry claims within the card space (from byte 1024 to the end of the file,
// damaged entries' claims included). A damaged entry may still be shown, but nothing is ever
// written through it: a damaged hole is never reused, and a damaged card deleted becomes a hole of
// no length.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "store/name_index.h"

namespace qdex {

// True when [pos, pos + len) is a stretch of card space in a data file of
// data_size bytes: behind the header and not past the end.
bool InCardSpace(std::int64_t pos, std::int64_t len, std::int64_t data_size);

// Marks every damaged entry (and clears the mark on every other one); the
// number of damaged entries. One pass over the entries and one sort by
// position.
std::int32_t CheckIndex(NameIndex& index, std::int64_t data_size);

// Where an entry says its record is.
struct EntryPlace {
  std::int32_t Pos = 0;
  std::int16_t Len = 0;
};

// The same check on entries known by their places alone (an index file read
// record by record, with no tree built): damaged[i] tells of places[i].
// The number of damaged entries.
std::int32_t CheckPlaces(std::span<const EntryPlace> places, std::int64_t data_size,
                         std::vector<bool>& damaged);

}  // namespace qdex
