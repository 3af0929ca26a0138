// Packing the store.
//
// Invariants, step by step:
//  0. The pack works where the files of the pair really stand: when
//     QDEX.DAT or QDEX.IDX is a symbolic link, beside the file it points
//     to (each on its own; they may stand in different directories), so
//     that the links stay links and point at the new pair. Each backup
//     stands beside the file it backs up.
//  1. Until the commit point, the live pair (QDEX.DAT, QDEX.IDX) and the
//     backup pair are untouched: the backups, the new data file and the
//     new index are written under temporary names beside them and flushed
//     to disk, names included. The data file's backup is the file itself
//     under a second name where the file system allows it, else a copy; the
//     pack never writes to the old data file. So is the index's, when the
//     index file holds exactly the index as it stands in memory (saved and
//     not changed since); else it is written from memory.
//  2. The commit point is one rename: the new index gets its second
//     temporary name, QDEX.IDX.pack, and its directory is flushed. From then
//     on the pack counts as done; until then it counts as never begun.
//  3. After the commit point the temporary files are renamed over the live
//     and backup names, the new index last, with the directory flushed
//     before it, so that the new index never stands beside the old data
//     file. Whoever opens the store next finds QDEX.IDX.pack as long as
//     renames are left and makes them (RecoverInterruptedPack); without it,
//     leftover temporary files are removed.
//  4. The new data file is locked before it takes the live name, so that
//     the live name never names a file that another program could take.
//  5. The files made keep the permission bits of the files they stand for:
//     QDEX.DAT's for the new data file and its backup, QDEX.IDX's for the
//     new index and the backup index.
//  6. Every live entry of the index is visited once, in key order, however
//     the entries' positions fall: the walk ends when it comes back to the
//     entry it started from. An entry that is not damaged is copied as
//     always; a damaged one only when its record is whole and no other
//     damaged entry's copy came from the same bytes. Each one left out is
//     counted and reported.
#include "store/pack.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/pc_error.h"
#include "store/card_ops.h"
#include "store/card_walk.h"
#include "store/index_check.h"
#include "store/index_file.h"
#include "store/store_internal.h"

