// QDEX.DAT and the store built on it; its invariants stand by the type in
// data_file.h.
#include "store/data_file.h"

#include <algorithm>
#include <cerrno>
#include <utility>

#include "platform/file_identity.h"
#include "platform/pc_error.h"
#include "store/index_check.h"
#include "store/index_file.h"
#include "store/pack.h"
#include "store/store_internal.h"

namespace qdex {
namespace {

// Reading on from the cached stretch (a walk in file order) fetches a large
// block; a read elsewhere (a search, a jump) fetches one record's worth.
constexpr std::size_t kReadAheadSize = 64 * 1024;

void DropCache(Store& store) {
  StoreState& state = StateOf(store);
  state.Cache.clear();
  state.CacheStart = 0;
}

// Keeps the cached bytes equal to the file after a write at pos.
void PatchCache(Store& store, std::int64_t pos, std::span<const std::uint8_t> bytes) {
  StoreState& state = StateOf(store);
  if (state.Cache.empty()) return;
  std::int64_t cache_end = state.CacheStart + static_cast<std::int64_t>(state.Cache.size());
  std::int64_t write_end = pos + static_cast<std::int64_t>(bytes.size());
  if (write_end <= state.CacheStart || pos > cache_end) return;
  if (write_end > cache_end) {
    // The write runs past the cached stretch (for example an append right
    // after it): simplest to read again next time.
    DropCache(store);
    return;
  }
  std::int64_t from = std::max(pos, state.CacheStart);
  std::copy(bytes.begin() + (from - pos), bytes.end(),
            state.Cache.begin() + (from - state.CacheStart));
}

std::int64_t FileSize(FileHandle& file, const char* place) {
  int error = 0;
  std::int64_t size = file.Size(&error);
  if (size < 0) FailHostError(place, error, IoKind::Read);
  return size;
}

enum class LockOutcome { Held, Renamed, Busy };

// Locks the freshly opened data file at path. Renamed when the name no
// longer names the locked file (open it again).
LockOutcome LockData(FileSystem& fs, FileHandle& data, const std::string& path, const char* place) {
  if (int rc = data.Lock(); rc != 0) {
    if (rc == EWOULDBLOCK) return LockOutcome::Busy;
    // A file system without locks (some network and FUSE ones) cannot keep
    // a second program out; the pair is still usable there.
    if (rc != ENOLCK && rc != EOPNOTSUPP && rc != ENOSYS && rc != EINVAL) {
      FailHostError(place, rc, IoKind::Other, path);
    }
  }
  FileStamp held = data.Stamp();
  FileStamp named = fs.Stamp(path);
  bool same = !held.Known || !named.Known || held.SameFile(named);
  return same ? LockOutcome::Held : LockOutcome::Renamed;
}

[[noreturn]] void FailInUse(FileSystem& fs, const std::string& path, const char* place) {
  throw RuntimeError(kInUseExitCode, place, InUseMessage(kDataFileName, fs.LockHolder(path)));
}

// Opens and locks the data file at path. Null when it cannot be opened
// (the host errno in *error) or, with *busy set, when another program
// holds it.
std::unique_ptr<FileHandle> OpenLockedData(FileSystem& fs, const std::string& path, int* error,
                                           bool* busy, const char* place) {
  *busy = false;
  for (int attempt = 0;; ++attempt) {
    std::unique_ptr<FileHandle> data = fs.Open(path, OpenMode::ReadWrite, error);
    if (!data) return nullptr;
    LockOutcome outcome = LockData(fs, *data, path, place);
    if (outcome == LockOutcome::Held) return data;
    // Each new file under the name is another program's finished pack, and
    // packs take far longer than this loop.
    if (outcome == LockOutcome::Busy || attempt == 8) {
      *busy = true;
      return nullptr;
    }
  }
}

// A store opened read-only writes nothing: asking it to is a program fault.
void RefuseIfReadOnly(const Store& store, const char* place) {
  const StoreState& state = StateOf(store);
  if (state.ReadOnly) FailPcError(place, kErrAccessDenied, state.DataPath);
}

void ReadHeaderImage(Store& store, const char* place) {
  StoreState& state = StateOf(store);
  HeaderBlock block{};
  IoResult got = state.Data->ReadAt(0, block);
  if (got.Error != 0) FailHostError(place, got.Error, IoKind::Read, state.DataPath);
  if (got.Count < kHeaderSize) FailPcError(place, kErrDiskRead, state.DataPath);
  state.Header = DecodeHeader(block);
  state.DataSize = FileSize(*state.Data, place);
}

}  // namespace

void LoadAndCheck(Store& store, const std::string& index_path, const char* place) {
  StoreState& state = StateOf(store);
  NoteIndexChange(store);
  // The index is checked as it is loaded, against the data file's size as
  // it is now; the header is read after the load, as ever, and when its
  // size differs (or the check gave up) the tree is checked on its own.
  int error = 0;
  const std::int64_t size_now = state.Data->Size(&error);
  KeyOrderCheck along(size_now);
  if (size_now < 0) along.GiveUp();
  // A shortened index must never be saved over the full file.
  if (LoadIndex(state.Index, state.Files, index_path, &along) == kIndexOutOfMemory) {
    throw MemoryAbort();
  }
  ReadHeaderImage(store, place);
  state.DamagedEntries = !along.GaveUp() && along.DataSize() == state.DataSize
                             ? along.Damaged()
                             : CheckIndex(state.Index, state.DataSize);
}

std::unique_ptr<FileHandle> SwitchDataFile(Store& store, std::unique_ptr<FileHandle> locked,
                                           const std::string& data_path) {
  StoreState& state = StateOf(store);
  DropCache(store);
  std::unique_ptr<FileHandle> old_data = std::exchange(state.Data, std::move(locked));
  state.DataPath = data_path;
  state.Locked = true;
  return old_data;
}

Store::Store(FileSystem& files) : state_(std::make_unique<StoreState>(files)) {}
Store::~Store() = default;

FileSystem& Store::Files() const { return state_->Files; }
const DataFileHeader& Store::Header() const { return state_->Header; }
const NameIndex& Store::Index() const { return state_->Index; }
const std::string& Store::DataPath() const { return state_->DataPath; }
std::int64_t Store::DataSize() const { return state_->DataSize; }
std::int32_t Store::DamagedEntries() const { return state_->DamagedEntries; }
PackRecovery Store::Recovered() const { return state_->Recovered; }
bool Store::HoldsLock() const { return state_->Locked; }

std::string InUseMessage(const std::string& data_name, const std::string& holder) {
  std::string message = data_name + " is in use by another program.";
  if (!holder.empty()) message += " It is " + holder + ".";
  return message;
}

std::string PackRecoveryText(PackRecovery recovered) {
  switch (recovered) {
    case PackRecovery::None:
      break;
    case PackRecovery::Finished:
      return "An interrupted pack was finished.";
    case PackRecovery::Undone:
      return "An interrupted pack was undone; the cards are as they were before it.";
  }
  return {};
}

void CreateStore(Store& store, const std::string& data_name, const std::string& index_name) {
  StoreState& state = StateOf(store);
  DropCache(store);
  state.ReadOnly = false;
  int error = 0;
  state.Data = state.Files.Open(data_name, OpenMode::Create, &error);
  if (!state.Data) FailHostError("CreateStore", error, IoKind::Write, data_name);
  if (LockData(state.Files, *state.Data, data_name, "CreateStore") != LockOutcome::Held) {
    state.Data.reset();
    FailInUse(state.Files, data_name, "CreateStore");
  }
  state.Locked = true;
  state.DataPath = data_name;
  SetHeaderDefaults(state.Header);
  HeaderBlock block = EncodeHeader(state.Header);
  IoResult put = state.Data->WriteAt(0, block);
  if (put.Error != 0) FailHostError("CreateStore", put.Error, IoKind::Write, data_name);
  if (int rc = state.Data->Sync(); rc != 0)
    FailHostError("CreateStore", rc, IoKind::Write, data_name);
  LoadAndCheck(store, state.Files.RealPath(index_name), "CreateStore");
}

void OpenStore(Store& store, const std::string& data_name, const std::string& index_name) {
  StoreState& state = StateOf(store);
  DropCache(store);
  state.Recovered = PackRecovery::None;
  state.ReadOnly = false;
  std::string data_path = SearchFile(state.Files, data_name);
  if (data_path.empty()) data_path = data_name;
  // A link of the pair is followed once, here: from now on the store works
  // on the file it points to, so that saves and packs put their files
  // beside it and the link stays a link to the current pair.
  data_path = state.Files.RealPath(data_path);
  int error = 0;
  bool busy = false;
  state.Data = OpenLockedData(state.Files, data_path, &error, &busy, "OpenStore");
  if (busy) FailInUse(state.Files, data_path, "OpenStore");
  if (!state.Data) {
    if (error != ENOENT && state.Files.IsFile(data_name)) {
      // Creating the pair would truncate a data file that exists here.
      FailHostError("OpenStore", error, IoKind::Other, data_path);
    }
    CreateStore(store, data_name, index_name);
    return;
  }
  state.Locked = true;
  state.DataPath = data_path;
  std::string index_path = SearchFile(state.Files, index_name);
  if (index_path.empty()) index_path = index_name;
  index_path = state.Files.RealPath(index_path);
  state.Recovered = RecoverInterruptedPack(state.Files, data_path, index_path, state.Data);
  LoadAndCheck(store, index_path, "OpenStore");
}

bool RecoverPackOfPair(FileSystem& fs, const std::string& data_path,
                       const std::string& index_path) {
  int error = 0;
  bool busy = false;
  std::unique_ptr<FileHandle> data =
      OpenLockedData(fs, data_path, &error, &busy, "RecoverInterruptedPack");
  if (!data) return false;
  RecoverInterruptedPack(fs, data_path, index_path, data);
  // Closing lets go of the lock.
  if (int rc = data->Close(); rc != 0) {
    FailHostError("RecoverInterruptedPack", rc, IoKind::Other, data_path);
  }
  return true;
}

ReadOnlyOpen OpenStoreReadOnly(Store& store, const std::string& data_name,
                               const std::string& index_name) {
  StoreState& state = StateOf(store);
  DropCache(store);
  state.Recovered = PackRecovery::None;
  FileSystem& fs = state.Files;
  const std::string found = SearchFile(fs, data_name);
  if (found.empty() || !fs.IsFile(found)) return {ReadOnlyRefusal::NoDataFile, data_name};
  // The pack's files stand beside the files the links of the pair point to.
  const std::string data_path = fs.RealPath(found);
  const std::string index_found = SearchFile(fs, index_name);
  const std::string index_path = fs.RealPath(index_found.empty() ? index_name : index_found);
  // While a pack renames its files, or after one was cut short, the pair
  // on disk may not belong together. One cut short is put right here, as
  // an open puts it right, when no program holds the pair; one that another
  // program holds may be under way, and is left to it.
  if (PackTracesBeside(fs, data_path, index_path) &&
      (!RecoverPackOfPair(fs, data_path, index_path) ||
       PackTracesBeside(fs, data_path, index_path))) {
    return {ReadOnlyRefusal::PackPending, found};
  }
  // Loading a missing index would create it: refused instead.
  if (index_found.empty() || !fs.IsFile(index_found)) return {ReadOnlyRefusal::NoIndexFile, found};
  // Opening a pipe or a device may wait forever.
  for (const std::string& path : {data_path, index_path}) {
    FileIdentity identity;
    if (IdentifyFile(path, identity) && !identity.Regular) {
      return {ReadOnlyRefusal::NotRegularFile, path};
    }
  }
  int error = 0;
  std::unique_ptr<FileHandle> data = fs.Open(data_path, OpenMode::ReadOnly, &error);
  if (!data) return {ReadOnlyRefusal::CannotOpen, data_path, error};
  HeaderBlock block{};
  IoResult got = data->ReadAt(0, block);
  if (got.Error != 0) return {ReadOnlyRefusal::CannotRead, data_path, got.Error};
  if (got.Count < kHeaderSize) return {ReadOnlyRefusal::TooShort, data_path};
  if (data->Size(&error) < 0) return {ReadOnlyRefusal::CannotRead, data_path, error};
  state.Data = std::move(data);
  state.DataPath = data_path;
  state.Locked = false;
  state.ReadOnly = true;
  try {
    LoadAndCheck(store, index_path, "OpenStore");
  } catch (const MemoryAbort&) {
    state.Data.reset();
    FreeTree(state.Index);
    return {ReadOnlyRefusal::IndexTooLarge, index_path};
  }
  return {};
}

void CloseStore(Store& store) {
  StoreState& state = StateOf(store);
  DropCache(store);
  if (state.ReadOnly) {
    // Only read: nothing to save, and its close has nothing to lose.
    state.Data.reset();
    return;
  }
  if (state.Data) {
    int rc = state.Data->Close();
    state.Data.reset();
    state.Locked = false;
    if (rc != 0) FailHostError("CloseStore", rc, IoKind::Write, state.DataPath);
  }
  // A file that already holds what the save would write, flushed to disk
  // as every save and pack leaves it, is not written again.
  if (IndexFileIsCurrent(store)) return;
  SaveIndex(state.Index, state.Files, state.Index.FileName);
}

void NoteIndexFileCurrent(Store& store) {
  StoreState& state = StateOf(store);
  state.SavedIndexStamp = state.Files.Stamp(state.Index.FileName);
  state.SavedAtChange =
      state.SavedIndexStamp.Known ? state.IndexChanges : StoreState::kNoSavedIndex;
}

bool IndexFileIsCurrent(Store& store) {
  StoreState& state = StateOf(store);
  return state.SavedAtChange == state.IndexChanges && !state.Index.FileName.empty() &&
         state.Files.Stamp(state.Index.FileName) == state.SavedIndexStamp;
}

void CommitStore(Store& store) {
  StoreState& state = StateOf(store);
  DropCache(store);
  if (!state.Data) FailPcError("CommitStore", kErrFileNotOpen, state.DataPath);
  RefuseIfReadOnly(store, "CommitStore");
  // The new index is written first, under its temporary name, so that the
  // disk takes it while the data file is flushed; it takes the live name
  // only once the cards it points at are on the disk, as before.
  std::unique_ptr<FileHandle> index =
      WriteNewIndexFile(state.Index, state.Files, state.Index.FileName);
  if (int rc = state.Data->Sync(); rc != 0) {
    DropNewIndexFile(std::move(index), state.Files, state.Index.FileName);
    FailHostError("CommitStore", rc, IoKind::Write, state.DataPath);
  }
  PutNewIndexInPlace(std::move(index), state.Files, state.Index.FileName);
  SyncIndexDirectory(state.Files, state.Index.FileName);
  NoteIndexFileCurrent(store);
}

bool IsDiskFull(int host_errno) { return host_errno == ENOSPC || host_errno == EDQUOT; }

namespace {

// The store as it was before a change, for when the change cannot be kept.
struct StoreBefore {
  NameIndex Index;
  std::int64_t DataSize = 0;
};

UnkeptChange PutBack(Store& store, StoreBefore& before, const char* file, int host_errno) {
  StoreState& state = StateOf(store);
  DropCache(store);
  // Bytes the change appended are cut off; when even that fails they stay
  // past the end, where nothing refers to them and the next card written at
  // the end goes over them.
  int error = 0;
  if (state.Data->Size(&error) > before.DataSize) state.Data->Truncate(before.DataSize);
  state.DataSize = before.DataSize;
  state.Index = std::move(before.Index);
  NoteIndexChange(store);
  return {file, host_errno};
}

}  // namespace

std::optional<UnkeptChange> KeepChange(Store& store, const std::function<void()>& change) {
  StoreState& state = StateOf(store);
  if (!state.Data) FailPcError("CommitStore", kErrFileNotOpen, state.DataPath);
  RefuseIfReadOnly(store, "CommitStore");
  StoreBefore before;
  before.DataSize = state.DataSize;
  // Without the copy a full disk is fatal, as every other failure.
  const bool can_undo = CopyIndex(state.Index, before.Index);
  try {
    change();
  } catch (const RuntimeError& error) {
    if (!can_undo || !IsDiskFull(error.HostErrno)) throw;
    return PutBack(store, before, kDataFileName, error.HostErrno);
  }
  DropCache(store);
  if (int rc = state.Data->Sync(); rc != 0) {
    if (!can_undo || !IsDiskFull(rc)) {
      FailHostError("CommitStore", rc, IoKind::Write, state.DataPath);
    }
    return PutBack(store, before, kDataFileName, rc);
  }
  try {
    ReplaceIndexFile(state.Index, state.Files, state.Index.FileName);
  } catch (const RuntimeError& error) {
    if (!can_undo || !IsDiskFull(error.HostErrno)) throw;
    return PutBack(store, before, kIndexFileName, error.HostErrno);
  }
  // From here on the new index is in place: the change is kept.
  SyncIndexDirectory(state.Files, state.Index.FileName);
  return std::nullopt;
}

void ShutStore(Store& store) {
  StoreState& state = StateOf(store);
  DropCache(store);
  if (!state.Data) return;
  if (state.ReadOnly) {
    // Only read: its close has nothing to lose.
    state.Data.reset();
    return;
  }
  int rc = state.Data->Close();
  state.Data.reset();
  state.Locked = false;
  if (rc != 0) FailHostError("CloseStore", rc, IoKind::Other, state.DataPath);
}

void ReleaseStore(Store& store) {
  StoreState& state = StateOf(store);
  if (!state.Data) FailPcError("ReleaseStore", kErrFileNotOpen, state.DataPath);
  RefuseIfReadOnly(store, "ReleaseStore");
  DropCache(store);
  state.DataStamp = state.Files.Stamp(state.DataPath);
  state.IndexStamp = state.Files.Stamp(state.Index.FileName);
  if (state.Locked) {
    if (int rc = state.Data->Unlock(); rc != 0)
      FailHostError("ReleaseStore", rc, IoKind::Other, state.DataPath);
    state.Locked = false;
  }
}

RetakeResult RetakeStore(Store& store) {
  StoreState& state = StateOf(store);
  if (!state.Data) FailPcError("RetakeStore", kErrFileNotOpen, state.DataPath);
  RefuseIfReadOnly(store, "RetakeStore");
  DropCache(store);
  int error = 0;
  bool busy = false;
  std::unique_ptr<FileHandle> data =
      OpenLockedData(state.Files, state.DataPath, &error, &busy, "RetakeStore");
  if (busy) return RetakeResult::Busy;
  if (!data) FailHostError("RetakeStore", error, IoKind::Other, state.DataPath);
  PackRecovery recovered =
      RecoverInterruptedPack(state.Files, state.DataPath, state.Index.FileName, data);
  // The new handle holds the lock; the old one may be on a file that a pack
  // has replaced since.
  std::unique_ptr<FileHandle> old_data = SwitchDataFile(store, std::move(data), state.DataPath);

  bool changed =
      recovered != PackRecovery::None || state.Files.Stamp(state.DataPath) != state.DataStamp ||
      state.Files.Stamp(state.Index.FileName) != state.IndexStamp || !state.DataStamp.Known;
  if (changed) {
    const std::string index_path = state.Index.FileName;
    LoadAndCheck(store, index_path, "RetakeStore");
    state.Index.Current = kNoNode;
  }
  // Cards were written through the old handle: its failing close is a
  // failed write.
  if (int rc = old_data->Close(); rc != 0) {
    FailHostError("RetakeStore", rc, IoKind::Write, state.DataPath);
  }
  return changed ? RetakeResult::Reloaded : RetakeResult::Unchanged;
}

bool StoreIsOpen(const Store& store) { return StateOf(store).Data != nullptr; }

void BalanceStoreIndex(Store& store) {
  NoteIndexShapeChange(store);
  BalanceIndex(StateOf(store).Index);
}

void KeepIndexBalanced(Store& store, bool keep) {
  StoreState& state = StateOf(store);
  if (keep) {
    NoteIndexShapeChange(store);
    KeepBalanced(state.Index);
  } else {
    state.Index.Balanced = false;
  }
}

void ReadHeader(Store& store, HeaderBlock& block) {
  StoreState& state = StateOf(store);
  if (!state.Data) FailPcError("ReadHeader", kErrFileNotOpen, state.DataPath);
  HeaderBlock read{};
  IoResult got = state.Data->ReadAt(0, read);
  if (got.Error != 0) FailHostError("ReadHeader", got.Error, IoKind::Read, state.DataPath);
  std::copy_n(read.begin(), got.Count, block.begin());
}

void WriteHeader(Store& store, const HeaderBlock& block) {
  StoreState& state = StateOf(store);
  WriteRecordBytes(store, 0, block, "WriteHeader");
  if (int rc = state.Data->Sync(); rc != 0)
    FailHostError("WriteHeader", rc, IoKind::Write, state.DataPath);
}

void DropReadCache(Store& store) { DropCache(store); }

std::span<const std::uint8_t> ReadRecordBytes(Store& store, std::int64_t pos) {
  StoreState& state = StateOf(store);
  if (!state.Data) FailPcError("ReadCard", kErrFileNotOpen, state.DataPath);
  if (pos < 0) FailPcError("ReadCard", kErrDiskRead, state.DataPath);
  if (pos >= state.DataSize) return {};
  std::int64_t want_end = std::min<std::int64_t>(pos + kCardBufferSize, state.DataSize);
  std::int64_t cache_end = state.CacheStart + static_cast<std::int64_t>(state.Cache.size());
  if (state.Cache.empty() || pos < state.CacheStart || want_end > cache_end) {
    bool reading_on = !state.Cache.empty() && pos >= state.CacheStart &&
                      pos <= cache_end + static_cast<std::int64_t>(kCardBufferSize);
    state.Cache.resize(reading_on ? kReadAheadSize : kCardBufferSize);
    IoResult got = state.Data->ReadAt(pos, state.Cache);
    if (got.Error != 0) {
      DropCache(store);
      FailHostError("ReadCard", got.Error, IoKind::Read, state.DataPath);
    }
    state.Cache.resize(got.Count);
    state.CacheStart = pos;
    cache_end = pos + static_cast<std::int64_t>(got.Count);
    want_end = std::min(want_end, cache_end);
  }
  return std::span<const std::uint8_t>(state.Cache)
      .subspan(static_cast<std::size_t>(pos - state.CacheStart),
               static_cast<std::size_t>(want_end - pos));
}

void WriteRecordBytes(Store& store, std::int64_t pos, std::span<const std::uint8_t> bytes,
                      const char* place) {
  StoreState& state = StateOf(store);
  if (!state.Data) FailPcError(place, kErrFileNotOpen, state.DataPath);
  RefuseIfReadOnly(store, place);
  IoResult put = state.Data->WriteAt(pos, bytes);
  if (put.Error != 0) {
    DropCache(store);
    FailHostError(place, put.Error, IoKind::Write, state.DataPath);
  }
  PatchCache(store, pos, bytes);
  state.DataSize = std::max(state.DataSize, pos + static_cast<std::int64_t>(bytes.size()));
}

}  // namespace qdex
