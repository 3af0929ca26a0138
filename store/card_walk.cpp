#include "store/card_walk.h"

#include <algorithm>
#include <span>

#include "platform/pc_error.h"
#include "store/card_ops.h"
#include "store/name_index.h"
#include "store/store_internal.h"

namespace qdex {
namespace {

// The file as long as it is now, or as the store knows it when it is
// longer: a card past that length is read as past the end, as a card read
// at its position would be. The length is taken under the store's lock, so
// no program of ours can cut it meanwhile; another that does is caught by
// the mapping (CheckIntact).
void MapFile(CardWalk& walk) {
  StoreState& state = StateOf(walk.CardStore);
  walk.Loaded = true;
  if (!state.Data) FailPcError("ReadCard", kErrFileNotOpen, state.DataPath);
  int error = 0;
  // Where the size cannot be had, the cards are read one by one, and those
  // reads say what is wrong.
  const std::int64_t length = std::min(state.Data->Size(&error), state.DataSize);
  if (length <= 0) return;
  walk.Mapped = state.Data->MapForReading(length, walk.FileBytes) == 0;
}

// The bytes read so far were the file's: it did not shrink under them.
void CheckIntact(const CardWalk& walk) {
  if (walk.Mapped && !walk.FileBytes.Intact()) {
    FailPcError("ReadCard", kErrDiskRead, StateOf(walk.CardStore).DataPath);
  }
}

// Asks the processor to fetch the record of the entry after the cursor's,
// so that it is at hand when the walk gets there (cards typed in over the
// years lie all over the file).
void PrefetchFollowing(CardWalk& walk) {
  NameIndex& index = StateOf(walk.CardStore).Index;
  if (!walk.Mapped) return;
  const NodeRef at = index.Current;
  const std::span<const std::uint8_t> bytes = walk.FileBytes.Bytes();
  walk.FollowingFrom = at;
  walk.Following = kNoNode;
  if (NextKey(index) == kIndexOk) {
    walk.Following = index.Current;
    const std::int64_t pos = index.CurrentEntry().Pos;
    if (pos >= 0 && pos < static_cast<std::int64_t>(bytes.size())) {
      __builtin_prefetch(bytes.data() + pos);
    }
  }
  index.Current = at;
}

// NextKey, taken from what PrefetchFollowing found where it can.
bool StepToNext(CardWalk& walk, NameIndex& index) {
  if (index.Current == walk.FollowingFrom) {
    walk.FollowingFrom = kNoNode;
    if (walk.Following == kNoNode) return false;
    index.Current = walk.Following;
    return true;
  }
  return NextKey(index) == kIndexOk;
}

}  // namespace

bool WalkToFirstCard(CardWalk& walk) {
  NameIndex& index = StateOf(walk.CardStore).Index;
  if (index.Root == kNoNode) return false;
  const NodeRef saved = index.Current;
  walk.FollowingFrom = kNoNode;
  FirstKey(index);
  while (IsHoleKey(index.CurrentEntry().Key.View())) {
    if (NextKey(index) == kIndexAtLast) {
      index.Current = saved;
      return false;
    }
  }
  return true;
}

bool WalkToNextCard(CardWalk& walk) {
  CheckIntact(walk);
  NameIndex& index = StateOf(walk.CardStore).Index;
  if (index.Current == kNoNode) return false;
  const NodeRef saved = index.Current;
  do {
    if (!StepToNext(walk, index)) {
      index.Current = saved;
      return false;
    }
  } while (IsHoleKey(index.CurrentEntry().Key.View()));
  PrefetchFollowing(walk);
  return true;
}

std::span<const std::uint8_t> WalkCardBytes(CardWalk& walk) {
  if (!walk.Loaded) MapFile(walk);
  CheckIntact(walk);
  const std::int64_t pos = walk.CardStore.Index().CurrentEntry().Pos;
  if (!walk.Mapped) return ReadRecordBytes(walk.CardStore, pos);
  if (pos < 0) FailPcError("ReadCard", kErrDiskRead, StateOf(walk.CardStore).DataPath);
  const std::span<const std::uint8_t> bytes = walk.FileBytes.Bytes();
  const auto size = static_cast<std::int64_t>(bytes.size());
  if (pos >= size) return {};
  const auto length = static_cast<std::size_t>(
      std::min<std::int64_t>(size - pos, static_cast<std::int64_t>(kCardBufferSize)));
  return bytes.subspan(static_cast<std::size_t>(pos), length);
}

bool WalkBytesIntact(const CardWalk& walk) { return !walk.Mapped || walk.FileBytes.Intact(); }

void CheckWalkIntact(const CardWalk& walk) { CheckIntact(walk); }

void ReadWalkCard(CardWalk& walk, CardRecord& card) {
  DecodeCardInto(WalkCardBytes(walk), card);
  CheckIntact(walk);
}

}  // namespace qdex
