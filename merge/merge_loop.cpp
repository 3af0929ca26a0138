// The merge loop and the duplicate dialogue.
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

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

// A failure of the source ends the run, but the cards merged so far are in
// the data file already: their entries are saved before the error goes on.
template <typename Read>
auto FromSource(Store& store, Read read) {
  try {
    return read();
  } catch (const RuntimeError&) {
    KeepMerged(store);
    throw;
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

void MergeCards(Merger& merger, const MergeSource& source) {
  Store& store = merger.Target;
  const PackedDate since = merger.Options.SinceDate;
  SourceEntry entry;
  while (FromSource(store, [&] { return source.NextEntry(entry); })) {
    // A hole of the source holds no card.
    if (IsHoleKey(entry.Key)) continue;
    std::optional<CardRecord> card;
    auto source_card = [&]() -> CardRecord& {
      if (!card) card = FromSource(store, [&] { return source.ReadCard(entry); });
      return *card;
    };
    if (since.Value != 0 && source_card().Date < since) continue;
    ShowProgress(merger, entry.Key);
    // Holes of the store hold no card either: only a live card is a
    // duplicate.
    if (entry.Unnamed || !FindLiveEntry(store, entry.Key)) {
      AddCard(store, source_card());
    } else if (!merger.Options.SkipDuplicates) {
      SettleDuplicate(merger, source_card());
    }
  }
}

}  // namespace qdex
