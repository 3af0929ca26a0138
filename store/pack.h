// Packing: the live cards rewritten back to back in key order, a new
// balanced index, and the previous pair kept as QDEX.DBU and QDEX.IBU.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "store/data_file.h"

namespace qdex {

// What the pack tells while it works; each program shows it at places of
// its own. Any member may be empty.
struct PackProgress {
  // Before anything is written: the progress area is cleared.
  std::function<void()> Begin;
  // "Creating backup ...", "Writing new file ... ", "Rebuilding index ...".
  std::function<void(std::string_view)> Message;
  // Before each card is written: its number, from 1.
  std::function<void(std::int32_t)> Count;
  // The pack is over: the progress row is cleared.
  std::function<void()> End;
  // After End, when entries had to be left out: the number of damaged
  // entries whose record could not be read as a card, or whose record was
  // already copied for another entry. The backup pair still holds them.
  std::function<void(std::int32_t)> LeftOut;
};

// Packs the open store and leaves it open on the new pair, where the old
// one stood (beside the files that links of the pair point to). An index without entries leaves the
// pair untouched. A crash or a failure at any moment leaves the old pair or, once the new one is
// whole on disk, the new one (the next open finishes the renames). Every card is copied, damaged
// entries included where their record is whole; what is left out is told through LeftOut.
void PackStore(Store& store, const PackProgress& progress = {});

// The temporary names of a pack are the live and backup names with this
// ending.
inline constexpr const char* kPackSuffix = ".pack";

// Puts right what a pack cut short left beside the pair at data_path and
// index_path (the paths the store opens, links followed): finishes it when
// its new pair was whole, else removes its temporary files. data is the
// open, locked data file; when the pack is finished it becomes the new
// one, locked likewise.
PackRecovery RecoverInterruptedPack(FileSystem& fs, const std::string& data_path,
                                    const std::string& index_path,
                                    std::unique_ptr<FileHandle>& data);

// True when files of a pack lie beside the pair at data_path and
// index_path: a pack is under way, or one was cut short.
bool PackTracesBeside(FileSystem& fs, const std::string& data_path, const std::string& index_path);

}  // namespace qdex
