// Every live card in name order, read fast: the data file is mapped into
// memory at the walk's first card and each card's fields are read where
// the file's bytes lie, with the same bounds as a card read at its position
// (up to 1024 bytes, fewer at the end of the file, nothing past it). No
// copy of the file is made, so a walk holds no more memory for a large file
// than for a small one. Where the file cannot be mapped, each card is read
// at its position instead. The walk moves the index cursor as the card
// operations do, so a walk can stop on a card and leave it current. The
// walk sees the file as long as it was at its first card: nothing may
// write to the data file while a walk goes on. A file that another program
// cuts shorter meanwhile is a fatal read error (runtime error 100 at
// ReadCard), never a crash. Nothing may add or remove index entries while a
// walk goes on either.
#pragma once

#include <cstdint>
#include <span>

#include "platform/file_mapping.h"
#include "store/card_record.h"
#include "store/data_file.h"

namespace qdex {

struct CardWalk {
  explicit CardWalk(Store& store) : CardStore(store) {}

  Store& CardStore;
  // The data file from offset 0, mapped at the first card of the walk.
  FileMapping FileBytes;
  bool Loaded = false;
  bool Mapped = false;
  // The entry after FollowingFrom in key order (kNoNode: none), found when
  // its card was fetched ahead, so that the step there costs nothing. The
  // index does not change while a walk goes on.
  NodeRef FollowingFrom = kNoNode;
  NodeRef Following = kNoNode;
};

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
// Valid until the walk or the store reads again. What was read from them
// counts once the walk has gone on (WalkToNextCard, ReadWalkCard or this
// again), which fails when the file shrank under them meanwhile.
std::span<const std::uint8_t> WalkCardBytes(CardWalk& walk);
// False when the file shrank under the bytes the walk gave out; and a
// check that fails then as a read at the walk does: for a reader that uses
// those bytes after the walk went on.
bool WalkBytesIntact(const CardWalk& walk);
void CheckWalkIntact(const CardWalk& walk);

}  // namespace qdex
