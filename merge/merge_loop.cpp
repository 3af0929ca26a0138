// The merge loop and the duplicate dialogue.
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>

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
  const std::string line = "Adding " + key + "...";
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

// The cards to be added are queued and added many at a time (their bytes
// in one write), so that the store holds every card merged before anything
// else looks at it: a duplicate's dialogue, the pack, or a run cut short.
class MergeQueue {
 public:
  explicit MergeQueue(Store& store) : store_(store) {}

  // Whether a queued card's key may begin with key: then the cards queued
  // must be in the store before it is searched for key.
  bool MayHold(std::string_view key) const {
    return !queue_.Entries.empty() &&
           (key.size() < kLastNameKeyPart || heads_.contains(HeadHash(key)));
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
    heads_.clear();
    QueuedCards cards = std::move(queue_);
    queue_ = QueuedCards{};
    AddQueuedCards(store_, cards);
    // Added and emptied: its buffers take the next cards.
    queue_ = std::move(cards);
  }

 private:
  static constexpr std::size_t kMostQueued = 1024;

  void Queued() {
    heads_.insert(HeadHash(queue_.Entries.back().Key));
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
  std::unordered_set<std::uint64_t> heads_;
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
  try {
    while (FromSource(store, queue, [&] { return source.NextEntry(entry); })) {
      // A hole of the source holds no card.
      if (IsHoleKey(entry.Key)) continue;
      std::optional<CardRecord> card;
      auto source_card = [&]() -> CardRecord& {
        if (!card) card = FromSource(store, queue, [&] { return source.ReadCard(entry); });
        return *card;
      };
      if (since.Value != 0 && source_card().Date < since) continue;
      ShowProgress(merger, entry.Key);
      if (queue.MayHold(entry.Key)) queue.Flush();
      // Holes of the store hold no card either: only a live card is a
      // duplicate.
      if (entry.Unnamed || !FindLiveEntry(store, entry.Key)) {
        if (!card && source.ReadRecord) {
          queue.Add(FromSource(store, queue, [&] { return source.ReadRecord(entry); }));
        } else {
          queue.Add(source_card());
        }
      } else if (!merger.Options.SkipDuplicates) {
        // The dialogue works on the store as it stands, the cursor on the
        // duplicate: the cards queued go in first.
        queue.Flush();
        FindLiveEntry(store, entry.Key);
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
