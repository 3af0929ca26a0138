// The name index: an unbalanced binary search tree of entries ordered by
// name key, with the cursor through which all card navigation works.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/large_memory.h"
#include "store/fixed_text.h"

namespace qdex {

// Entries are referred to by number; kNoNode is the empty link.
using NodeRef = std::uint32_t;
inline constexpr NodeRef kNoNode = std::numeric_limits<NodeRef>::max();

// One entry, 40 bytes in memory (the file record is 39 bytes).
struct IndexNode {
  std::int32_t Pos = 0;
  NodeRef Left = kNoNode;
  NodeRef Right = kNoNode;
  NodeRef Parent = kNoNode;
  std::int16_t Len = 0;
  FixedText<20> Key;
  // Set by CheckIndex when the record cannot be where the entry says (in
  // the header, past the end of the data file, over another entry's bytes).
  // Nothing is ever written through a damaged entry. Not part of the file.
  bool Damaged = false;
};
static_assert(sizeof(IndexNode) == 40, "an entry takes 40 bytes in memory");
static_assert(std::is_trivially_destructible_v<IndexNode>, "a block of entries is let go whole");

// Status codes of the index operations.
inline constexpr int kIndexOk = 0;
inline constexpr int kIndexAtFirst = 1;
inline constexpr int kIndexAtLast = 2;
inline constexpr int kIndexOutOfMemory = -2;
inline constexpr int kIndexCreated = -3;
inline constexpr int kIndexNotFound = -5;

// The hole key: a space, two asterisks, FREE, two asterisks.
inline constexpr std::string_view FreeSlotKey = " **FREE**";

// Storage for entries: fixed-size chunks, so that entries never move and
// memory grows by a chunk at a time; released entries are reused.
class NodePool {
 public:
  static constexpr std::size_t kChunkBits = 10;
  static constexpr std::size_t kChunkSize = std::size_t{1} << kChunkBits;

  IndexNode& operator[](NodeRef ref) { return chunks_[ref >> kChunkBits][ref & (kChunkSize - 1)]; }
  const IndexNode& operator[](NodeRef ref) const {
    return chunks_[ref >> kChunkBits][ref & (kChunkSize - 1)];
  }
  // A fresh entry, or kNoNode when no more memory can be had (or the
  // limit is reached). The next entry of the last chunk is handed out here;
  // everything else (reuse, a new chunk, the limit) in TakeEntry.
  NodeRef Allocate() {
    if (used_in_last_ < kChunkSize && free_.empty() && in_use_ < Limit) {
      ++in_use_;
      return static_cast<NodeRef>(((chunks_.size() - 1) << kChunkBits) | used_in_last_++);
    }
    return TakeEntry(true);
  }
  // As Allocate, for a caller that sets every field of the entry at once
  // (loading an index): a chunk of the reserved block is handed out as the
  // system zeroed it, instead of being made fresh first, so that its pages
  // are written once.
  NodeRef AllocateToOverwrite() {
    if (used_in_last_ < kChunkSize && free_.empty() && in_use_ < Limit) {
      ++in_use_;
      return static_cast<NodeRef>(((chunks_.size() - 1) << kChunkBits) | used_in_last_++);
    }
    return TakeEntry(false);
  }
  // Room for about entries more, taken at once in large pages where the
  // system has them (loading a big index); a small number, or memory that
  // cannot be had, changes nothing. Entries are numbered as without it.
  void Reserve(std::size_t entries);
  void Release(NodeRef ref);
  void Clear();
  // Becomes an exact copy of other, every entry under the same number;
  // false (and left empty) when the memory cannot be had.
  bool CopyFrom(const NodePool& other);
  std::size_t InUse() const { return in_use_; }
  std::size_t BytesReserved() const;
  // Entries that may be in use at once; tests lower it to run out of memory.
  std::size_t Limit = std::numeric_limits<std::size_t>::max();

 private:
  // Reuses a released entry, or starts a new chunk; a chunk of the
  // reserved block is made fresh first when construct is set.
  NodeRef TakeEntry(bool construct);

