// The card file merged from: NAME.IDX read record by record in file order
// and NAME.DAT read at each record's position, both opened for reading
// only and never locked, so the pair may be another program's store.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "merge/merge.h"
#include "platform/files.h"
#include "store/data_file.h"

namespace qdex {

inline constexpr std::int64_t kHeldDataSize = 32 * 1024 * 1024;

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
};

enum class SourceOpen { Opened, IndexMissing, DataMissing };

// Opens NAME.IDX, then NAME.DAT. Only regular files are opened; what
// cannot be opened is reported by which file it was.
SourceOpen OpenSourcePair(FileSystem& fs, const std::string& name, SourcePair& source);

// True when a file of the source is a file of the store, whatever the names.
bool SourceIsStore(const SourcePair& source, const Store& store);

// The next record of NAME.IDX; false at the end. A partial record at the
// end of the file is a fatal read error naming NAME.IDX.
bool ReadSourceEntry(SourcePair& source, SourceEntry& entry);

// The entry's card: the blank card for the hole key, otherwise the Len
// bytes at Pos decoded. A record that lies outside NAME.DAT, or a failing
// read, is fatal and names NAME.DAT.
CardRecord ReadSourceCard(SourcePair& source, const SourceEntry& entry);

// The pair as a source for MergeCards; it must outlive the source.
MergeSource SourceOf(SourcePair& source);

void CloseSourcePair(SourcePair& source);

}  // namespace qdex
