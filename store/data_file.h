// The store: the open data file QDEX.DAT, its header image and the name
// index loaded from QDEX.IDX. One instance per program.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/files.h"
#include "store/card_record.h"
#include "store/header.h"
#include "store/name_index.h"

namespace qdex {

inline constexpr const char* kDataFileName = "QDEX.DAT";
inline constexpr const char* kIndexFileName = "QDEX.IDX";
inline constexpr const char* kDataBackupName = "QDEX.DBU";
inline constexpr const char* kIndexBackupName = "QDEX.IBU";

// What opening the store found of a pack that was cut short.
enum class PackRecovery {
  None,
  Finished,  // the new pair was complete: it is now in place
  Undone,    // it was not: its files are gone, the pair is as before it
};

struct StoreState;

// The store: the data file, its header image and the name index with its
// cursor. Its state belongs to store/: other folders read it through the
// accessors below and change it only through the store's operations (the
// free functions of this header, card_ops.h, card_walk.h, pack.h and
// index_image.h), so that these invariants hold after every operation:
//  1. While the store is open, its data file is QDEX.DAT (or, during a
//     pack, the backup) open for reading and writing, or for reading only
//     after OpenStoreReadOnly, which then writes and saves nothing;
//     DataSize is the file's length and Header the image of its first 1024
//     bytes as the last open (or the reload after a child or a pack) read
//     them.
//  2. Card bytes reach the file at once (WriteRecordBytes); the index reaches
//     QDEX.IDX only through SaveIndex from CloseStore, CommitStore or a pack.
//  3. The read cache, when not empty, holds a stretch of the file's bytes
//     exactly as they are on disk: every write through the store patches
//     it, and CommitStore drops it (a child program may change the file).
//  4. An existing data file is never truncated because it could not be
//     opened: only a missing file is created anew.
//  5. While the store is open for writing (HoldsLock), its handle holds the
//     advisory lock on the file that the data file's name names, so that no
//     two programs ever write the pair at once. A lock is only good when,
//     once taken, the name still names the locked file: a pack of another
//     program may have put a new file under it meanwhile.
//  6. Once the store is open, every entry whose record cannot be where it
//     says is marked damaged (CheckIndex), so that the card operations never
//     write through it. Every open ends with the same step: the index
//     loaded, the header image read, the index checked.
//  7. DataPath and the index's FileName are where the files really stand:
//     a symbolic link of the pair is followed once, when the store opens,
//     and every write, save and pack works on the file it points to.
//  8. The cursor is unset or on an entry of the index: a remembered cursor
//     goes back only onto an entry that is still there (PutCursorBack).
//
// The state is a type that only store/ completes (store/store_internal.h,
// which no other folder includes), reached there through StateOf. Friends
// would do for the operations, but they are spread over five files of
// store/ with helpers of their own in unnamed namespaces: naming each a
// friend would list half the folder here, and the helpers not at all.
// Outside store/ the state cannot even be named.
class Store {
 public:
  explicit Store(FileSystem& files);
  ~Store();
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  FileSystem& Files() const;
  // The settings as the last open read them from the data file.
  const DataFileHeader& Header() const;
  // The name index and its cursor, to look at and walk without moving it.
  const NameIndex& Index() const;
  // Where the data file really stands (links followed).
  const std::string& DataPath() const;
  // Bytes in the data file, header included.
  std::int64_t DataSize() const;
  // Entries that CheckIndex found damaged when the store was opened.
  std::int32_t DamagedEntries() const;
  // What the last open found of an interrupted pack.
  PackRecovery Recovered() const;
  // The store holds the lock on the data file: always while open for
  // writing, except while another program has been let work on the pair.
  bool HoldsLock() const;

