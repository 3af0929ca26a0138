// Every live card in name order, read fast: the data file is read once in
// large blocks and each card is decoded from memory, with the same bounds as
// a card read at its position (up to 1024 bytes, fewer at the end of the
// file, nothing past it). The walk moves the index cursor as the card
// operations do, so a walk can stop on a card and leave it current. The
// bytes are those of the walk's first card: nothing may write to the data
// file while a walk goes on.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "store/card_record.h"
#include "store/data_file.h"

namespace qdex {

struct CardWalk {
  explicit CardWalk(Store& store) : CardStore(store) {}

  Store& CardStore;
  // The data file from offset 0, read at the first card of the walk; a
  // file too large to hold is read card by card instead.
  std::vector<std::uint8_t> FileBytes;
  bool Loaded = false;
  bool InMemory = false;
};

// The largest data file that a walk holds in memory.
inline constexpr std::int64_t kWalkMemoryLimit = std::int64_t{512} << 20;

// Cursor to the first live entry in key order; false, with the cursor where
// it was, when the index holds no live entry.
bool WalkToFirstCard(CardWalk& walk);
// Cursor to the next live entry in key order; false, with the cursor where it
// was, after the last one (the walk does not wrap around).
bool WalkToNextCard(CardWalk& walk);
// The card of the entry under the cursor, decoded as ReadCurrentCard would.
void ReadWalkCard(CardWalk& walk, CardRecord& card);
// The bytes of that card's record (up to 1024, fewer at the end of the
// file), for a look at its fields (SplitPackedCard) before it is decoded.
// Valid until the walk or the store reads again.
std::span<const std::uint8_t> WalkCardBytes(CardWalk& walk);

}  // namespace qdex
