// QDMERGE: adds the cards of another card file to the store, asks about
// each card whose name is already there, and packs the store at the end.
#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "console/screen.h"
#include "store/card_record.h"
#include "store/data_file.h"
#include "views/pack_screen.h"

namespace qdex {

// "Packing new data file..." stands at the left of the pack's row of the
// cleared screen; the pack's progress beside it takes columns 50 to 80 of
// that row and the next, the messages at column 50, the card counter at
// column 71.
inline constexpr int kPackRow = 19;
inline constexpr int kPackProgressColumn = 50;
inline constexpr PackScreen kMergePackScreen{
    {kPackProgressColumn, kPackRow, kScreenColumns, kPackRow + 1},
    kPackProgressColumn,
    kPackRow,
    71,
    kPackRow};

inline constexpr const char* kMergeTitle = "QUENDIREX version 2.00      Data File Merge Utility";
inline constexpr const char* kMergeCompleted = "QDMERGE completed.";

// The options parameter: i skips every duplicate; d takes only cards
// stored on or after a date (the text from the fourth character on, as
// month/day/year, read by ParsePackedDate; 0/0/0 takes every card).
// Upper-case letters are not options.
struct MergeOptions {
  bool SkipDuplicates = false;
  PackedDate SinceDate;  // 0: no date filter
};

// Reads the options parameter; false when its d option's date does not
// parse (options are then left as they were).
bool ReadMergeOptions(std::string_view parameter, MergeOptions& options);

// One entry of a source, in the order the merge visits them: the name key
// to look for in the store, and where the source keeps the card (a source
// pair's Pos and Len; another kind of source may use them as it likes).
struct SourceEntry {
  std::string Key;
  std::int32_t Pos = 0;
  std::int16_t Len = 0;
  // A source pair's record whose place cannot be right (see CheckIndex).
  bool Damaged = false;
  // A contact without a name, filed under "(no name)": its key says
  // nothing about who it is, so it is never taken for a duplicate.
  bool Unnamed = false;
};

// Where the merged cards come from. NextEntry fills the next entry and
// gives false when none is left; ReadCard gives an entry's card. Either may
// end the run with a RuntimeError naming the source. Close, when set, lets
// the source go once every card is merged.
struct MergeSource {
  std::function<bool(SourceEntry&)> NextEntry;
  std::function<CardRecord(const SourceEntry&)> ReadCard;
  // When set, the source card as a packed record, read as ReadCard reads it
  // (for a source that keeps its cards packed): a card merged without a
  // look at it is added from these bytes, never decoded.
  std::function<std::span<const std::uint8_t>(const SourceEntry&)> ReadRecord;
  std::function<void()> Close;
  // What the source has to say at the end (what it passed over), when set.
  std::function<std::vector<std::string>()> Report;
};

// What the user keeps of a duplicate: the stored card (A), the source card
// (B), both, or neither.
enum class DuplicateChoice { KeepStored, KeepSource, KeepBoth, KeepNeither };

// QDMERGE's state, made in main.
struct Merger {
  Merger(Store& store, Console& con) : Target(store), Con(con) {}

  Store& Target;
  Console& Con;
  std::vector<std::string> Arguments;
  MergeOptions Options;
  // The directory of the pair (QDEX_DIR), empty to search for it.
  std::string PairDirectory;
  // Set when the run has no terminal: the title, the progress, the messages
  // and the report go here as lines of UTF-8 text, the report whole.
  std::ostream* Log = nullptr;
};

// True when the command line asks for a merge in which no question can
// arise: a source is named and the options hold i (every duplicate keeps
// the stored card), so the run needs no terminal.
bool MergeAsksNothing(const std::vector<std::string>& arguments);

// One line of the run's console output (code page 437): written at the
// cursor, and to the log when there is one.
void MergeLine(Merger& merger, std::string_view line);

// The whole run, from the title to "QDMERGE completed."; gives the exit
// code: 0 after a merge and for the usage text, 1 when the options or the
// source were refused or the source cannot be opened, 128 + the signal's
// number when a hang-up or termination ended the merge.
int RunQdmerge(Merger& merger);

// The run from the merge on, for a store that is open: every card of
// source merged, the store packed, "QDMERGE completed.", the store closed,
// and the report: damaged entries the pack left out, then the source's.
// Gives the exit code (128 + the signal's number after a hang-up or
// termination, with the cards merged so far saved).
int MergeAndPack(Merger& merger, const MergeSource& source);

// Adds every card of source to the store, in the source's order: entries
// with the hole key are passed over, with a since date older cards too;
// a card whose key some stored key begins with is a duplicate, dropped
// with option i and otherwise settled by the dialogue. A failure of the
// source saves the store's index (the cards merged so far stay) before it
// ends the run.
void MergeCards(Merger& merger, const MergeSource& source);

// The same on the way out of a merge cut short (a failing source, a
// hang-up), then the store shut; nothing when it is closed already.
void KeepMerged(Store& store);

// The dialogue for a duplicate: the cursor is on the stored card's entry.
// Shows both cards, waits for A, B, RETURN or ESC and carries out the
// choice on the store.
DuplicateChoice SettleDuplicate(Merger& merger, const CardRecord& source_card);

// The report's lines as screen rows: a line longer than the screen is wide
// goes on in the next rows, indented, broken after a blank where it can be.
std::vector<std::string> ReportRows(const std::vector<std::string>& lines);
// Shows the report below "QDMERGE completed." (row 1) from row 2 on. A report
// longer than the screen is paged: 22 rows a page and a prompt on row 25,
// any key for the next page, ESC to end there. The last page keeps off row
// 25, so that the first row stays in view after the program has ended.
void ShowMergeReport(Console& con, const std::vector<std::string>& lines);

// Both panels with their frame and labels, card A (the stored one) on the
// left, card B (the source's) on the right, and the question below.
void DrawMergePanels(Console& con);
void ShowDuplicatePair(Console& con, const CardRecord& stored, const CardRecord& source);

}  // namespace qdex