namespace qdex {
namespace {

constexpr const char* kPlace = "PackStore";

// The names a pack works with: the files of the pair where they really
// stand (a link's target), and beside each of them its backup and the
// temporary names of both. The data file and the index may stand in
// different directories.
struct PackNames {
  std::string DataDir, IndexDir;
  std::string Data, Index, DataBackup, IndexBackup;
  std::string NewData, NewIndex, NewDataBackup, NewIndexBackup;
  std::string IndexPart;  // the new index while it is written
};

std::string Beside(const std::string& dir, const std::string& name) {
  return dir == "." ? name : dir + "/" + name;
}

// data_path and index_path are the paths the store opened (with any link
// at their end already followed); an index without a path of its own is
// the one beside the data file.
PackNames NamesOf(const std::string& data_path, const std::string& index_path) {
  PackNames n;
  n.DataDir = DirectoryOf(data_path);
  n.Data = data_path;
  n.Index = index_path.empty() ? Beside(n.DataDir, kIndexFileName) : index_path;
  n.IndexDir = DirectoryOf(n.Index);
  n.DataBackup = Beside(n.DataDir, kDataBackupName);
  n.IndexBackup = Beside(n.IndexDir, kIndexBackupName);
  n.NewData = n.Data + kPackSuffix;
  n.NewIndex = n.Index + kPackSuffix;
  n.NewDataBackup = n.DataBackup + kPackSuffix;
  n.NewIndexBackup = n.IndexBackup + kPackSuffix;
  n.IndexPart = n.Index + ".part";
  return n;
}

void RemoveIfThere(FileSystem& fs, const std::string& path) {
  if (!fs.IsFile(path)) return;
  if (int rc = fs.Remove(path); rc != 0 && rc != ENOENT)
    FailHostError(kPlace, rc, IoKind::Other, path);
}

void SyncDir(FileSystem& fs, const std::string& dir) {
  if (int rc = fs.SyncDirectory(dir); rc != 0) FailHostError(kPlace, rc, IoKind::Write, dir);
}

// Both directories of the pair (one when they are the same).
void SyncDirs(FileSystem& fs, const PackNames& names) {
  SyncDir(fs, names.DataDir);
  if (names.IndexDir != names.DataDir) SyncDir(fs, names.IndexDir);
}

void RenameOver(FileSystem& fs, const std::string& from, const std::string& to) {
  if (int rc = fs.Rename(from, to); rc != 0) FailHostError(kPlace, rc, IoKind::Other, from);
}

// The renames after the commit point; those already made are passed over.
void FinishPack(FileSystem& fs, const PackNames& names) {
  const std::pair<const std::string*, const std::string*> renames[] = {
      {&names.NewDataBackup, &names.DataBackup},
      {&names.NewIndexBackup, &names.IndexBackup},
      {&names.NewData, &names.Data},
  };
  for (const auto& [from, to] : renames) {
    if (fs.IsFile(*from)) RenameOver(fs, *from, *to);
  }
  SyncDirs(fs, names);
  RenameOver(fs, names.NewIndex, names.Index);
  SyncDir(fs, names.IndexDir);
}

// A new file at path, empty, with the given permission bits: never made
// through a link planted under the name, the mode set on the file itself.
std::unique_ptr<FileHandle> CreateFresh(FileSystem& fs, const std::string& path, int mode) {
  int error = 0;
  std::unique_ptr<FileHandle> file = CreateFreshFile(fs, path, &error);
  if (!file) FailHostError(kPlace, error, IoKind::Write, path);
  if (int rc = file->SetMode(mode >= 0 ? mode : NewFileMode()); rc != 0) {
    FailHostError(kPlace, rc, IoKind::Other, path);
  }
  return file;
}

// Copies and writes go in blocks of this size.
constexpr std::size_t kCopyBlock = std::size_t{1} << 20;

// The data file byte for byte, holes included, flushed to disk: written
// from the file's pages where it can be mapped, else read block by block.
void CopyDataFile(Store& store, const std::string& to, int mode) {
  StoreState& state = StateOf(store);
  std::unique_ptr<FileHandle> copy = CreateFresh(state.Files, to, mode);
  int error = 0;
  std::int64_t size = state.Data->Size(&error);
  if (size < 0) FailHostError(kPlace, error, IoKind::Read, state.DataPath);
  FileMapping mapped;
  const bool is_mapped = size > 0 && state.Data->MapForReading(size, mapped) == 0;
  std::vector<std::uint8_t> block(is_mapped ? 0 : kCopyBlock);
  for (std::int64_t pos = 0; pos < size;) {
    std::size_t want = static_cast<std::size_t>(
        std::min<std::int64_t>(size - pos, static_cast<std::int64_t>(kCopyBlock)));
    std::span<const std::uint8_t> bytes;
    if (is_mapped) {
      bytes = mapped.Bytes().subspan(static_cast<std::size_t>(pos), want);
    } else {
      IoResult got = state.Data->ReadAt(pos, std::span<std::uint8_t>(block.data(), want));
      if (got.Error != 0) FailHostError(kPlace, got.Error, IoKind::Read, state.DataPath);
      if (got.Count == 0) break;
      bytes = std::span<const std::uint8_t>(block.data(), got.Count);
    }
    IoResult put = copy->WriteAt(pos, bytes);
    if (put.Error != 0) FailHostError(kPlace, put.Error, IoKind::Write, to);
    // Pages that another program cut off the file are no copy of it.
    if (!mapped.Intact()) FailPcError(kPlace, kErrDiskRead, state.DataPath);
    pos += static_cast<std::int64_t>(bytes.size());
  }
  if (int rc = copy->Sync(); rc != 0) FailHostError(kPlace, rc, IoKind::Write, to);
  if (int rc = copy->Close(); rc != 0) FailHostError(kPlace, rc, IoKind::Write, to);
}

// The backup of the data file, flushed to disk: the file itself under a
// second name where the file system allows it (the pack writes nothing to
// the old file, and its bytes need flushing only where a change is not yet
// on the disk), else a copy.
void BackUpDataFile(Store& store, const PackNames& names, int mode) {
  StoreState& state = StateOf(store);
  FileSystem& fs = state.Files;
  if (fs.Link(names.Data, names.NewDataBackup) == 0) {
    // The name must still lead to the file the store holds locked.
    const FileStamp held = state.Data->Stamp();
    const FileStamp named = fs.Stamp(names.NewDataBackup);
    if (!held.Known || !named.Known || held.SameFile(named)) {
      if (int rc = state.Data->Sync(); rc != 0) {
        FailHostError(kPlace, rc, IoKind::Write, names.Data);
      }
      return;
    }
    RemoveIfThere(fs, names.NewDataBackup);
  }
  CopyDataFile(store, names.NewDataBackup, mode);
}

// The backup of the index, written but not yet flushed; none (nullptr)
// when it is the index file itself under a second name. That needs the
// file to hold exactly what writing the index would (the index saved and
// not changed since, as after the commit that ends a merge), flushed to
// disk as every save leaves it; then the pack writes nothing to it, since
// every save replaces the file with a new one.
std::unique_ptr<FileHandle> BackUpIndexFile(Store& store, const PackNames& names, int mode) {
  StoreState& state = StateOf(store);
  FileSystem& fs = state.Files;
  if (IndexFileIsCurrent(store) && names.Index == state.Index.FileName &&
      fs.FileMode(names.Index) == mode && fs.Link(names.Index, names.NewIndexBackup) == 0) {
    // The name must lead to the file that was saved.
    if (fs.Stamp(names.NewIndexBackup).SameFile(state.SavedIndexStamp)) return nullptr;
    RemoveIfThere(fs, names.NewIndexBackup);
  }
  return WriteUnflushedIndexFile(state.Index, fs, names.NewIndexBackup, mode, kPlace);
}

// Whether loading the index file written from index builds the same tree
// again, so that saving what was loaded writes the same bytes. Loading
// inserts the entries in turn, which puts an equal key to the right: the
// tree comes back exactly when no entry has an equal key in its left
// subtree, that is when no entry with a left subtree shares its key with
// the entry before it in key order (the last of that subtree). Moves the
// cursor.
bool ReloadsAsItStands(NameIndex& index) {
  if (index.Root == kNoNode) return true;
  FirstKey(index);
  NodeRef before = index.Current;
  while (NextKey(index) == kIndexOk) {
    const IndexNode& entry = index.CurrentEntry();
    if (entry.Left != kNoNode && entry.Key.View() == index[before].Key.View()) return false;
    before = index.Current;
  }
  return true;
}

// The new data file at path, written in large blocks.
class PackedFileWriter {
 public:
  PackedFileWriter(FileHandle& file, const std::string& path, std::int64_t end)
      : file_(file), path_(path), end_(end) {
    buffer_.reserve(kBlock);
  }