 private:
  friend StoreState& StateOf(Store& store);
  friend const StoreState& StateOf(const Store& store);
  std::unique_ptr<StoreState> state_;
};

// Creates (or truncates) the data file with the default header, without any
// search, and loads the index under index_name.
void CreateStore(Store& store, const std::string& data_name, const std::string& index_name);

// Finds both files (current directory, then PATH, each on its own), creates
// the pair when the data file cannot be opened, loads the index and reads the
// header image and checks the index against the data file (CheckIndex).
// The data file is locked against every other program for as
// long as the store is open: when another holds it, the program ends with
// exit code 5 and "QDEX.DAT is in use by another program." before either
// file is touched. A pack that was cut short is finished or undone first
// (Recovered() tells which). A data file shorter than 1024 bytes is a fatal read error; an
// index too large for memory ends the program (MemoryAbort) so that a
// shortened index can never be saved over the full file.
void OpenStore(Store& store, const std::string& data_name, const std::string& index_name);

// Closes the data file, then saves the index to the path it came from. The
// index stays in memory.
void CloseStore(Store& store);

// Closes the data file (and so lets go of its lock) without saving the
// index: for a program that changed nothing.
void ShutStore(Store& store);

// Makes the data file durable and saves the index; the store stays open.
// After it a crash loses nothing: the card bytes reach the disk before the
// index that points at them replaces the old one.
void CommitStore(Store& store);

// A change that the disk had no room for.
struct UnkeptChange {
  // The file of the pair that could not take it: kDataFileName for the
  // card bytes, kIndexFileName for the index that points at them.
  const char* File = kDataFileName;
  int HostErrno = 0;  // ENOSPC, or EDQUOT when the user's quota is used up
};

// True for the host errors that mean there is no room left on the disk
// (or in the user's share of it).
bool IsDiskFull(int host_errno);

// Makes change (card operations on the open store) and commits it as
// CommitStore does, all or nothing where the disk is full: when there is
// no room for the card bytes, their flush or the new index file, the store
// is put back as it was before the change (the index in memory, cursor
// included; card bytes appended to the data file cut off again; bytes
// written into a hole stay there, since a hole's bytes are free and nothing
// reads them) and what could not be written is given. QDEX.IDX on disk is
// then the one from before the change. Every other failure stays fatal, as
// does a full disk when memory for the copy of the index could not be had.
std::optional<UnkeptChange> KeepChange(Store& store, const std::function<void()>& change);

// Lets go of the lock so that another program (a child) may work on the
// pair; the caller commits first. Remembers the pair as it stands.
void ReleaseStore(Store& store);

enum class RetakeResult {
  Busy,       // another program holds the data file: try again later
  Unchanged,  // the pair is as it was left
  Reloaded,   // it changed meanwhile: header and index were read afresh
};
// Takes the lock back after ReleaseStore. When the pair changed meanwhile
// (or a pack of the other program was cut short, which is then put right),
// the header image and the index are reloaded; the cursor is then unset.
RetakeResult RetakeStore(Store& store);

// Puts right a pack that was cut short beside the pair at data_path and
// index_path (links followed), as OpenStore would, with the data file
// locked for the while and let go again. False, with nothing touched, when
// another program holds the pair or the data file cannot be opened for
// writing.
bool RecoverPackOfPair(FileSystem& fs, const std::string& data_path, const std::string& index_path);

// Why a read-only open did not open the store.
enum class ReadOnlyRefusal {
  None,
  NoDataFile,      // not here nor on PATH
  PackPending,     // a pack's files lie beside the pair and could not be put right
  NoIndexFile,     // none next to the data file found
  NotRegularFile,  // a pipe, a device or a directory: opening it may wait forever
  CannotOpen,
  CannotRead,
  TooShort,       // less than a header
  IndexTooLarge,  // more entries than memory holds
};
struct ReadOnlyOpen {
  ReadOnlyRefusal Refusal = ReadOnlyRefusal::None;
  // The file it is about: for NoDataFile the name looked for; for
  // PackPending and NoIndexFile the data file where it was found; else the
  // file where it really stands (links followed).
  std::string Path;
  int HostErrno = 0;  // what the host said, for CannotOpen and CannotRead
};

// Opens the pair for reading only (qdex's script commands): nothing is
// created, written or locked, so that a reader never keeps another program
// from opening the pair and may read while one has it open (it then sees
// the cards as that program last committed them). The one exception: a
// pack that was cut short is put right first (RecoverPackOfPair) when no
// program holds the pair; a pair that another program holds while a pack's
// files lie beside it is not read. Both files are found as OpenStore finds
// them, but neither is created: a missing one refuses the open. The index
// is loaded and checked as every open does. Card writes, commits, packs and
// letting go for a child are refused; CloseStore only closes the data file.
ReadOnlyOpen OpenStoreReadOnly(Store& store, const std::string& data_name,
                               const std::string& index_name);

// The sentence that tells the user what the last open did about an
// interrupted pack; empty when there was none.
std::string PackRecoveryText(PackRecovery recovered);

// The message of the refusal when another program holds the data file.
std::string InUseMessage(const std::string& data_name, const std::string& holder);
inline constexpr int kInUseExitCode = 5;

bool StoreIsOpen(const Store& store);

// The index rebuilt balanced (BalanceIndex), as a pack leaves it: the
// entries, their key order and the cursor stay.
void BalanceStoreIndex(Store& store);
// While keep, the index stays shallow however the cards added are ordered
// (KeepBalanced), so that each card added costs a walk of the tree's depth
// only: qdmerge adds many cards, often in name order.
void KeepIndexBalanced(Store& store, bool keep);

// Reads the first 1024 bytes into block; a short file fills what it holds.
void ReadHeader(Store& store, HeaderBlock& block);
// Writes the block at offset 0 and makes it durable.
void WriteHeader(Store& store, const HeaderBlock& block);

// Reads up to 1024 bytes of the record at pos (fewer at the end of the file).
// The span stays valid until the next operation on the store.
std::span<const std::uint8_t> ReadRecordBytes(Store& store, std::int64_t pos);
// A failing write is fatal, reported at place.
void WriteRecordBytes(Store& store, std::int64_t pos, std::span<const std::uint8_t> bytes,
                      const char* place = "WriteCard");

// Forgets the cached file bytes, for when another program may have changed
// the file.
void DropReadCache(Store& store);

}  // namespace qdex
