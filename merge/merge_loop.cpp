// The merge loop and the duplicate dialogue.
#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/console_output.h"
#include "console/keyboard.h"
#include "console/screen.h"
#include "merge/merge.h"
#include "platform/cp437.h"
#include "platform/pc_error.h"
#include "platform/upper_case.h"
#include "store/card_ops.h"
#include "store/index_file.h"
#include "store/name_index.h"
#include "views/card_screen_layout.h"

namespace qdex {
namespace {

constexpr KeyCode kAnswerA = 'A';
constexpr KeyCode kAnswerB = 'B';

// The question stands below the panels, on the top two message rows; the
// answer is typed after its second line.
constexpr int kQuestionColumn = 25;
constexpr std::string_view kQuestionFirstLine = "Enter letter to select one record, ";
constexpr std::string_view kQuestionSecondLine = "ESC for neither, or RETURN for both: ";

DuplicateChoice AskChoice(Console& con) {
  for (;;) {
    WriteAt(con, kQuestionColumn, kTopMessageRow, AttrText, kQuestionFirstLine);
    WriteAt(con, kQuestionColumn, kMiddleMessageRow, AttrText, kQuestionSecondLine);
    GoToXY(con, kQuestionColumn + static_cast<int>(kQuestionSecondLine.size()), kMiddleMessageRow);
    switch (static_cast<std::uint8_t>(UpperChar(static_cast<char>(ReadConsoleChar(con))))) {
      case kAnswerA:
        return DuplicateChoice::KeepStored;
      case kAnswerB:
        return DuplicateChoice::KeepSource;
      case kKeyEnter:
        return DuplicateChoice::KeepBoth;
      case kKeyEsc:
        return DuplicateChoice::KeepNeither;
      default:
        Beep(con);
    }
  }
}

// "Adding KEY..." over the cursor's row (and as a line of the log); the
// key's bytes are shown as glyphs, whatever they hold.
void ShowProgress(Merger& merger, const std::string& key) {
  Console& con = merger.Con;
  const int row = WhereY(con);
  GoToXY(con, 1, row);
  ClearToEndOfLine(con);
  // Once a card: a key as long as the index keeps them is put together
  // without taking memory.
  constexpr std::string_view kAdding = "Adding ";
  constexpr std::string_view kDots = "...";
  char text[kAdding.size() + kNameKeyCapacity + kDots.size()];
  std::string longer;
  std::string_view line;
  if (key.size() <= kNameKeyCapacity) {
    char* end = std::copy(kAdding.begin(), kAdding.end(), text);
    end = std::copy(key.begin(), key.end(), end);
    end = std::copy(kDots.begin(), kDots.end(), end);
    line = std::string_view(text, static_cast<std::size_t>(end - text));
  } else {
    longer = std::string(kAdding) + key + std::string(kDots);
    line = longer;
  }
  WriteAt(con, 1, row, con.TextAttr, line);
  GoToXY(con, 1 + static_cast<int>(line.size()), row);
  Pulse(con);
  if (merger.Log != nullptr) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(line.data());
    *merger.Log << Cp437ToText({bytes, line.size()}, true) << '\n';
    // Nothing else waits in a run without a terminal: an interrupt or a
    // termination ends the merge here, keeping the cards merged so far.
    KeyWaiting(con);
  }
}

}  // namespace

void KeepMerged(Store& store) {
  if (!StoreIsOpen(store)) return;
  CommitStore(store);
  ShutStore(store);
}

DuplicateChoice SettleDuplicate(Merger& merger, const CardRecord& source_card) {
  Store& store = merger.Target;
  Console& con = merger.Con;
  CardRecord stored;
  ReadCurrentCard(store, stored);
  ShowDuplicatePair(con, stored, source_card);
  DuplicateChoice choice = AskChoice(con);

  CardRecord added = source_card;
  CardRecord scratch;
  switch (choice) {
    case DuplicateChoice::KeepStored:
      break;
    case DuplicateChoice::KeepSource:
      DeleteCard(store, scratch);
      AddCard(store, added);
      break;
    case DuplicateChoice::KeepBoth:
      AddCard(store, added);
      break;
    case DuplicateChoice::KeepNeither:
      DeleteCard(store, scratch);
      break;
  }
  return choice;
}

namespace {

// 64-bit hashes in one table (open addressing, linear probing): the
// heads of a large merge without an allocation each.
class HashSet {
 public:
  bool Contains(std::uint64_t hash) const {
    if (slots_.empty()) return false;
    const std::uint64_t value = Stored(hash);
    for (std::size_t at = Slot(value);; at = (at + 1) & (slots_.size() - 1)) {
      if (slots_[at] == value) return true;
      if (slots_[at] == kEmpty) return false;
    }
  }
  void Insert(std::uint64_t hash) {
    if (2 * (count_ + 1) > slots_.size()) Grow();
    if (Put(Stored(hash))) ++count_;
  }
  // Empty again, its table kept for the next hashes.
  void Clear() {
    if (count_ == 0) return;
    std::fill(slots_.begin(), slots_.end(), kEmpty);
    count_ = 0;
  }

 private:
  static constexpr std::uint64_t kEmpty = 0;
  // A hash of 0 is kept as 1: two alike only make a lookup happen.
  static std::uint64_t Stored(std::uint64_t hash) { return hash == kEmpty ? 1 : hash; }
  std::size_t Slot(std::uint64_t value) const {
    return static_cast<std::size_t>(value >> 7) & (slots_.size() - 1);
  }
  bool Put(std::uint64_t value) {
    for (std::size_t at = Slot(value);; at = (at + 1) & (slots_.size() - 1)) {
      if (slots_[at] == value) return false;
      if (slots_[at] == kEmpty) {
        slots_[at] = value;
        return true;
      }
    }
  }
  void Grow() {
    std::vector<std::uint64_t> old = std::move(slots_);
    slots_.assign(old.empty() ? 1024 : 2 * old.size(), kEmpty);
    for (std::uint64_t value : old) {
      if (value != kEmpty) Put(value);
    }
  }

