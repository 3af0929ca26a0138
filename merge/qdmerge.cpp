// QDMERGE's run: title, usage, the target store and the source pair, the
// merge, the pack and the closing line.
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/console_output.h"
#include "console/screen.h"
#include "merge/contact_source.h"
#include "merge/merge.h"
#include "merge/source_pair.h"
#include "platform/cp437.h"
#include "platform/data_directory.h"
#include "platform/directory.h"
#include "store/name_index.h"
#include "store/pack.h"
#include "views/pack_screen.h"

namespace qdex {
namespace {

// Refusals that QDMERGE makes before it merges anything end with this, a
// source pair that cannot be opened too: a script sees that nothing was
// merged.
constexpr int kRefusedExit = 1;

constexpr std::string_view kUsage[] = {
    "Usage:  QDMERGE [drive][path][filename]",
    "     where      [drive] is an optional DOS drive letter (D:)",
    "                [path] is an optional subdirectory name",
    "       and      [filename] is an 8-letter DOS filename",
    "                           with no extension.",
    "",
    "QDMERGE will add the records in the named file to your",
    "existing QDEX data files.  Any records that match keys",
    "already in your file will be shown to you first, and  ",
    "you may choose either one, both, or neither as you like.",
    "",
    "QDMERGE must be called from the directory where your ",
    "target files reside.",
    "",
};

void Abort(Merger& merger, const std::string& message) {
  MergeLine(merger, message);
  MergeLine(merger, "Aborting!");
}

}  // namespace

bool MergeAsksNothing(const std::vector<std::string>& arguments) {
  if (arguments.size() < 2 || arguments[0].empty()) return false;
  MergeOptions options;
  return ReadMergeOptions(arguments[1], options) && options.SkipDuplicates;
}

void MergeLine(Merger& merger, std::string_view line) {
  WriteLine(merger.Con, line);
  if (merger.Log == nullptr) return;
  // Shown as the screen shows it: a byte of a card's key is its glyph,
  // never a control of the terminal that reads the log.
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(line.data());
  *merger.Log << Cp437ToText({bytes, line.size()}, true) << std::endl;
}

int RunQdmerge(Merger& merger) {
  Console& con = merger.Con;
  Store& store = merger.Target;
  InitScreen(con);
  ClearScreen(con);
  UseBiosOutput(con);
  SetTextAttr(con, AttrText);

  MergeLine(merger, kMergeTitle);
  MergeLine(merger, "");
  if (merger.Arguments.empty() || merger.Arguments[0].empty()) {
    for (std::string_view line : kUsage) WriteLine(con, line);
    return 0;
  }
  const std::string& name = merger.Arguments[0];
  // A date that cannot be read is refused before any file is touched.
  if (merger.Arguments.size() > 1 && !ReadMergeOptions(merger.Arguments[1], merger.Options)) {
    Abort(merger, "ERROR -- The date must be given as month/day/year, as in /d=3/15/89");
    return kRefusedExit;
  }

  if (ContactFormat format = ContactFormatOf(name); format != ContactFormat::None) {
    return MergeContactFile(merger, name, format);
  }
  // A directory of vCard files, unless the name is a source pair's as well.
  if (Directory dir; dir.Open(name) == 0 && !store.Files().IsFile(name + ".IDX")) {
    return MergeContactDirectory(merger, name);
  }

  OpenStore(store, PairFilePath(merger.PairDirectory, kDataFileName),
            PairFilePath(merger.PairDirectory, kIndexFileName));
  SourcePair source;
  switch (OpenSourcePair(store.Files(), name, source)) {
    case SourceOpen::IndexMissing:
      Abort(merger, "ERROR -- Cannot open " + name + ".IDX");
      CloseStore(store);
      return kRefusedExit;
    case SourceOpen::DataMissing:
      Abort(merger, "ERROR -- Cannot open " + name + ".DAT");
      CloseStore(store);
      return kRefusedExit;
    case SourceOpen::Opened:
      break;
  }
  if (SourceIsStore(source, store)) {
    CloseSourcePair(source);
    Abort(merger, "ERROR -- " + name + " is the data file being merged into");
    CloseStore(store);
    return kRefusedExit;
  }

  MergeSource merge_source = SourceOf(source);
  merge_source.Report = [&source] { return SourcePairReport(source); };
  return MergeAndPack(merger, merge_source);
}

int MergeAndPack(Merger& merger, const MergeSource& source) {
  Console& con = merger.Con;
  Store& store = merger.Target;
  // Where the index cannot be replaced (a read-only directory whose files
  // can be written), the run ends here, before a card is merged, rather
  // than with merged cards that no saved index points at.
  CommitStore(store);
  // However the source's names are ordered (a file in name order is the
  // common case), every card merged costs a walk of the tree's depth only.
  KeepIndexBalanced(store, true);
  try {
    MergeCards(merger, source);
  } catch (const TerminateRequest& request) {
    // A hang-up or termination keeps what was merged, unpacked.
    KeepMerged(store);
    return 128 + request.Signal;
  }
  if (source.Close) source.Close();
  KeepIndexBalanced(store, false);
  // Should the pack fail (a full disk), the merged cards stay reachable.
  CommitStore(store);

  ClearScreen(con);
  GoToXY(con, 1, kPackRow);
  Write(con, "Packing new data file...");
  if (merger.Log != nullptr) *merger.Log << "Packing new data file..." << std::endl;
  // With no card left (every duplicate answered "neither") the pack would
  // write a blank card as the only one: the store is left without cards.
  std::int32_t left_out = 0;
  if (EntryCount(store.Index()) > 0) {
    PackProgress progress = PackProgressOn(con, kMergePackScreen);
    progress.LeftOut = [&left_out](std::int32_t n) { left_out = n; };
    PackStore(store, progress);
  }

  ClearScreen(con);
  MergeLine(merger, kMergeCompleted);
  CloseStore(store);
  std::vector<std::string> report;
  // Damaged entries of the target that the pack could not copy.
  if (left_out > 0) {
    report.push_back("The pack left out " + std::to_string(left_out) +
                     " damaged entries; QDEX.DBU and QDEX.IBU keep them.");
  }
  if (source.Report) {
    for (std::string& line : source.Report()) report.push_back(std::move(line));
  }
  if (merger.Log != nullptr) {
    for (const std::string& line : report) MergeLine(merger, line);
  } else {
    ShowMergeReport(con, report);
  }
  return 0;
}

}  // namespace qdex
