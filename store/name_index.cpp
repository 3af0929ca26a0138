#include "store/name_index.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include "platform/pc_error.h"
#include "store/key_order.h"

namespace qdex {

NodeRef NodePool::TakeEntry(bool construct) {
  if (in_use_ >= Limit) return kNoNode;
  NodeRef ref;
  if (!free_.empty()) {
    ref = free_.back();
    free_.pop_back();
    (*this)[ref] = IndexNode{};
  } else {
    if (used_in_last_ == kChunkSize) {
      try {
        if (chunks_.size() == chunks_.capacity()) chunks_.reserve(chunks_.size() * 2 + 16);
        if (!spare_.empty()) {
          chunks_.push_back(spare_.back());
          spare_.pop_back();
          if (construct) std::uninitialized_value_construct_n(chunks_.back(), kChunkSize);
        } else {
          if (owned_.size() == owned_.capacity()) owned_.reserve(owned_.size() * 2 + 16);
          owned_.push_back(std::make_unique<IndexNode[]>(kChunkSize));
          chunks_.push_back(owned_.back().get());
        }
      } catch (const std::bad_alloc&) {
        return kNoNode;
      }
      used_in_last_ = 0;
    }
    // A chunk's entries are made fresh with it.
    ref = static_cast<NodeRef>(((chunks_.size() - 1) << kChunkBits) | used_in_last_);
    ++used_in_last_;
  }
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

void NodePool::Reserve(std::size_t entries) {
  const std::size_t chunks = (entries + kChunkSize - 1) / kChunkSize;
  const std::size_t bytes = chunks * kChunkSize * sizeof(IndexNode);
  // Below a large page the chunks made one by one cost as little.
  if (bytes < (std::size_t{2} << 20) || !spare_.empty()) return;
  try {
    LargeMemory block;
    std::vector<IndexNode*> spare;
    spare.reserve(chunks);
    if (!block.Allocate(bytes)) return;
    auto* first = static_cast<IndexNode*>(block.Data());
    // Taken from the back: the first chunk last.
    for (std::size_t c = chunks; c > 0; --c) spare.push_back(first + (c - 1) * kChunkSize);
    chunks_.reserve(chunks_.size() + chunks);
    blocks_.push_back(std::move(block));
    spare_ = std::move(spare);
  } catch (const std::bad_alloc&) {
    // Chunks are then made one by one.
  }
}

void NodePool::Clear() {
  chunks_.clear();
  chunks_.shrink_to_fit();
  owned_.clear();
  owned_.shrink_to_fit();
  spare_.clear();
  spare_.shrink_to_fit();
  blocks_.clear();
  blocks_.shrink_to_fit();
  free_.clear();
  free_.shrink_to_fit();
  used_in_last_ = kChunkSize;
  in_use_ = 0;
}

bool NodePool::CopyFrom(const NodePool& other) {
  Clear();
  try {
    chunks_.reserve(other.chunks_.size());
    owned_.reserve(other.chunks_.size());
    for (const IndexNode* chunk : other.chunks_) {
      owned_.push_back(std::make_unique_for_overwrite<IndexNode[]>(kChunkSize));
      chunks_.push_back(owned_.back().get());
      std::copy_n(chunk, kChunkSize, chunks_.back());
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
  // The chunk lists hold a pointer an entry.
  constexpr std::size_t kPointerSize = sizeof(void*);
  return (chunks_.size() + spare_.size()) * kChunkSize * sizeof(IndexNode) +
         (chunks_.capacity() + spare_.capacity()) * kPointerSize +
         owned_.capacity() * sizeof(std::unique_ptr<IndexNode[]>) +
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

namespace {

// The balanced tree: no entry lies deeper than log base 3/2 of the number
// of entries, which holds wherever no child carries more than two thirds of
// its parent's subtree. Steps between equal keys are not counted.
int DepthLimit(std::size_t entries) {
  if (entries < 2) return 0;
  return static_cast<int>(std::log(static_cast<double>(entries)) / std::log(1.5));
}

// depth <= DepthLimit(entries), mostly without the logarithm: log base 3/2
// is log base 2 times 1.7095..., so a depth up to 1.7 times the whole
// binary logarithm is within the limit.
bool WithinDepthLimit(int depth, std::size_t entries) {
  if (entries >= 2 && 10 * depth <= 17 * (static_cast<int>(std::bit_width(entries)) - 1)) {
    return true;
  }
  return depth <= DepthLimit(entries);
}

// The link that holds entry: its parent's child link, or the root.
NodeRef& LinkTo(NameIndex& index, NodeRef entry) {
  NodeRef parent = index[entry].Parent;
  if (parent == kNoNode) return index.Root;
  return index[parent].Left == entry ? index[parent].Left : index[parent].Right;
}

std::size_t SubtreeSize(const NameIndex& index, NodeRef top, std::vector<NodeRef>& stack) {
  std::size_t size = 0;
  stack.clear();
  if (top != kNoNode) stack.push_back(top);
  while (!stack.empty()) {
    NodeRef at = stack.back();
    stack.pop_back();
    ++size;
    if (index[at].Left != kNoNode) stack.push_back(index[at].Left);
    if (index[at].Right != kNoNode) stack.push_back(index[at].Right);
  }
  return size;
}

// The subtree below top relinked as flat as it can be made without ever
// putting an equal key to the left of an entry: each subtree's top is the
// first of its run of equal keys nearest to the middle. Entries keep their
// key order and stay where they are in memory.
void RebuildSubtree(NameIndex& index, NodeRef top) {
  NodeRef above = index[top].Parent;
  NodeRef& top_link = LinkTo(index, top);

  std::vector<NodeRef> order;
  std::vector<NodeRef> stack;
  for (NodeRef at = top; at != kNoNode || !stack.empty();) {
    while (at != kNoNode) {
      stack.push_back(at);
      at = index[at].Left;
    }
    at = stack.back();
    stack.pop_back();
    order.push_back(at);
    at = index[at].Right;
  }

  // For each place in the order: where its run of equal keys begins, and
  // where the next run begins.
  const std::size_t n = order.size();
  auto same_key = [&](std::size_t a, std::size_t b) {
    return index[order[a]].Key.View() == index[order[b]].Key.View();
  };
  std::vector<std::uint32_t> run_start(n), next_run(n);
  for (std::size_t i = 0; i < n; ++i) {
    run_start[i] = i > 0 && same_key(i - 1, i) ? run_start[i - 1] : static_cast<std::uint32_t>(i);
  }
  for (std::size_t i = n; i-- > 0;) {
    next_run[i] =
        i + 1 < n && same_key(i, i + 1) ? next_run[i + 1] : static_cast<std::uint32_t>(i + 1);
  }

  struct Range {
    std::uint32_t Low, High;  // places Low to High - 1
    NodeRef Parent;
    NodeRef* Link;
  };
  std::vector<Range> pending;
  pending.push_back({0, static_cast<std::uint32_t>(n), above, &top_link});
  while (!pending.empty()) {
    Range r = pending.back();
    pending.pop_back();
    if (r.Low == r.High) {
      *r.Link = kNoNode;
      continue;
    }
    std::uint32_t middle = r.Low + (r.High - r.Low) / 2;
    std::uint32_t before = std::max(run_start[middle], r.Low);
    std::uint32_t after = next_run[middle];
    std::uint32_t pick = after < r.High && after - middle < middle - before ? after : before;
    NodeRef entry = order[pick];
    *r.Link = entry;
    index[entry].Parent = r.Parent;
    pending.push_back({pick + 1, r.High, entry, &index[entry].Right});
    pending.push_back({r.Low, pick, entry, &index[entry].Left});
  }
}

// After entry was added too deep: climbs to the first entry that has more
// than two thirds of its subtree on one side and rebuilds that subtree.
void RebuildAbove(NameIndex& index, NodeRef entry) {
  std::vector<NodeRef> stack;
  NodeRef child = entry;
  std::size_t child_size = 1;
  for (NodeRef at = index[entry].Parent; at != kNoNode; at = index[at].Parent) {
    NodeRef sibling = index[at].Left == child ? index[at].Right : index[at].Left;
    std::size_t size = child_size + 1 + SubtreeSize(index, sibling, stack);
    if (3 * child_size > 2 * size) {
      RebuildSubtree(index, at);
      return;
    }
    child = at;
    child_size = size;
  }
}

std::size_t TreeHeight(const NameIndex& index) {
  std::size_t height = 0;
  std::vector<std::pair<NodeRef, std::size_t>> stack;
  if (index.Root != kNoNode) stack.push_back({index.Root, 0});
  while (!stack.empty()) {
    auto [at, depth] = stack.back();
    stack.pop_back();
    height = std::max(height, depth);
    if (index[at].Left != kNoNode) stack.push_back({index[at].Left, depth + 1});
    if (index[at].Right != kNoNode) stack.push_back({index[at].Right, depth + 1});
  }
  return height;
}

// DeleteCurrent of a balanced tree: the entry's successor takes its place,
// so that no entry moves deeper.
void SpliceOut(NameIndex& index, NodeRef d) {
  IndexNode& node = index[d];
  NodeRef& link = LinkTo(index, d);
  if (node.Left == kNoNode || node.Right == kNoNode) {
    NodeRef child = node.Left == kNoNode ? node.Right : node.Left;
    link = child;
    if (child != kNoNode) index[child].Parent = node.Parent;
    return;
  }
  NodeRef s = node.Right;
  while (index[s].Left != kNoNode) s = index[s].Left;
  if (s != node.Right) {
    NodeRef s_parent = index[s].Parent;
    index[s_parent].Left = index[s].Right;
    if (index[s].Right != kNoNode) index[index[s].Right].Parent = s_parent;
    index[s].Right = node.Right;
    index[node.Right].Parent = s;
  }
  index[s].Left = node.Left;
  index[node.Left].Parent = s;
  index[s].Parent = node.Parent;
  link = s;
}

}  // namespace

void InsertNode(NameIndex& index, NodeRef entry) {
  if (entry == kNoNode) return;
  if (index.Root == kNoNode) {
    index.Root = entry;
    index[entry].Parent = kNoNode;
    index.Current = entry;
    return;
  }
  // Keys compare as numbers (KeyOrder), as CompareKeys orders them.
  const KeyOrder key = OrderOf(index[entry].Key);
  NodeRef at = index.Root;
  int depth = 0;
  for (;;) {
    IndexNode& node = index[at];
    const KeyOrder here = OrderOf(node.Key);
    if (key != here) ++depth;
    NodeRef& link = key < here ? node.Left : node.Right;
    if (link == kNoNode) {
      link = entry;
      break;
    }
    at = link;
  }
  index[entry].Parent = at;
  index.Current = entry;
  if (index.Balanced && index[entry].Left == kNoNode && index[entry].Right == kNoNode &&
      !WithinDepthLimit(depth, index.Nodes.InUse())) {
    RebuildAbove(index, entry);
  }
}

void KeepBalanced(NameIndex& index) {
  index.Balanced = true;
  if (index.Root == kNoNode) return;
  if (TreeHeight(index) > static_cast<std::size_t>(DepthLimit(index.Nodes.InUse()))) {
    RebuildSubtree(index, index.Root);
  }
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

int FindKey(NameIndex& index, std::string_view search) {
  search = search.substr(0, EntryKey::Capacity);
  // Keys stand in key order, and so do their beginnings: the first entry
  // whose beginning is not lower than the search key is the first match,
  // when there is one. The walk down finds it without stepping back through
  // the entries that match before it. Beginnings compare as numbers
  // (KeyOrder), as CompareKeys orders them.
  char padded[EntryKey::Capacity] = {};
  std::copy(search.begin(), search.end(), padded);
  const KeyOrder wanted = OrderOfBytes(padded, search.size());
  NodeRef found = kNoNode;
  NodeRef at = index.Root;
  while (at != kNoNode) {
    const KeyOrder start = OrderOfStart(index[at].Key, search.size());
    if (wanted == start) found = at;
    at = wanted <= start ? index[at].Left : index[at].Right;
  }
  if (found == kNoNode) return kIndexNotFound;
  index.Current = found;
  return kIndexOk;
}

int DeleteCurrent(NameIndex& index) {
  NodeRef d = index.Current;
  if (d == kNoNode) return kIndexOk;  // no entry under the cursor
  NodeRef predecessor = kNoNode;
  if (PrevKey(index) == kIndexOk) predecessor = index.Current;
  index.Current = d;

  if (index.Balanced) {
    bool hole = IsHoleKey(index[d].Key.View());
    SpliceOut(index, d);
    index.Nodes.Release(d);
    index.Current = predecessor;
    if (!hole) --index.Count;
    return kIndexOk;
  }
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

namespace {

// BalanceIndexByRotations of a tree that is one chain of right children
// (as entries added in key order make it), built directly: at a chain's
// top the rotations bring its entry number (m - 1) / 2 of m to the top,
// the entries before it hanging below as a chain of left children and
// those after it as a chain of right children; on a chain of left
// children they bring the entry (m - 1) / 2 places below its top, with
// those above it as a chain of right children and those below as a chain
// of left children. Each chain is then balanced alike; a chain of one or
// two is left as it is. False, with nothing changed, when the tree is not
// such a chain.
bool BalanceRightChain(NameIndex& index) {
  std::vector<NodeRef> chain;
  for (NodeRef at = index.Root; at != kNoNode; at = index[at].Right) {
    if (index[at].Left != kNoNode) return false;
    chain.push_back(at);
  }
  struct Part {
    std::size_t Low, High;  // chain[Low] to chain[High - 1], in key order
    bool Rightward;         // a chain of right children (else of left ones)
    NodeRef Parent;
    NodeRef* Link;
  };
  std::vector<Part> pending;
  pending.push_back({0, chain.size(), true, kNoNode, &index.Root});
  while (!pending.empty()) {
    const Part part = pending.back();
    pending.pop_back();
    if (part.Low == part.High) {
      *part.Link = kNoNode;
      continue;
    }
    const std::size_t m = part.High - part.Low;
    const std::size_t top = part.Rightward ? part.Low + (m - 1) / 2 : part.High - 1 - (m - 1) / 2;
    const NodeRef entry = chain[top];
    *part.Link = entry;
    index[entry].Parent = part.Parent;
    pending.push_back({top + 1, part.High, true, entry, &index[entry].Right});
    pending.push_back({part.Low, top, false, entry, &index[entry].Left});
  }
  return true;
}

}  // namespace

void BalanceIndex(NameIndex& index) {
  if (BalanceRightChain(index)) return;
  BalanceIndexByRotations(index);
}

void BalanceIndexByRotations(NameIndex& index) {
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
  to.Balanced = from.Balanced;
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