  std::int64_t End() const { return end_ + static_cast<std::int64_t>(buffer_.size()); }

  void Append(std::span<const std::uint8_t> bytes) {
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
    if (buffer_.size() >= kBlock) Flush();
  }

  void Flush() {
    if (buffer_.empty()) return;
    IoResult put = file_.WriteAt(end_, buffer_);
    if (put.Error != 0) FailHostError(kPlace, put.Error, IoKind::Write, path_);
    // The disk takes each block while the next is made, so that the flush
    // at the end has little left to wait for.
    file_.StartWriteback(end_, static_cast<std::int64_t>(buffer_.size()));
    end_ += static_cast<std::int64_t>(buffer_.size());
    buffer_.clear();
  }

 private:
  static constexpr std::size_t kBlock = kCopyBlock;
  FileHandle& file_;
  const std::string& path_;
  std::int64_t end_;
  std::vector<std::uint8_t> buffer_;
};

// Adds an entry to the new index. The cards come in key order, so each key
// is usually not lower than any key already in the tree: inserting from the
// root would then walk right at every entry down to the last one, where the
// entry goes as its right child. Going there directly builds the same tree
// without walking a chain that grows with every card.
void AddInKeyOrder(NameIndex& index, NodeRef& last, std::string_view key, std::int32_t pos,
                   std::int16_t len) {
  if (last != kNoNode && CompareKeys(key, index[last].Key.View()) >= 0) {
    NodeRef entry = index.Nodes.Allocate();
    if (entry == kNoNode) throw MemoryAbort();
    IndexNode& node = index[entry];
    node.Key.Assign(key.substr(0, kNameKeyCapacity), '\0');
    node.Pos = pos;
    node.Len = len;
    node.Parent = last;
    index[last].Right = entry;
    index.Current = entry;
    if (!IsHoleKey(node.Key.View())) ++index.Count;
    last = entry;
    return;
  }
  AddKey(index, key, pos, len);
  LastKey(index);
  last = index.Current;
}

// The name key of a whole record (WholeRecordLength), from its first two
// fields.
void KeyOfWholeRecord(std::span<const std::uint8_t> record, std::string& key) {
  const char* data = reinterpret_cast<const char*>(record.data());
  const char* end = data + record.size();
  const char* last_name = data + 3;
  const auto* last_end = static_cast<const char*>(
      std::memchr(last_name, kFieldSeparator, static_cast<std::size_t>(end - last_name)));
  const char* first_name = last_end + 1;
  const auto* first_end = static_cast<const char*>(
      std::memchr(first_name, kFieldSeparator, static_cast<std::size_t>(end - first_name)));
  MakeNameKeyInto(std::string_view(last_name, static_cast<std::size_t>(last_end - last_name)),
                  std::string_view(first_name, static_cast<std::size_t>(first_end - first_name)),
                  key);
}

void Tell(const PackProgress& progress, std::string_view text) {
  if (progress.Message) progress.Message(text);
}

// Whether the card of the entry under the backup store's cursor goes into
// the new file. Damaged entries whose record is whole are copied once per
// record.
class DamageFilter {
 public:
  bool Copies(Store& store) {
    StoreState& state = StateOf(store);
    const IndexNode& entry = state.Index.CurrentEntry();
    // A hole here is the blank card of a store that holds only holes.
    if (!entry.Damaged || IsHoleKey(entry.Key.View())) return true;
    bool copy = InCardSpace(entry.Pos, 0, state.DataSize) &&
                RecordIsWhole(ReadRecordBytes(store, entry.Pos)) &&
                copied_.insert(entry.Pos).second;
    if (!copy) ++left_out_;
    return copy;
  }
  std::int32_t LeftOut() const { return left_out_; }

