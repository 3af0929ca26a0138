// The store's own: its state and the steps its files share. Only store/
// includes this header (and the store's own tests); everyone else works
// through the operations of data_file.h and its neighbours.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/files.h"
#include "store/data_file.h"
#include "store/header.h"
#include "store/name_index.h"

namespace qdex {

// What a Store is; its invariants stand by the type in data_file.h.
struct StoreState {
  explicit StoreState(FileSystem& files) : Files(files) {}

  FileSystem& Files;

  std::unique_ptr<FileHandle> Data;
  std::string DataPath;
  std::int64_t DataSize = 0;  // bytes in the data file, header included
  DataFileHeader Header;
  NameIndex Index;
  // Entries that CheckIndex found damaged when the store was opened.
  std::int32_t DamagedEntries = 0;

  // The last stretch of the data file read, so that walking cards in file
  // order reads the file in large blocks. Writes keep it up to date.
  std::int64_t CacheStart = 0;
  std::vector<std::uint8_t> Cache;

  // The store holds the lock on the data file (always, while open for
  // writing, except while another program has been let work on the pair).
  bool Locked = false;
  // The pair as this program last left it, while the lock is let go.
  FileStamp DataStamp;
  FileStamp IndexStamp;
  // What the last open found of an interrupted pack.
  PackRecovery Recovered = PackRecovery::None;
  // Opened by OpenStoreReadOnly: nothing is ever written or saved.
  bool ReadOnly = false;
  // Counts the changes to the index that may release an entry or renumber
  // them (a card added, deleted or replaced, the index loaded afresh), so
  // that a remembered cursor is never put back on an entry that is gone.
  std::uint64_t IndexChanges = 0;
  // The index file holds exactly the bytes that saving the index would
  // write: this program saved it, or loaded back the file it had just
  // written and proved the tree the same (SavedIndexIsCurrent). Valid while
  // IndexChanges stays at SavedAtChange and the file is the one stamped.
  std::uint64_t SavedAtChange = kNoSavedIndex;
  FileStamp SavedIndexStamp;
  static constexpr std::uint64_t kNoSavedIndex = ~std::uint64_t{0};
};

inline StoreState& StateOf(Store& store) { return *store.state_; }
inline const StoreState& StateOf(const Store& store) { return *store.state_; }

// The step every open ends with, whatever opened the data file (create,
// open, the read-only open, a retake after a child, the reload after a
// pack): the index loaded from index_path, the header image and the data
// file's size read, and the index checked against the data file
// (CheckIndex). Fatal, reported at place, when the header cannot be read
// whole; an index too large for memory ends the program (MemoryAbort), so
// that a shortened index is never saved over the full file.
void LoadAndCheck(Store& store, const std::string& index_path, const char* place);

// The store goes on with another handle on its data file (a retake's) or
// with a new data file at data_path (a pack's), locked as the open store's
// must be; the read cache is dropped. Gives back the old handle for the
// caller to close once the store is whole again: cards were written
// through it, so its failing close is a failed write.
std::unique_ptr<FileHandle> SwitchDataFile(Store& store, std::unique_ptr<FileHandle> locked,
                                           const std::string& data_path);

// Notes a change to the index after which a remembered cursor is stale.
inline void NoteIndexChange(Store& store) { ++StateOf(store).IndexChanges; }

// The index file, just written or proved to hold the index as it is in
// memory, counts as current until the next change to the index.
void NoteIndexFileCurrent(Store& store);
// A change to the index's shape that leaves the cursor valid (a rebuild
// for balance): the index file is no longer current.
inline void NoteIndexShapeChange(Store& store) {
  StateOf(store).SavedAtChange = StoreState::kNoSavedIndex;
}
// Whether the index file holds exactly the bytes that saving the index
// now would write.
bool IndexFileIsCurrent(Store& store);

}  // namespace qdex
