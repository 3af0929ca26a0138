// Card-level operations: add with reuse of holes, replace, delete into a
// hole, navigation in name order with wrap-around, find by key.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "store/card_record.h"
#include "store/data_file.h"
#include "store/fixed_text.h"

namespace qdex {

// Dates the card today, writes it into the largest hole that holds it (or at
// the end of the file) and adds its entry; the cursor ends on it.
void AddCard(Store& store, CardRecord& card);
// Cards queued to be added as AddCard adds them one after another, so that
// the bytes of many go to the file in one write: a merge of many cards.
struct QueuedCards {
  std::vector<std::uint8_t> Records;  // their packed records, one after another
  struct Entry {
    FixedText<kNameKeyCapacity> Key;  // as the index keeps it, no fill counted
    std::uint16_t Length = 0;
  };
  std::vector<Entry> Entries;  // in the order queued
  std::string KeyScratch;      // where each key is made, without taking memory anew
};
// Dates the card today and queues it; nothing reaches the store yet.
void QueueCard(QueuedCards& queue, CardRecord& card);
// Queues the card of a packed record as QueueCard queues it, dated today:
// a whole record (RecordIsWhole) as it stands but for its date, any other
// as DecodeCard reads it.
void QueueRecord(QueuedCards& queue, std::span<const std::uint8_t> record);
// Adds the queued cards in their order and empties the queue: the same
// records, places and entries as AddCard for each. In a store without holes
// the records go to the end of the file in one write before any entry is
// added, so that a failed write leaves the index as it was; the cursor ends
// on the last entry added.
void AddQueuedCards(Store& store, QueuedCards& queue);

// Turns the entry under the cursor into a hole; card gets the previous live
// card and the cursor ends on it.
void DeleteCard(Store& store, CardRecord& card);
// Stores card as a new record and turns the cursor's entry (its old version)
// into a hole; the cursor ends on the new entry, card as read back.
void ReplaceCard(Store& store, CardRecord& card);
// Cursor to the first entry whose key begins with key and reads its card;
// false (nothing changed) when there is none.
bool ReadCardByKey(Store& store, CardRecord& card, std::string_view key);
// Cursor to the first or the last live card in name order (the first or the
// last of the cards that share a key) and reads it; the blank card when
// there is none.
void FirstCard(Store& store, CardRecord& card);
void LastCard(Store& store, CardRecord& card);
void NextCard(Store& store, CardRecord& card);
void PrevCard(Store& store, CardRecord& card);
// Cursor to the first entry in key order that is not a hole and whose key
// begins with key (cut to 20 characters); false, with the cursor where it
// was, when there is none.
bool FindLiveEntry(Store& store, std::string_view key);
// The first live card whose key begins with key; false, with neither card
// nor cursor changed, when there is none (the caller sounds the refusal).
bool FindCard(Store& store, CardRecord& card, std::string_view key);

// Reads the card of the entry under the cursor.
void ReadCurrentCard(Store& store, CardRecord& card);

// The entry under the cursor, remembered so that the cursor can go back to
// it after a look at other cards (a search whose cards the user turned
// down).
struct CursorMark {
  NodeRef Entry = kNoNode;
  std::uint64_t IndexChanges = 0;  // the store's count when it was taken
};
CursorMark RememberCursor(const Store& store);
// Cursor back on the remembered entry. After a card was added, deleted or
// replaced, or the index loaded afresh, the entry may be gone: the cursor
// is then unset, as after a reload (NextCard goes to the first card).
void PutCursorBack(Store& store, const CursorMark& mark);

}  // namespace qdex