 private:
  std::unordered_set<std::int32_t> copied_;
  std::int32_t left_out_ = 0;
};

}  // namespace

PackRecovery RecoverInterruptedPack(FileSystem& fs, const std::string& data_path,
                                    const std::string& index_path,
                                    std::unique_ptr<FileHandle>& data) {
  const PackNames names = NamesOf(data_path, index_path);
  // Only files the pack made itself finish it: a link planted under one of
  // its names is never renamed in as the live pair.
  if (fs.IsPlainFile(names.NewIndex)) {
    if (fs.IsPlainFile(names.NewData)) {
      // The new data file takes the live name locked, as the pack would
      // have done.
      int error = 0;
      std::unique_ptr<FileHandle> fresh = fs.Open(names.NewData, OpenMode::ReadWrite, &error);
      if (!fresh) FailHostError(kPlace, error, IoKind::Other, names.NewData);
      if (int rc = fresh->Lock(); rc != 0) FailHostError(kPlace, rc, IoKind::Other, names.NewData);
      FinishPack(fs, names);
      std::unique_ptr<FileHandle> old_data = std::exchange(data, std::move(fresh));
      if (int rc = old_data->Close(); rc != 0) {
        FailHostError(kPlace, rc, IoKind::Other, names.DataBackup);
      }
    } else {
      FinishPack(fs, names);
    }
    return PackRecovery::Finished;
  }
  bool undone = false;
  for (const std::string* temp :
       {&names.NewData, &names.NewDataBackup, &names.NewIndexBackup, &names.IndexPart}) {
    if (!fs.IsFile(*temp)) continue;
    RemoveIfThere(fs, *temp);
    undone = true;
  }
  if (!undone) return PackRecovery::None;
  SyncDirs(fs, names);
  return PackRecovery::Undone;
}

bool PackTracesBeside(FileSystem& fs, const std::string& data_path, const std::string& index_path) {
  const PackNames names = NamesOf(data_path, index_path);
  for (const std::string* temp : {&names.NewIndex, &names.NewData, &names.NewDataBackup,
                                  &names.NewIndexBackup, &names.IndexPart}) {
    if (fs.IsFile(*temp)) return true;
  }
  return false;
}

void PackStore(Store& store, const PackProgress& progress) {
  StoreState& state = StateOf(store);
  // Without an entry there is no card to start from: the pair stays as it is.
  if (state.Index.Root == kNoNode) return;
  if (!state.Data) FailPcError(kPlace, kErrFileNotOpen, state.DataPath);
  if (state.ReadOnly) FailPcError(kPlace, kErrAccessDenied, state.DataPath);
  FileSystem& fs = state.Files;
  const PackNames names = NamesOf(state.DataPath, state.Index.FileName);
  const int data_mode = fs.FileMode(state.DataPath);
  int index_mode = fs.FileMode(state.Index.FileName);
  if (index_mode < 0) index_mode = data_mode;

  HeaderBlock saved_header{};
  ReadHeader(store, saved_header);
  if (progress.Begin) progress.Begin();
  std::int32_t counter = 1;
  Tell(progress, "Creating backup ...");

  for (const std::string* temp : {&names.NewData, &names.NewIndex, &names.NewDataBackup,
                                  &names.NewIndexBackup, &names.IndexPart}) {
    RemoveIfThere(fs, *temp);
  }
  DropReadCache(store);
  BackUpDataFile(store, names, data_mode);
  // The three new files are flushed together once all are written, so that
  // the disk takes each while the next is made.
  std::unique_ptr<FileHandle> index_backup = BackUpIndexFile(store, names, index_mode);

  std::unique_ptr<FileHandle> packed = CreateFresh(fs, names.NewData, data_mode);
  if (int rc = packed->Lock(); rc != 0) FailHostError(kPlace, rc, IoKind::Other, names.NewData);
  if (IoResult put = packed->WriteAt(0, saved_header); put.Error != 0) {
    FailHostError(kPlace, put.Error, IoKind::Write, names.NewData);
  }
  NameIndex new_index;
  new_index.FileName = names.Index;
  // As many entries as the old index has, at most: taken at once, as a
  // loaded index takes them.
  new_index.Nodes.Reserve(TreeSize(state.Index));

  // The cards are read where the walk maps them. A store of holes only has
  // no card to walk: its blank card is the one written.
  CardRecord card;
  CardWalk walk(store);
  const bool walks = WalkToFirstCard(walk);
  if (!walks) FirstCard(store, card);
  Tell(progress, "Writing new file ... ");
  // The stop mark is the entry itself: another entry may share its position.
  const NodeRef stop_mark = state.Index.Current;
  DamageFilter filter;
  // However a hostile index is shaped, no entry is visited twice.
  std::size_t visits_left = TreeSize(state.Index);

  PackedFileWriter writer(*packed, names.NewData, static_cast<std::int64_t>(kHeaderSize));
  NodeRef last = kNoNode;
  std::string key;
  key.reserve(kNameKeyCapacity);
  // Where a card encoded anew goes: made once, not cleared at every card.
  PackedCard encoded;
  do {
    if (filter.Copies(store)) {
      if (progress.Count) progress.Count(counter);
      // A whole record is the encoding of the card it holds: it is copied
      // as it stands. Any other is decoded and encoded anew.
      std::span<const std::uint8_t> record;
      if (walks) record = WalkCardBytes(walk);
      if (const std::size_t length = WholeRecordLength(record); length != 0) {
        record = record.first(length);
        KeyOfWholeRecord(record, key);
      } else {
        if (walks) ReadWalkCard(walk, card);
        encoded = EncodeCard(card);
        record = encoded.Record();
        key = MakeNameKey(card);
      }
      std::int64_t pos = writer.End();
      if (pos >
          std::numeric_limits<std::int32_t>::max() - static_cast<std::int64_t>(record.size())) {
        FailPcError(kPlace, kErrDiskWrite, names.NewData);
      }
      AddInKeyOrder(new_index, last, key, static_cast<std::int32_t>(pos),
                    static_cast<std::int16_t>(record.size()));
      // The bytes count as read once the walk has gone on (or the check
      // after the last card): a file cut shorter meanwhile fails there.
      writer.Append(record);
      ++counter;
    }
    // After the last card the walk goes round to the first, as NextCard
    // does, and ends there.
    if (!walks) {
      NextCard(store, card);
    } else if (!WalkToNextCard(walk)) {
      WalkToFirstCard(walk);
    }
  } while (state.Index.Current != stop_mark && --visits_left > 0);
  writer.Flush();

  Tell(progress, "Rebuilding index ...                     ");
  BalanceIndex(new_index);
  std::unique_ptr<FileHandle> index_part =
      WriteUnflushedIndexFile(new_index, fs, names.IndexPart, index_mode, kPlace);
  const bool reloads_as_written = ReloadsAsItStands(new_index);
  FreeTree(new_index);
  if (index_backup) FlushIndexFile(std::move(index_backup), fs, names.NewIndexBackup, kPlace);
  if (int rc = packed->Sync(); rc != 0) FailHostError(kPlace, rc, IoKind::Write, names.NewData);
  FlushIndexFile(std::move(index_part), fs, names.IndexPart, kPlace);
  SyncDirs(fs, names);
  RenameOver(fs, names.IndexPart, names.NewIndex);
  SyncDir(fs, names.IndexDir);
  FinishPack(fs, names);

  // The store goes on with the new pair, loaded as an open loads it. The
  // old data file's lock goes with its handle; cards were written through
  // it, so its failing close is a failed write.
  std::unique_ptr<FileHandle> old_data = SwitchDataFile(store, std::move(packed), names.Data);
  LoadAndCheck(store, names.Index, kPlace);
  if (reloads_as_written) NoteIndexFileCurrent(store);
  if (int rc = old_data->Close(); rc != 0) {
    FailHostError(kPlace, rc, IoKind::Write, names.DataBackup);
  }

  if (progress.End) progress.End();
  if (filter.LeftOut() > 0 && progress.LeftOut) progress.LeftOut(filter.LeftOut());
}

}  // namespace qdex