  // Each chunk is kChunkSize entries, made when it is first used, in
  // memory owned by owned_ (one chunk each) or by blocks_ (many).
  std::vector<IndexNode*> chunks_;
  std::vector<std::unique_ptr<IndexNode[]>> owned_;
  std::vector<LargeMemory> blocks_;
  // Reserved chunks not in use yet, the next one first.
  std::vector<IndexNode*> spare_;
  std::size_t used_in_last_ = kChunkSize;
  std::vector<NodeRef> free_;
  std::size_t in_use_ = 0;
};

struct NameIndex {
  NodeRef Root = kNoNode;
  NodeRef Current = kNoNode;
  std::int32_t Count = 0;
  std::string FileName;
  NodePool Nodes;
  // Set by KeepBalanced: entries added and deleted keep the tree shallow.
  bool Balanced = false;

  IndexNode& operator[](NodeRef ref) { return Nodes[ref]; }
  const IndexNode& operator[](NodeRef ref) const { return Nodes[ref]; }
  IndexNode& CurrentEntry() { return Nodes[Current]; }
  const IndexNode& CurrentEntry() const { return Nodes[Current]; }
};

// Byte-wise comparison of key texts (bytes unsigned); a prefix is lower.
int CompareKeys(std::string_view a, std::string_view b);
bool IsHoleKey(std::string_view key);

// Attaches entry (and any subtree below it) where its key belongs; the
// cursor ends on it. kNoNode does nothing.
void InsertNode(NameIndex& index, NodeRef entry);

// Adds an entry; the cursor ends on it. Equal keys go after existing ones.
// Returns kIndexOk; throws MemoryAbort when no entry can be allocated.
int AddKey(NameIndex& index, std::string_view key, std::int32_t pos, std::int16_t len);
int DeleteCurrent(NameIndex& index);
int ReplaceKey(NameIndex& index, std::string_view key, std::int32_t pos, std::int16_t len);
// Cursor to the first entry in key order whose key begins with search
// (cut to 20 characters); kIndexNotFound leaves the cursor where it was.
int FindKey(NameIndex& index, std::string_view search);
// Navigation on an empty tree, or with the cursor unset, changes nothing and
// reports the end it would have met.
int NextKey(NameIndex& index);
int PrevKey(NameIndex& index);
int FirstKey(NameIndex& index);
int LastKey(NameIndex& index);
// Rebalances the tree by rotations: at each link, top down, as many
// single rotations towards the shorter side as half the difference of the
// two spines' lengths. Key order, entries and cursor stay.
void BalanceIndexByRotations(NameIndex& index);
// BalanceIndexByRotations, built directly when the tree is one chain of
// right children (as adding keys in key order makes it); the same tree.
void BalanceIndex(NameIndex& index);
// From now on (until Balanced is cleared) the tree stays shallow, whatever
// the order of the keys added: an AddKey that lands too deep rebuilds the
// subtree that grew lopsided, and DeleteCurrent puts the entry's successor
// in its place instead of inserting its subtrees anew. A tree that is too
// deep already is rebuilt at once. A rebuild only relinks entries: the key
// order of the entries (equal keys included), the entries themselves and
// the cursor stay, and no entry ever has an equal key in its left subtree,
// so that saving and loading the index gives back the same order. Equal
// keys are the exception to the depth: they hang one below the other.
void KeepBalanced(NameIndex& index);
std::int32_t EntryCount(const NameIndex& index);
// Releases every entry and empties the tree.
void FreeTree(NameIndex& index);
// Makes to the same tree as from, cursor and entry numbers included; false
// (to left empty) when the memory cannot be had.
bool CopyIndex(const NameIndex& from, NameIndex& to);
// Entries in the tree, holes included.
std::size_t TreeSize(const NameIndex& index);

// Entries in pre-order (a node, its left subtree, its right subtree).
std::vector<NodeRef> PreOrder(const NameIndex& index);

}  // namespace qdex
