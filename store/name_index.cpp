#include "store/name_index.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/pc_error.h"

namespace qdex {

NodeRef NodePool::Allocate() {
  if (in_use_ >= Limit) return kNoNode;
  NodeRef ref;
  if (!free_.empty()) {
    ref = free_.back();
    free_.pop_back();
  } else {
    if (used_in_last_ == kChunkSize) {
      try {
        if (chunks_.size() == chunks_.capacity()) chunks_.reserve(chunks_.size() * 2 + 16);
        chunks_.push_back(std::make_unique<IndexNode[]>(kChunkSize));
      } catch (const std::bad_alloc&) {
        return kNoNode;
      }
      used_in_last_ = 0;
    }
    ref = static_cast<NodeRef>(((chunks_.size() - 1) << kChunkBits) | used_in_last_);
    ++used_in_last_;
  }
  (*this)[ref] = IndexNode{};
  ++in_use_;
  return ref;
}

void NodePool::Release(NodeRef ref) {
  try {
    free_.push_back(ref);
  } catch (const std::bad_alloc&) {
    // The entry is simply not reused.
  }
  --in_use_;
}

void NodePool::Clear() {
  chunks_.clear();
  chunks_.shrink_to_fit();
  free_.clear();
  free_.shrink_to_fit();
  used_in_last_ = kChunkSize;
  in_use_ = 0;
}

bool NodePool::CopyFrom(const NodePool& other) {
  Clear();
  try {
    chunks_.reserve(other.chunks_.size());
    for (const std::unique_ptr<IndexNode[]>& chunk : other.chunks_) {
      chunks_.push_back(std::make_unique_for_overwrite<IndexNode[]>(kChunkSize));
      std::copy_n(chunk.get(), kChunkSize, chunks_.back().get());
    }
    free_ = other.free_;
  } catch (const std::bad_alloc&) {
    Clear();
    return false;
  }
  used_in_last_ = other.used_in_last_;
  in_use_ = other.in_use_;
  Limit = other.Limit;
  return true;
}

std::size_t NodePool::BytesReserved() const {
  return chunks_.size() * kChunkSize * sizeof(IndexNode) +
         chunks_.capacity() * sizeof(std::unique_ptr<IndexNode[]>) +
         free_.capacity() * sizeof(NodeRef);
}

int CompareKeys(std::string_view a, std::string_view b) {
  std::size_t n = a.size() < b.size() ? a.size() : b.size();
  int c = n == 0 ? 0 : std::memcmp(a.data(), b.data(), n);
  if (c != 0) return c < 0 ? -1 : 1;
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

bool IsHoleKey(std::string_view key) { return key == FreeSlotKey; }

void InsertNode(NameIndex& index, NodeRef entry) {
  if (entry == kNoNode) return;
  if (index.Root == kNoNode) {
    index.Root = entry;
    index[entry].Parent = kNoNode;
    index.Current = entry;
    return;
  }
  std::string_view key = index[entry].Key.View();
  NodeRef at = index.Root;
  for (;;) {
    IndexNode& node = index[at];
    bool lower = CompareKeys(key, node.Key.View()) < 0;
    NodeRef& link = lower ? node.Left : node.Right;
    if (link == kNoNode) {
      link = entry;
      break;
    }
    at = link;
  }
  index[entry].Parent = at;
  index.Current = entry;
}

int AddKey(NameIndex& index, std::string_view key, std::int32_t pos, std::int16_t len) {
  NodeRef entry = index.Nodes.Allocate();
  if (entry == kNoNode) throw MemoryAbort();
  IndexNode& node = index[entry];
  node.Key.Assign(key.substr(0, 20), '\0');
  node.Pos = pos;
  node.Len = len;
  InsertNode(index, entry);
  if (!IsHoleKey(index[entry].Key.View())) ++index.Count;
  return kIndexOk;
}

int NextKey(NameIndex& index) {
  NodeRef at = index.Current;
  if (at == kNoNode) return kIndexAtLast;
  if (index[at].Right != kNoNode) {
    at = index[at].Right;
    while (index[at].Left != kNoNode) at = index[at].Left;
    index.Current = at;
    return kIndexOk;
  }
  for (;;) {
    NodeRef parent = index[at].Parent;
    if (parent == kNoNode) return kIndexAtLast;
    if (index[parent].Right != at) {
      index.Current = parent;
      return kIndexOk;
    }
    at = parent;
  }
}

int PrevKey(NameIndex& index) {
  NodeRef at = index.Current;
  if (at == kNoNode) return kIndexAtFirst;
  if (index[at].Left != kNoNode) {
    at = index[at].Left;
    while (index[at].Right != kNoNode) at = index[at].Right;
    index.Current = at;
    return kIndexOk;
  }
  for (;;) {
    NodeRef parent = index[at].Parent;
    if (parent == kNoNode) return kIndexAtFirst;
    if (index[parent].Left != at) {
      index.Current = parent;
      return kIndexOk;
    }
    at = parent;
  }
}

int FirstKey(NameIndex& index) {
  NodeRef at = index.Root;
  if (at == kNoNode) return kIndexAtFirst;
  while (index[at].Left != kNoNode) at = index[at].Left;
  index.Current = at;
  return kIndexAtFirst;
}

int LastKey(NameIndex& index) {
  NodeRef at = index.Root;
  if (at == kNoNode) return kIndexAtLast;
  while (index[at].Right != kNoNode) at = index[at].Right;
  index.Current = at;
  return kIndexAtLast;
}

namespace {

bool KeyMatches(const NameIndex& index, NodeRef at, std::string_view search) {
  return index[at].Key.View().substr(0, search.size()) == search;
}

}  // namespace

int FindKey(NameIndex& index, std::string_view search) {
  search = search.substr(0, 20);
  NodeRef at = index.Root;
  while (at != kNoNode) {
    int c = CompareKeys(search, index[at].Key.View().substr(0, search.size()));
    if (c == 0) break;
    at = c < 0 ? index[at].Left : index[at].Right;
  }
  if (at == kNoNode) return kIndexNotFound;
  index.Current = at;
  for (;;) {
    NodeRef before = index.Current;
    if (PrevKey(index) == kIndexAtFirst) break;
    if (!KeyMatches(index, index.Current, search)) {
      index.Current = before;  // one step forward again
      break;
    }
  }
  return kIndexOk;
}

int DeleteCurrent(NameIndex& index) {
  NodeRef d = index.Current;
  if (d == kNoNode) return kIndexOk;  // no entry under the cursor
  NodeRef predecessor = kNoNode;
  if (PrevKey(index) == kIndexOk) predecessor = index.Current;
  index.Current = d;

  if (d == index.Root) {
    index.Root = index[d].Right;
    if (index.Root != kNoNode) index[index.Root].Parent = kNoNode;
    index[d].Right = kNoNode;
  } else {
    IndexNode& parent = index[index[d].Parent];
    if (parent.Left == d) {
      parent.Left = kNoNode;
    } else {
      parent.Right = kNoNode;
    }
  }
  NodeRef left = index[d].Left;
  NodeRef right = index[d].Right;
  bool hole = IsHoleKey(index[d].Key.View());
  index.Nodes.Release(d);
  InsertNode(index, left);
  InsertNode(index, right);
  index.Current = predecessor;
  if (!hole) --index.Count;
  return kIndexOk;
}

int ReplaceKey(NameIndex& index, std::string_view key, std::int32_t pos, std::int16_t len) {
  DeleteCurrent(index);
  return AddKey(index, key, pos, len);
}

namespace {

// A link of the tree: the root link (owner kNoNode) or one child link.
struct Link {
  NodeRef Owner;
  bool Right;
};

NodeRef& LinkSlot(NameIndex& index, Link link) {
  if (link.Owner == kNoNode) return index.Root;
  return link.Right ? index[link.Owner].Right : index[link.Owner].Left;
}

int Spine(const NameIndex& index, NodeRef at, bool right) {
  int steps = 0;
  for (;;) {
    NodeRef next = right ? index[at].Right : index[at].Left;
    if (next == kNoNode) return steps;
    at = next;
    ++steps;
  }
}

// Rotates at the link: the child on the heavy side takes n's place.
void Rotate(NameIndex& index, Link link, bool to_left) {
  NodeRef& slot = LinkSlot(index, link);
  NodeRef n = slot;
  NodeRef parent = index[n].Parent;
  NodeRef r;
  if (to_left) {
    r = index[n].Right;
    index[n].Right = index[r].Left;
    if (index[r].Left != kNoNode) index[index[r].Left].Parent = n;
    index[r].Left = n;
  } else {
    r = index[n].Left;
    index[n].Left = index[r].Right;
    if (index[r].Right != kNoNode) index[index[r].Right].Parent = n;
    index[r].Right = n;
  }
  index[n].Parent = r;
  index[r].Parent = parent;
  slot = r;
}

}  // namespace

void BalanceIndex(NameIndex& index) {
  std::vector<Link> pending;
  pending.push_back({kNoNode, false});
  while (!pending.empty()) {
    Link link = pending.back();
    pending.pop_back();
    NodeRef n = LinkSlot(index, link);
    if (n == kNoNode) continue;
    int diff = Spine(index, n, false) - Spine(index, n, true);
    int rotations = (diff < 0 ? -diff : diff) / 2;
    if (diff < -1 || diff > 1) {
      for (int i = 0; i < rotations; ++i) Rotate(index, link, diff < 0);
    }
    NodeRef m = LinkSlot(index, link);
    // Left link first, then right, as a depth-first pass would take them.
    pending.push_back({m, true});
    pending.push_back({m, false});
  }
}

std::int32_t EntryCount(const NameIndex& index) { return index.Count; }

void FreeTree(NameIndex& index) {
  index.Nodes.Clear();
  index.Root = kNoNode;
  index.Current = kNoNode;
}

bool CopyIndex(const NameIndex& from, NameIndex& to) {
  FreeTree(to);
  if (!to.Nodes.CopyFrom(from.Nodes)) return false;
  to.Root = from.Root;
  to.Current = from.Current;
  to.Count = from.Count;
  to.FileName = from.FileName;
  return true;
}

std::size_t TreeSize(const NameIndex& index) { return index.Nodes.InUse(); }

std::vector<NodeRef> PreOrder(const NameIndex& index) {
  std::vector<NodeRef> order;
  order.reserve(index.Nodes.InUse());
  std::vector<NodeRef> stack;
  if (index.Root != kNoNode) stack.push_back(index.Root);
  while (!stack.empty()) {
    NodeRef at = stack.back();
    stack.pop_back();
    order.push_back(at);
    if (index[at].Right != kNoNode) stack.push_back(index[at].Right);
    if (index[at].Left != kNoNode) stack.push_back(index[at].Left);
  }
  return order;
}

}  // namespace qdex
