#include "store/card_ops.h"

#include <algorithm>
#include <array>
#include <limits>
#include <span>

#include "platform/pc_error.h"
#include "store/byte_order.h"
#include "store/index_check.h"
#include "store/key_order.h"
#include "store/store_internal.h"

namespace qdex {
namespace {

bool HasHoleKey(const Store& store, NodeRef at) {
  return IsHoleKey(StateOf(store).Index[at].Key.View());
}

// The hole that a new card goes into: the longest of them, the first in key
// order among equals; kNoNode when there is no hole. A damaged hole is never
// a candidate.
NodeRef LargestHole(Store& store) {
  NameIndex& index = StateOf(store).Index;
  if (FindKey(index, FreeSlotKey) != kIndexOk) return kNoNode;
  NodeRef best = kNoNode;
  for (;;) {
    NodeRef at = index.Current;
    if (!HasHoleKey(store, at)) break;
    if (!index[at].Damaged && (best == kNoNode || index[at].Len > index[best].Len)) best = at;
    if (NextKey(index) == kIndexAtLast) break;
  }
  return best;
}

}  // namespace

void ReadCurrentCard(Store& store, CardRecord& card) {
  std::int32_t pos = StateOf(store).Index.CurrentEntry().Pos;
  // A damaged entry may point before the file: there is nothing to read.
  if (pos < 0) {
    BlankCard(card);
    return;
  }
  card = DecodeCard(ReadRecordBytes(store, pos));
}

namespace {

// Past this end a record's position no longer fits the index's 32 bits; no
// card ever goes into the header.
void CheckCardPosition(const StoreState& state, std::int64_t write_pos, std::int16_t length) {
  if (write_pos > std::numeric_limits<std::int32_t>::max() - length ||
      write_pos < static_cast<std::int64_t>(kHeaderSize)) {
    FailPcError("AddCard", kErrDiskWrite, state.DataPath);
  }
}

// AddCard with the card packed and its key made.
void AddRecord(Store& store, std::span<const std::uint8_t> record, std::string_view key) {
  StoreState& state = StateOf(store);
  auto length = static_cast<std::int16_t>(record.size());

  NodeRef hole = LargestHole(store);
  bool into_hole = hole != kNoNode && state.Index[hole].Len >= length &&
                   InCardSpace(state.Index[hole].Pos, state.Index[hole].Len, state.DataSize);
  std::int64_t write_pos = into_hole ? state.Index[hole].Pos : state.DataSize;
  CheckCardPosition(state, write_pos, length);
  // The bytes go first, so that a failed write leaves the index as it was.
  WriteRecordBytes(store, write_pos, record, "AddCard");
  NoteIndexChange(store);
  if (into_hole) {
    // The hole keeps its entry and loses its first bytes; it may reach 0.
    IndexNode& h = state.Index[hole];
    h.Pos += length;
    h.Len = static_cast<std::int16_t>(h.Len - length);
  }
  AddKey(state.Index, key, static_cast<std::int32_t>(write_pos), length);
}

// Keys whose paths WarmInsertPaths walks at once.
constexpr std::size_t kWarmedTogether = 8;

// Walks down the tree towards where each of some keys will be added, all
// of them step by step together, reading only: the entries on their paths
// are fetched from memory at the same time rather than one after another,
// so that adding the keys then finds them at hand. Changes nothing.
void WarmInsertPaths(const NameIndex& index, std::span<const QueuedCards::Entry> entries) {
  std::array<KeyOrder, kWarmedTogether> keys{};
  std::array<NodeRef, kWarmedTogether> at{};
  const std::size_t n = std::min(entries.size(), kWarmedTogether);
  for (std::size_t i = 0; i < n; ++i) {
    keys[i] = OrderOf(entries[i].Key);
    at[i] = index.Root;
  }
  for (bool walking = true; walking;) {
    walking = false;
    for (std::size_t i = 0; i < n; ++i) {
      if (at[i] == kNoNode) continue;
      const IndexNode& node = index[at[i]];
      at[i] = keys[i] < OrderOf(node.Key) ? node.Left : node.Right;
      walking = true;
    }
  }
}

}  // namespace

void AddCard(Store& store, CardRecord& card) {
  card.Date = TodayPacked();
  PackedCard packed = EncodeCard(card);
  AddRecord(store, packed.Record(), MakeNameKey(card));
}

void QueueCard(QueuedCards& queue, CardRecord& card) {
  card.Date = TodayPacked();
  PackedCard packed = EncodeCard(card);
  const std::span<const std::uint8_t> record = packed.Record();
  queue.Records.insert(queue.Records.end(), record.begin(), record.end());
  MakeNameKeyInto(card.LastName.View(), card.FirstName.View(), queue.KeyScratch);
  QueuedCards::Entry& entry = queue.Entries.emplace_back();
  entry.Key.Assign(queue.KeyScratch, '\0');
  entry.Length = packed.Length;
}

void QueueRecord(QueuedCards& queue, std::span<const std::uint8_t> record) {
  if (!RecordIsWhole(record)) {
    CardRecord card = DecodeCard(record);
    QueueCard(queue, card);
    return;
  }
  // A whole record is what EncodeCard makes of the card it decodes to; its
  // date stands four bytes before its end.
  const std::size_t length = GetLe16(&record[1]);
  const std::size_t start = queue.Records.size();
  queue.Records.insert(queue.Records.end(), record.begin(),
                       record.begin() + static_cast<std::ptrdiff_t>(length));
  PutLe16(&queue.Records[start + length - 4], TodayPacked().Value);
  // The names are its first two fields, each ended by a separator.
  const std::string_view text(reinterpret_cast<const char*>(record.data()) + 3, length - 3);
  const std::size_t last_end = text.find(static_cast<char>(kFieldSeparator));
  const std::size_t first_end = text.find(static_cast<char>(kFieldSeparator), last_end + 1);
  MakeNameKeyInto(text.substr(0, last_end), text.substr(last_end + 1, first_end - last_end - 1),
                  queue.KeyScratch);
  QueuedCards::Entry& entry = queue.Entries.emplace_back();
  entry.Key.Assign(queue.KeyScratch, '\0');
  entry.Length = static_cast<std::uint16_t>(length);
}

void AddQueuedCards(Store& store, QueuedCards& queue) {
  StoreState& state = StateOf(store);
  const std::span<const std::uint8_t> records(queue.Records);
  // A hole may take a card, and a card with the hole key makes one: each
  // goes its own way then.
  bool plain = LargestHole(store) != kNoNode;
  for (const QueuedCards::Entry& entry : queue.Entries)
    plain = plain || IsHoleKey(entry.Key.View());
  std::size_t at = 0;
  if (plain) {
    for (const QueuedCards::Entry& entry : queue.Entries) {
      AddRecord(store, records.subspan(at, entry.Length), entry.Key.View());
      at += entry.Length;
    }
  } else if (!queue.Entries.empty()) {
    const std::int64_t start = state.DataSize;
    std::int64_t write_pos = start;
    for (const QueuedCards::Entry& entry : queue.Entries) {
      CheckCardPosition(state, write_pos, static_cast<std::int16_t>(entry.Length));
      write_pos += entry.Length;
    }
    WriteRecordBytes(store, start, records, "AddCard");
    // The disk takes the cards while more are merged, so that the flush
    // that commits them has little left to wait for.
    state.Data->StartWriteback(start, static_cast<std::int64_t>(records.size()));
    write_pos = start;
    const std::span<const QueuedCards::Entry> entries(queue.Entries);
    for (std::size_t i = 0; i < entries.size(); ++i) {
      if (i % kWarmedTogether == 0) WarmInsertPaths(state.Index, entries.subspan(i));
      const QueuedCards::Entry& entry = entries[i];
      NoteIndexChange(store);
      AddKey(state.Index, entry.Key.View(), static_cast<std::int32_t>(write_pos),
             static_cast<std::int16_t>(entry.Length));
      write_pos += entry.Length;
    }
  }
  queue.Records.clear();
  queue.Entries.clear();
}

void DeleteCard(Store& store, CardRecord& card) {
  NameIndex& index = StateOf(store).Index;
  NodeRef deleted = index.Current;
  IndexNode old = index[deleted];
  NoteIndexChange(store);
  PrevCard(store, card);
  NodeRef previous = index.Current;
  index.Current = deleted;
  // A damaged card's bytes may belong to another card or to the header: its
  // hole gets no length, so that nothing is ever written there.
  ReplaceKey(index, FreeSlotKey, old.Pos, old.Damaged ? std::int16_t{0} : old.Len);
  index.CurrentEntry().Damaged = old.Damaged;
  // When the deleted card was the only live one, PrevCard came back to it;
  // the cursor then stays on the hole that replaced it.
  if (previous != deleted) index.Current = previous;
}

void ReplaceCard(Store& store, CardRecord& card) {
  NameIndex& index = StateOf(store).Index;
  NodeRef old_version = index.Current;
  AddCard(store, card);
  NodeRef stored = index.Current;
  std::int32_t stored_pos = index[stored].Pos;
  index.Current = old_version;
  DeleteCard(store, card);
  index.Current = stored;
  std::string key(index[stored].Key.View());
  ReadCardByKey(store, card, key);
  // Among cards with the same key, step on to the one just written.
  for (std::int32_t steps = 0; index.CurrentEntry().Pos != stored_pos && steps <= index.Count;
       ++steps) {
    NextCard(store, card);
  }
}

bool ReadCardByKey(Store& store, CardRecord& card, std::string_view key) {
  if (FindKey(StateOf(store).Index, key) != kIndexOk) return false;
  ReadCurrentCard(store, card);
  return true;
}

void FirstCard(Store& store, CardRecord& card) {
  NameIndex& index = StateOf(store).Index;
  if (index.Root == kNoNode) {
    BlankCard(card);
    return;
  }
  int r = FirstKey(index);
  while (HasHoleKey(store, index.Current) && r != kIndexAtLast) r = NextKey(index);
  if (r == kIndexAtLast && HasHoleKey(store, index.Current)) {
    BlankCard(card);  // only holes; the cursor stays on the last of them
    return;
  }
  std::string key(index.CurrentEntry().Key.View());
  ReadCardByKey(store, card, key);
}

void LastCard(Store& store, CardRecord& card) {
  NameIndex& index = StateOf(store).Index;
  if (index.Root == kNoNode) {
    BlankCard(card);
    return;
  }
  // The cursor stays on the last entry, also when several cards share the
  // highest key: so the card before the first one is the very last card,
  // and a delete of the first card goes on to the card that followed it.
  // Names that begin with two blanks sort before the holes, so the last
  // entries may be holes: they are passed over backwards.
  int r = LastKey(index);
  while (HasHoleKey(store, index.Current) && r != kIndexAtFirst) r = PrevKey(index);
  if (HasHoleKey(store, index.Current)) {
    BlankCard(card);  // only holes; the cursor stays on the first of them
    return;
  }
  ReadCurrentCard(store, card);
}

void NextCard(Store& store, CardRecord& card) {
  NameIndex& index = StateOf(store).Index;
  if (index.Root == kNoNode) {
    BlankCard(card);
    return;
  }
  if (index.Current == kNoNode) {
    FirstCard(store, card);
    return;
  }
  int r;
  do {
    r = NextKey(index);
  } while (HasHoleKey(store, index.Current) && r != kIndexAtLast);
  if (r == kIndexAtLast) {
    FirstCard(store, card);  // wrap around to the first card
    return;
  }
  ReadCurrentCard(store, card);
}

void PrevCard(Store& store, CardRecord& card) {
  NameIndex& index = StateOf(store).Index;
  if (index.Root == kNoNode) {
    BlankCard(card);
    return;
  }
  if (index.Current == kNoNode) {
    LastCard(store, card);
    return;
  }
  int r;
  do {
    r = PrevKey(index);
  } while (HasHoleKey(store, index.Current) && r != kIndexAtFirst);
  if (r == kIndexAtFirst) {
    LastCard(store, card);  // wrap around to the last card
    return;
  }
  ReadCurrentCard(store, card);
}

bool FindLiveEntry(Store& store, std::string_view key) {
  NameIndex& index = StateOf(store).Index;
  key = key.substr(0, kNameKeyCapacity);
  NodeRef saved = index.Current;
  if (FindKey(index, key) != kIndexOk) return false;
  // Holes begin with a blank, so a key that does too may find them first.
  while (HasHoleKey(store, index.Current)) {
    if (NextKey(index) == kIndexAtLast ||
        index.CurrentEntry().Key.View().substr(0, key.size()) != key) {
      index.Current = saved;
      return false;
    }
  }
  return true;
}

CursorMark RememberCursor(const Store& store) {
  const StoreState& state = StateOf(store);
  return {state.Index.Current, state.IndexChanges};
}

void PutCursorBack(Store& store, const CursorMark& mark) {
  StoreState& state = StateOf(store);
  state.Index.Current = mark.IndexChanges == state.IndexChanges ? mark.Entry : kNoNode;
}

bool FindCard(Store& store, CardRecord& card, std::string_view key) {
  if (!FindLiveEntry(store, key)) return false;
  std::string entry_key(StateOf(store).Index.CurrentEntry().Key.View());
  ReadCardByKey(store, card, entry_key);
  return true;
}

}  // namespace qdex
