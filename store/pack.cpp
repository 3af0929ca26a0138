// Packing the store.
//
// Invariants, step by step:
//  1. Until the data file is renamed, QDEX.DAT and QDEX.IDX are the live
//     pair, untouched.
//  2. From the rename on, QDEX.DBU and QDEX.IBU hold the whole store as it
//     was when the pack began: the index was saved to QDEX.IBU (atomically)
//     before the data file got its backup name.
//  3. The new QDEX.DAT is flushed to disk before the new QDEX.IDX that points
//     into it is written; until then QDEX.IDX is empty or missing, never an
//     index that refers to bytes not yet written.
#include "store/pack.h"

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "platform/pc_error.h"
#include "store/card_ops.h"
#include "store/index_file.h"

namespace qdex {
namespace {

constexpr const char* kPlace = "PackStore";

// The new data file, written in large blocks.
class PackedFileWriter {
 public:
  PackedFileWriter(FileHandle& file, std::int64_t end) : file_(file), end_(end) {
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
    if (put.Error != 0) FailHostError(kPlace, put.Error, IoKind::Write);
    end_ += static_cast<std::int64_t>(buffer_.size());
    buffer_.clear();
  }

 private:
  static constexpr std::size_t kBlock = 64 * 1024;
  FileHandle& file_;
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

void Tell(const PackProgress& progress, std::string_view text) {
  if (progress.Message) progress.Message(text);
}

}  // namespace

void PackStore(Store& store, const PackProgress& progress) {
  // Without an entry there is no card to start from: the pair stays as it is.
  if (store.Index.Root == kNoNode) return;
  FileSystem& fs = store.Files;

  HeaderBlock saved_header{};
  ReadHeader(store, saved_header);

  if (fs.IsFile(kDataBackupName)) {
    if (int rc = fs.Remove(kDataBackupName); rc != 0) FailHostError(kPlace, rc, IoKind::Other);
  }
  if (progress.Begin) progress.Begin();
  std::int32_t counter = 1;

  DropReadCache(store);
  if (int rc = store.Data->Close(); rc != 0) FailHostError(kPlace, rc, IoKind::Write);
  store.Data.reset();
  Tell(progress, "Creating backup ...");

  SaveIndex(store.Index, fs, kIndexBackupName);
  if (int rc = fs.Rename(store.DataPath, kDataBackupName); rc != 0) {
    FailHostError(kPlace, rc, IoKind::Other);
  }
  DiscardIndex(store.Index, fs);

  CreateStore(store, kDataFileName, kIndexFileName);
  WriteHeader(store, saved_header);
  CloseStore(store);

  OpenStore(store, kDataBackupName, kIndexBackupName);
  int error = 0;
  std::unique_ptr<FileHandle> packed = fs.Open(kDataFileName, OpenMode::ReadWrite, &error);
  if (!packed) FailHostError(kPlace, error, IoKind::Other);
  NameIndex new_index;
  LoadIndex(new_index, fs, kIndexFileName);

  CardRecord card;
  FirstCard(store, card);
  Tell(progress, "Writing new file ... ");
  const std::int32_t stop_mark = store.Index.CurrentEntry().Pos;

  int size_error = 0;
  std::int64_t end = packed->Size(&size_error);
  if (end < 0) FailHostError(kPlace, size_error, IoKind::Read);
  PackedFileWriter writer(*packed, end);
  NodeRef last = kNoNode;
  do {
    if (progress.Count) progress.Count(counter);
    PackedCard bytes = EncodeCard(card);
    std::int64_t pos = writer.End();
    if (pos > std::numeric_limits<std::int32_t>::max() - bytes.Length) {
      FailPcError(kPlace, kErrDiskWrite);
    }
    AddInKeyOrder(new_index, last, MakeNameKey(card), static_cast<std::int32_t>(pos),
                  static_cast<std::int16_t>(bytes.Length));
    writer.Append(bytes.Record());
    NextCard(store, card);
    ++counter;
  } while (store.Index.CurrentEntry().Pos != stop_mark);
  writer.Flush();
  if (int rc = packed->Sync(); rc != 0) FailHostError(kPlace, rc, IoKind::Write);

  Tell(progress, "Rebuilding index ...                     ");
  BalanceIndex(new_index);
  CloseIndex(new_index, fs);
  if (int rc = packed->Close(); rc != 0) FailHostError(kPlace, rc, IoKind::Write);
  packed.reset();

  CloseStore(store);
  OpenStore(store, kDataFileName, kIndexFileName);

  if (progress.End) progress.End();
}

}  // namespace qdex
