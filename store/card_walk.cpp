#include "store/card_walk.h"

#include <algorithm>
#include <span>

#include "platform/pc_error.h"
#include "store/card_ops.h"
#include "store/name_index.h"
#include "store/store_internal.h"

namespace qdex {
namespace {

constexpr std::size_t kWalkBlockSize = std::size_t{1} << 20;

void LoadFile(CardWalk& walk) {
  StoreState& state = StateOf(walk.CardStore);
  walk.Loaded = true;
  if (!state.Data) FailPcError("ReadCard", kErrFileNotOpen);
  if (state.DataSize > kWalkMemoryLimit) return;
  walk.FileBytes.resize(static_cast<std::size_t>(state.DataSize));
  std::size_t have = 0;
  while (have < walk.FileBytes.size()) {
    std::size_t want = std::min(kWalkBlockSize, walk.FileBytes.size() - have);
    IoResult got = state.Data->ReadAt(static_cast<std::int64_t>(have),
                                      std::span<std::uint8_t>(walk.FileBytes).subspan(have, want));
    if (got.Error != 0) FailHostError("ReadCard", got.Error, IoKind::Read);
    if (got.Count == 0) break;  // the file is shorter than the store thought
    have += got.Count;
  }
  walk.FileBytes.resize(have);
  walk.InMemory = true;
}

// Asks the processor to fetch the record of the entry after the cursor's,
// so that it is at hand when the walk gets there (cards typed in over the
// years lie all over the file).
void PrefetchFollowing(CardWalk& walk) {
  NameIndex& index = StateOf(walk.CardStore).Index;
  if (!walk.InMemory) return;
  const NodeRef at = index.Current;
  if (NextKey(index) == kIndexOk) {
    const std::int64_t pos = index.CurrentEntry().Pos;
    if (pos >= 0 && pos < static_cast<std::int64_t>(walk.FileBytes.size())) {
      __builtin_prefetch(walk.FileBytes.data() + pos);
    }
  }
  index.Current = at;
}

}  // namespace

bool WalkToFirstCard(CardWalk& walk) {
  NameIndex& index = StateOf(walk.CardStore).Index;
  if (index.Root == kNoNode) return false;
  const NodeRef saved = index.Current;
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
  NameIndex& index = StateOf(walk.CardStore).Index;
  if (index.Current == kNoNode) return false;
  const NodeRef saved = index.Current;
  do {
    if (NextKey(index) == kIndexAtLast) {
      index.Current = saved;
      return false;
    }
  } while (IsHoleKey(index.CurrentEntry().Key.View()));
  PrefetchFollowing(walk);
  return true;
}

std::span<const std::uint8_t> WalkCardBytes(CardWalk& walk) {
  if (!walk.Loaded) LoadFile(walk);
  const std::int64_t pos = walk.CardStore.Index().CurrentEntry().Pos;
  if (!walk.InMemory) return ReadRecordBytes(walk.CardStore, pos);
  if (pos < 0) FailPcError("ReadCard", kErrDiskRead);
  const auto size = static_cast<std::int64_t>(walk.FileBytes.size());
  if (pos >= size) return {};
  const auto length = static_cast<std::size_t>(
      std::min<std::int64_t>(size - pos, static_cast<std::int64_t>(kCardBufferSize)));
  return std::span<const std::uint8_t>(walk.FileBytes)
      .subspan(static_cast<std::size_t>(pos), length);
}

void ReadWalkCard(CardWalk& walk, CardRecord& card) { DecodeCardInto(WalkCardBytes(walk), card); }

}  // namespace qdex
