// QDEX.IDX reading and writing.
//
// Invariants:
//  1. The file on disk is always a whole saved index: SaveIndex writes a
//     temporary file beside it, flushes it and renames it over the old one,
//     so a crash or a full disk leaves either the old file or the new one.
//  2. LoadIndex builds exactly the tree that inserting the records one by one
//     from the root would build. While the records follow one another as a
//     pre-order does, it links each one from a stack of the entries that may
//     still get a right child (PreOrderLinker). From the first record that
//     does not on, it starts each insertion from the deepest entry on the
//     path to the last inserted entry whose key range admits the new key
//     (Loader); for a pre-order file that is at most one step away, so a
//     saved index of any shape loads in linear time either way.
#include "store/index_file.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <vector>

#include "platform/pc_error.h"
#include "store/byte_order.h"
#include "store/index_check.h"
#include "store/key_order.h"

namespace qdex {
namespace {

constexpr std::size_t kRecordsPerChunk = 1680;  // about 64 KB per transfer

// The hole key's order, to count the cards among the entries without
// comparing texts.
KeyOrder HoleOrder() {
  EntryKey hole;
  hole.Assign(FreeSlotKey, '\0');
  return OrderOf(hole);
}

std::uint64_t LoadWord(const std::uint8_t* bytes) {
  std::uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

void StoreWord(unsigned char* bytes, std::uint64_t word) { std::memcpy(bytes, &word, sizeof word); }

// The entry's layout, which PutEntry writes as five words.
static_assert(offsetof(IndexNode, Pos) == 0 && offsetof(IndexNode, Left) == 4 &&
                  offsetof(IndexNode, Right) == 8 && offsetof(IndexNode, Parent) == 12 &&
                  offsetof(IndexNode, Len) == 16 && offsetof(IndexNode, Key) == 18 &&
                  offsetof(IndexNode, Damaged) == 39 && sizeof(IndexNode) == 40,
              "an entry is Pos, three links, Len, the key and the mark, without gaps");
static_assert(sizeof(EntryKey) == 21 && offsetof(EntryKey, Chars) == 1,
              "a key is its length byte, then its characters");

// Sets every field of node from a record, as DecodeIndexRecord does, and
// gives its key's order. The fields are written straight into the entry,
// on a little-endian host as five words made of the record's bytes: a copy
// made first and then moved, or a store per field, costs more than the
// decoding.
[[gnu::always_inline]] inline KeyOrder PutEntry(IndexNode& node, const std::uint8_t* record) {
  const std::size_t length = record[0] > EntryKey::Capacity ? EntryKey::Capacity : record[0];
  if constexpr (std::endian::native == std::endian::little) {
    // Pos, then the links (none), then Len, the length byte and the key's
    // characters from record byte 1 on, then the mark (clear).
    auto* const at = reinterpret_cast<unsigned char*>(&node);
    StoreWord(at, GetLe32(&record[21]) | 0xFFFFFFFF00000000u);
    StoreWord(at + 8, ~std::uint64_t{0});
    StoreWord(at + 16,
              GetLe16(&record[25]) | (std::uint64_t{length} << 16) | (LoadWord(&record[1]) << 24));
    StoreWord(at + 24, LoadWord(&record[6]));
    StoreWord(at + 32, LoadWord(&record[14]) & 0x00FFFFFFFFFFFFFFu);
  } else {
    node.Pos = static_cast<std::int32_t>(GetLe32(&record[21]));
    node.Left = kNoNode;
    node.Right = kNoNode;
    node.Parent = kNoNode;
    node.Len = static_cast<std::int16_t>(GetLe16(&record[25]));
    node.Key.Length = static_cast<std::uint8_t>(length);
    std::memcpy(node.Key.Chars.data(), &record[1], EntryKey::Capacity);
    node.Damaged = false;
  }
  return OrderOfBytes(&record[1], length);
}

// One entry of the path from the root to the last inserted entry, with the
// key range that reaches it: keys from Low (inclusive) to High (exclusive),
// each an entry whose key bounds the range, or kNoNode for no bound.
struct PathStep {
  NodeRef Node;
  NodeRef Low;
  NodeRef High;
};

class Loader {
 public:
  explicit Loader(NameIndex& index) : index_(index) {}

  // Takes up the loading after entries linked by another way: the path is
  // the one from the root down to last, the entry linked last.
  void ResumeAfter(NodeRef last) {
    path_.clear();
    for (NodeRef at = last; at != kNoNode; at = index_[at].Parent) {
      path_.push_back({at, kNoNode, kNoNode});
    }
    std::reverse(path_.begin(), path_.end());
    for (std::size_t i = 1; i < path_.size(); ++i) {
      const PathStep& above = path_[i - 1];
      PathStep& step = path_[i];
      if (index_[above.Node].Left == step.Node) {
        step.Low = above.Low;
        step.High = above.Node;
      } else {
        step.Low = above.Node;
        step.High = above.High;
      }
    }
    last_ = OrderOf(index_[last].Key);
  }

  void Insert(NodeRef entry, const KeyOrder& key) {
    if (index_.Root == kNoNode) {
      InsertNode(index_, entry);
      path_.push_back({entry, kNoNode, kNoNode});
      last_ = key;
      return;
    }
    // The last entry inserted is the path's leaf and lies in the range of
    // every step. A key below it is below every upper bound on the path,
    // so only lower bounds can turn it away; a key at or above it only
    // upper bounds. Steps bounded by the entry that turned it away already
    // turn it away again without a comparison.
    const bool below_last = key < last_;
    NodeRef turned_away_by = kNoNode;
    while (path_.size() > 1) {
      const PathStep& step = path_.back();
      const NodeRef bound = below_last ? step.Low : step.High;
      if (bound == kNoNode) break;
      if (bound != turned_away_by) {
        const KeyOrder bound_key = OrderOf(index_[bound].Key);
        if (below_last ? key >= bound_key : key < bound_key) break;
        turned_away_by = bound;
      }
      path_.pop_back();
    }
    // The side of the first entry to go down from may be known already:
    // the last entry itself, or the entry that turned the key away.
    NodeRef known = turned_away_by == kNoNode ? path_.back().Node : turned_away_by;
    PathStep at = path_.back();
    for (;;) {
      IndexNode& node = index_[at.Node];
      const bool lower = at.Node == known ? below_last : key < OrderOf(node.Key);
      known = kNoNode;
      NodeRef next = lower ? node.Left : node.Right;
      PathStep step = lower ? PathStep{next, at.Low, at.Node} : PathStep{next, at.Node, at.High};
      if (next == kNoNode) {
        (lower ? node.Left : node.Right) = entry;
        index_[entry].Parent = at.Node;
        index_.Current = entry;
        step.Node = entry;
        path_.push_back(step);
        last_ = key;
        return;
      }
      path_.push_back(step);
      at = step;
    }
  }

 private:
  NameIndex& index_;
  std::vector<PathStep> path_;
  KeyOrder last_{};
};

// The fast way to link the entries of a file in pre-order (as every saved
// file is): the tree that inserting them one by one builds, without a
// descent from the root per entry. The stack holds the entries that may
// still get a right child, each with its key's order: the last entry linked
// on top, and their keys fall from the bottom up. An entry goes left of the
// top when its key is below the top's; otherwise it goes right of the
// highest of the entries popped from the top whose keys are not above its
// own. That is where insertion from the root puts it as long as its key is
// not below the key of the last entry given a right child (the entries to
// the right of that one lie above it): the first key that is below it ends
// the fast way, and Add refuses it without linking it.
//
// Entries leave the stack in key order, each with its whole left subtree
// loaded before it: they are handed to the check in that order, so that
// the check needs no walk of its own.
class PreOrderLinker {
 public:
  PreOrderLinker(NameIndex& index, KeyOrderCheck* check) : index_(index), check_(check) {}

  // Links entry, whose fields node holds (no links yet), and puts the
  // cursor on it; false, with nothing changed, when its key is below the
  // lower bound.
  bool Add(NodeRef entry, IndexNode& node, const KeyOrder& key) {
    if (stack_.empty()) {
      index_.Root = entry;
    } else if (key < stack_.back().Key) {
      if (key < low_) return false;
      stack_.back().Node->Left = entry;
      node.Parent = stack_.back().Ref;
    } else {
      // The bottom of the stack is the last entry on the root's right spine,
      // which every key not below the root reaches.
      Waiting parent;
      do {
        parent = stack_.back();
        stack_.pop_back();
        Leaves(parent);
      } while (!stack_.empty() && !(key < stack_.back().Key));
      parent.Node->Right = entry;
      node.Parent = parent.Ref;
      low_ = parent.Key;
    }
    index_.Current = entry;
    stack_.push_back({&node, entry, key});
    return true;
  }

  // Every entry was added: the ones still waiting leave in key order.
  void Finish() {
    while (!stack_.empty()) {
      Leaves(stack_.back());
      stack_.pop_back();
    }
  }

 private:
  struct Waiting {
    IndexNode* Node;
    NodeRef Ref;
    KeyOrder Key;
  };

  void Leaves(const Waiting& entry) {
    if (check_ != nullptr) check_->Visit(index_, entry.Ref, *entry.Node);
  }

  NameIndex& index_;
  KeyOrderCheck* check_;
  std::vector<Waiting> stack_;
  // No key is below the empty key's order, all zeros.
  KeyOrder low_{};
};

// Every entry in pre-order from the file's first byte on; 0 or the host
// errno of the write that failed.
int WriteRecords(const NameIndex& index, FileHandle& file) {
  std::vector<std::uint8_t> chunk;
  chunk.reserve(kRecordsPerChunk * kIndexRecordSize);
  std::int64_t pos = 0;
  auto flush = [&] {
    IoResult put = file.WriteAt(pos, chunk);
    // Each piece is handed to the disk at once: a large index is on its way
    // there before the flush.
    if (put.Error == 0) file.StartWriteback(pos, static_cast<std::int64_t>(chunk.size()));
    pos += static_cast<std::int64_t>(chunk.size());
    chunk.clear();
    return put.Error;
  };
  for (NodeRef at : PreOrder(index)) {
    std::size_t offset = chunk.size();
    chunk.resize(offset + kIndexRecordSize);
    EncodeIndexRecord(index[at],
                      std::span<std::uint8_t, kIndexRecordSize>(&chunk[offset], kIndexRecordSize));
    if (chunk.size() == chunk.capacity()) {
      if (int rc = flush(); rc != 0) return rc;
    }
  }
  return chunk.empty() ? 0 : flush();
}

}  // namespace

void EncodeIndexRecord(const IndexNode& node, std::span<std::uint8_t, kIndexRecordSize> out) {
  std::fill(out.begin(), out.end(), 0);
  out[0] = static_cast<std::uint8_t>(node.Key.View().size());
  for (std::size_t i = 0; i < 20; ++i) out[1 + i] = static_cast<std::uint8_t>(node.Key.Chars[i]);
  PutLe32(&out[21], static_cast<std::uint32_t>(node.Pos));
  PutLe16(&out[25], static_cast<std::uint16_t>(node.Len));
  // The three link words (27, 31, 35) mean nothing on disk and stay zero.
}

IndexNode DecodeIndexRecord(std::span<const std::uint8_t, kIndexRecordSize> in) {
  IndexNode node;
  PutEntry(node, in.data());
  return node;
}

int LoadIndex(NameIndex& index, FileSystem& fs, const std::string& file_name,
              KeyOrderCheck* check) {
  FreeTree(index);
  index.Count = 0;
  index.FileName = file_name;

  int error = 0;
  auto file = fs.Open(file_name, OpenMode::ReadOnly, &error);
  if (!file) {
    // Only a missing file is made anew; one that exists but cannot be read
    // must not be replaced by an empty index.
    if (error != ENOENT) FailHostError("LoadIndex", error, IoKind::Read, file_name);
    // Never over a file that appeared meanwhile, never through a link.
    auto created = fs.Open(file_name, OpenMode::CreateNew, &error);
    if (!created) FailHostError("LoadIndex", error, IoKind::Write, file_name);
    if (int rc = created->SetMode(NewFileMode()); rc != 0) {
      FailHostError("LoadIndex", rc, IoKind::Write, file_name);
    }
    if (int rc = created->Close(); rc != 0)
      FailHostError("LoadIndex", rc, IoKind::Write, file_name);
    return kIndexCreated;
  }

  // Reads stop at the size the file had when it was opened.
  std::int64_t size = file->Size(&error);
  if (size < 0) FailHostError("LoadIndex", error, IoKind::Read, file_name);
  // A big index's entries are taken in one block.
  index.Nodes.Reserve(static_cast<std::size_t>(size) / kIndexRecordSize);
  // The fast way while the records follow one another as a pre-order
  // does; from the first that does not on, the loader takes over, and the
  // check is left to CheckIndex.
  PreOrderLinker linker(index, check);
  bool linking_pre_order = true;
  NodeRef last = kNoNode;
  Loader loader(index);
  const KeyOrder hole = HoleOrder();
  // No larger than the file: a small index costs a small buffer.
  std::vector<std::uint8_t> chunk(static_cast<std::size_t>(std::min<std::int64_t>(
      static_cast<std::int64_t>(kRecordsPerChunk * kIndexRecordSize), size)));
  std::int64_t pos = 0;
  for (;;) {
    std::size_t want = static_cast<std::size_t>(
        std::min<std::int64_t>(static_cast<std::int64_t>(chunk.size()), size - pos));
    IoResult got = file->ReadAt(pos, std::span<std::uint8_t>(chunk).first(want));
    if (got.Error != 0) FailHostError("LoadIndex", got.Error, IoKind::Read, file_name);
    std::size_t whole = got.Count / kIndexRecordSize;
    for (std::size_t r = 0; r < whole; ++r) {
      NodeRef entry = index.Nodes.AllocateToOverwrite();
      if (entry == kNoNode) {
        if (check != nullptr) check->GiveUp();
        file->Close();
        return kIndexOutOfMemory;
      }
      IndexNode& node = index[entry];
      const KeyOrder key = PutEntry(node, &chunk[r * kIndexRecordSize]);
      if (linking_pre_order && !linker.Add(entry, node, key)) {
        linking_pre_order = false;
        if (check != nullptr) check->GiveUp();
        loader.ResumeAfter(last);
      }
      if (!linking_pre_order) loader.Insert(entry, key);
      last = entry;
      if (!(key == hole)) ++index.Count;
    }
    if (got.Count % kIndexRecordSize != 0) {
      // A partial record at the end of the file: reading it fails.
      FailPcError("LoadIndex", kErrDiskRead, file_name);
    }
    pos += static_cast<std::int64_t>(got.Count);
    if (got.Count < chunk.size() || pos >= size) break;
  }
  if (linking_pre_order) linker.Finish();
  if (int rc = file->Close(); rc != 0) FailHostError("LoadIndex", rc, IoKind::Other, file_name);
  return kIndexOk;
}

std::unique_ptr<FileHandle> WriteUnflushedIndexFile(const NameIndex& index, FileSystem& fs,
                                                    const std::string& path, int mode,
                                                    const char* place) {
  int error = 0;
  // Made fresh: a link planted under the name is never followed.
  auto file = CreateFreshFile(fs, path, &error);
  if (!file) FailHostError(place, error, IoKind::Write, path);

  auto fail = [&](int host_errno) {
    file->Close();
    fs.Remove(path);
    FailHostError(place, host_errno, IoKind::Write, path);
  };
  // The entries are nobody else's business before they are written either:
  // the mode is set on the file itself, before the first byte.
  if (int rc = file->SetMode(mode >= 0 ? mode : NewFileMode()); rc != 0) fail(rc);

  if (int rc = WriteRecords(index, *file); rc != 0) fail(rc);
  return file;
}

void FlushIndexFile(std::unique_ptr<FileHandle> file, FileSystem& fs, const std::string& path,
                    const char* place) {
  if (int rc = file->Sync(); rc != 0) {
    file->Close();
    fs.Remove(path);
    FailHostError(place, rc, IoKind::Write, path);
  }
  if (int rc = file->Close(); rc != 0) {
    fs.Remove(path);
    FailHostError(place, rc, IoKind::Write, path);
  }
}

void WriteIndexFile(const NameIndex& index, FileSystem& fs, const std::string& path, int mode,
                    const char* place) {
  FlushIndexFile(WriteUnflushedIndexFile(index, fs, path, mode, place), fs, path, place);
}

namespace {

std::string NewIndexName(const std::string& file_name) { return file_name + ".new"; }

// The new index, flushed, takes the live name.
void RenameNewIndex(FileSystem& fs, const std::string& file_name) {
  const std::string temp_name = NewIndexName(file_name);
  if (int rc = fs.Rename(temp_name, file_name); rc != 0) {
    fs.Remove(temp_name);
    FailHostError("SaveIndex", rc, IoKind::Other, file_name);
  }
}

}  // namespace

void ReplaceIndexFile(const NameIndex& index, FileSystem& fs, const std::string& file_name) {
  WriteIndexFile(index, fs, NewIndexName(file_name), fs.FileMode(file_name), "SaveIndex");
  RenameNewIndex(fs, file_name);
}

std::unique_ptr<FileHandle> WriteNewIndexFile(const NameIndex& index, FileSystem& fs,
                                              const std::string& file_name) {
  return WriteUnflushedIndexFile(index, fs, NewIndexName(file_name), fs.FileMode(file_name),
                                 "SaveIndex");
}

void PutNewIndexInPlace(std::unique_ptr<FileHandle> file, FileSystem& fs,
                        const std::string& file_name) {
  FlushIndexFile(std::move(file), fs, NewIndexName(file_name), "SaveIndex");
  RenameNewIndex(fs, file_name);
}

void DropNewIndexFile(std::unique_ptr<FileHandle> file, FileSystem& fs,
                      const std::string& file_name) {
  file->Close();
  fs.Remove(NewIndexName(file_name));
}

void SyncIndexDirectory(FileSystem& fs, const std::string& file_name) {
  if (int rc = fs.SyncDirectory(DirectoryOf(file_name)); rc != 0) {
    FailHostError("SaveIndex", rc, IoKind::Write, DirectoryOf(file_name));
  }
}

void SaveIndex(const NameIndex& index, FileSystem& fs, const std::string& file_name) {
  ReplaceIndexFile(index, fs, file_name);
  SyncIndexDirectory(fs, file_name);
}

void CloseIndex(NameIndex& index, FileSystem& fs) {
  if (!index.FileName.empty()) SaveIndex(index, fs, index.FileName);
  FreeTree(index);
}

void DiscardIndex(NameIndex& index, FileSystem& fs) {
  if (!index.FileName.empty()) {
    if (int rc = fs.Remove(index.FileName); rc != 0) {
      FailHostError("DiscardIndex", rc, IoKind::Other, index.FileName);
    }
  }
  FreeTree(index);
}

}  // namespace qdex
