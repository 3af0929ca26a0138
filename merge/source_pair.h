// The card file merged from: NAME.IDX read record by record in file order
// and NAME.DAT read at each record's position, both opened for reading
// only and never locked, so the pair may be another program's store.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "merge/merge.h"
#include "platform/files.h"
#include "store/data_file.h"

namespace qdex {

inline constexpr std::int64_t kHeldDataSize = 32 * 1024 * 1024;

// An entry of NAME.IDX that holds no card to merge: its number in the file
// (from 1), its key and why.
struct PassedOverEntry {
  std::int64_t Number = 0;
  std::string Key;
  std::string Why;
};

struct SourcePair {
  std::string IndexName;  // NAME.IDX and NAME.DAT, NAME as typed
  std::string DataName;
  std::unique_ptr<FileHandle> Index;
  std::unique_ptr<FileHandle> Data;
  std::int64_t IndexSize = 0;
  std::int64_t DataSize = 0;
  // Index records are read in blocks: the block, and where it and the next
  // record start in the file.
  std::vector<std::uint8_t> Block;
  std::int64_t BlockStart = 0;
  std::int64_t NextRecord = 0;
  // A data file of up to HoldLimit bytes is read whole at the first card,
  // since cards are read in index order, which jumps about the file; a
  // larger one is read card by card into CardBytes.
  std::int64_t HoldLimit = kHeldDataSize;
  std::vector<std::uint8_t> HeldData;
  bool DataHeld = false;
  std::vector<std::uint8_t> CardBytes;
  std::int64_t CardBytesPos = -1;  // where CardBytes were read, -1 for nowhere
  // NAME.IDX checked against NAME.DAT as the store checks its own index,
  // before the first record is merged: each record's damage, by number.
  bool Checked = false;
  std::vector<bool> Damaged;
  // The records the merge has passed over so far, and the positions from
  // which a damaged record's card was merged (each card is merged once).
  std::vector<PassedOverEntry> PassedOver;
  std::unordered_set<std::int32_t> TakenByDamaged;
};

enum class SourceOpen { Opened, IndexMissing, DataMissing };

// Opens NAME.IDX, then NAME.DAT. Only regular files are opened; what
// cannot be opened is reported by which file it was.
SourceOpen OpenSourcePair(FileSystem& fs, const std::string& name, SourcePair& source);

// True when a file of the source is a file of the store, whatever the names.
bool SourceIsStore(const SourcePair& source, const Store& store);

// The next record of NAME.IDX; false at the end. The first call checks the
// whole index against NAME.DAT (CheckPlaces). A partial record at the end
// of the file is a fatal read error naming NAME.IDX, once the whole records
// before it are read.
bool ReadSourceEntry(SourcePair& source, SourceEntry& entry);

// Whether the entry just read holds a whole card to merge, as the pack
// decides for the store's own entries: an entry found sound, when its Len
// bytes at Pos hold one whole record; a damaged one, when a whole record
// starts at its Pos behind the header and no damaged entry merged before
// named the same place. Otherwise why not.
bool SourceCardIsWhole(SourcePair& source, const SourceEntry& entry, std::string& why);

// The entry's card: the blank card for the hole key, otherwise the bytes
// that SourceCardIsWhole looks at, decoded. A failing read is fatal and
// names NAME.DAT.
CardRecord ReadSourceCard(SourcePair& source, const SourceEntry& entry);

// The pair as a source for MergeCards: every record that holds no whole
// card is passed over and kept for the report. It must outlive the source.
MergeSource SourceOf(SourcePair& source);

// What QDMERGE says at the end about the pair: the records passed over.
std::vector<std::string> SourcePairReport(const SourcePair& source);

void CloseSourcePair(SourcePair& source);

}  // namespace qdex