  std::vector<std::uint64_t> slots_;
  std::size_t count_ = 0;
};

// The cards to be added are queued and added many at a time (their bytes
// in one write), so that the store holds every card merged before anything
// else looks at it: a duplicate's dialogue, the pack, or a run cut short.
class MergeQueue {
 public:
  explicit MergeQueue(Store& store) : store_(store), only_queued_(EntryCount(store.Index()) == 0) {}

  // Whether a live entry of the store may begin with key, so that it must
  // be looked up as a duplicate. Into a store that held no card when the
  // merge began, and while the queue alone has added cards, only a key
  // whose last-name part begins a card queued so far may (see HeadHash).
  bool StoreMayHold(std::string_view key) const {
    return !only_queued_ || key.size() < kLastNameKeyPart || merged_heads_.Contains(HeadHash(key));
  }
  // A card goes into the store by another way than the queue (a duplicate's
  // dialogue): from now on every key is looked up.
  void NoteOtherAdds() { only_queued_ = false; }

  // Whether a queued card's key may begin with key: then the cards queued
  // must be in the store before it is searched for key.
  bool MayHold(std::string_view key) const {
    return !queue_.Entries.empty() &&
           (key.size() < kLastNameKeyPart || heads_.Contains(HeadHash(key)));
  }

  void Add(CardRecord& card) {
    QueueCard(queue_, card);
    Queued();
  }
  void Add(std::span<const std::uint8_t> record) {
    QueueRecord(queue_, record);
    Queued();
  }

  // A failing write is not tried again: the queue is emptied first.
  void Flush() {
    if (queue_.Entries.empty()) return;
    heads_.Clear();
    QueuedCards cards = std::move(queue_);
    queue_ = QueuedCards{};
    AddQueuedCards(store_, cards);
    // Added and emptied: its buffers take the next cards.
    queue_ = std::move(cards);
  }

 private:
  static constexpr std::size_t kMostQueued = 1024;

  void Queued() {
    const std::uint64_t head = HeadHash(queue_.Entries.back().Key.View());
    heads_.Insert(head);
    if (only_queued_) merged_heads_.Insert(head);
    if (queue_.Entries.size() >= kMostQueued) Flush();
  }

  // Every key is at least its last-name part long, and a key that begins
  // with another begins with that one's last-name part: the queued keys'
  // parts are kept as hashes (two alike only flush the queue early).
  static std::uint64_t HeadHash(std::string_view key) {
    std::uint64_t hash = 0xCBF29CE484222325ULL;
    for (char c : key.substr(0, kLastNameKeyPart)) {
      hash = (hash ^ static_cast<std::uint8_t>(c)) * 0x100000001B3ULL;
    }
    return hash;
  }

  Store& store_;
  QueuedCards queue_;
  HashSet heads_;  // of the cards queued now
  bool only_queued_;
  HashSet merged_heads_;
};

// The queued cards added on the way out of a merge cut short; should that
// fail too, the entries of the cards merged before are saved all the same.
void FlushOrKeep(Store& store, MergeQueue& queue) {
  if (!StoreIsOpen(store)) return;
  try {
    queue.Flush();
  } catch (...) {
    KeepMerged(store);
    throw;
  }
}

// A failure of the source ends the run, but the cards merged so far are in
// the data file: their entries are saved before the error goes on.
template <typename Read>
auto FromSource(Store& store, MergeQueue& queue, Read read) {
  try {
    return read();
  } catch (const RuntimeError&) {
    FlushOrKeep(store, queue);
    KeepMerged(store);
    throw;
  }
}

}  // namespace

void MergeCards(Merger& merger, const MergeSource& source) {
  Store& store = merger.Target;
  const PackedDate since = merger.Options.SinceDate;
  MergeQueue queue(store);
  SourceEntry entry;
  // The entry's card, read only when something needs it; made once, not
  // cleared at every entry.
  CardRecord card;
  try {
    while (FromSource(store, queue, [&] { return source.NextEntry(entry); })) {
      // A hole of the source holds no card.
      if (IsHoleKey(entry.Key)) continue;
      bool card_read = false;
      auto source_card = [&]() -> CardRecord& {
        if (!card_read) {
          card = FromSource(store, queue, [&] { return source.ReadCard(entry); });
          card_read = true;
        }
        return card;
      };
      if (since.Value != 0 && source_card().Date < since) continue;
      ShowProgress(merger, entry.Key);
      if (queue.MayHold(entry.Key)) queue.Flush();
      // Holes of the store hold no card either: only a live card is a
      // duplicate.
      if (entry.Unnamed || !queue.StoreMayHold(entry.Key) || !FindLiveEntry(store, entry.Key)) {
        if (!card_read && source.ReadRecord) {
          queue.Add(FromSource(store, queue, [&] { return source.ReadRecord(entry); }));
        } else {
          queue.Add(source_card());
        }
      } else if (!merger.Options.SkipDuplicates) {
        // The dialogue works on the store as it stands, the cursor on the
        // duplicate: the cards queued go in first.
        queue.Flush();
        FindLiveEntry(store, entry.Key);
        queue.NoteOtherAdds();
        SettleDuplicate(merger, source_card());
      }
    }
  } catch (...) {
    // Whatever ends the merge (a failing source, a hang-up), the cards
    // merged so far are in the data file as each was added.
    FlushOrKeep(store, queue);
    throw;
  }
  queue.Flush();
}

}  // namespace qdex
