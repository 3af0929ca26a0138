#include "store/index_check.h"

#include <algorithm>
#include <array>
#include <vector>

#include "store/header.h"

namespace qdex {
namespace {

// The bytes an entry claims within the card space. Positions there fit 32
// bits: a record starts below 2^31 and is shorter than 2^15.
struct Stretch {
  std::uint32_t Start;
  std::uint32_t End;
  NodeRef Entry;
};

bool Before(const Stretch& a, const Stretch& b) { return a.Start < b.Start; }

// Sorts by Start in four stable passes of 8 bits each: linear, where a
// comparison sort of 100,000 entries takes several times as long, and with
// counts small enough to cost nothing on a small file.
void SortByStart(std::vector<Stretch>& stretches) {
  std::vector<Stretch> buffer(stretches.size());
  for (int shift = 0; shift < 32; shift += 8) {
    std::array<std::size_t, 256> counts{};
    for (const Stretch& s : stretches) ++counts[(s.Start >> shift) & 0xFF];
    std::size_t total = 0;
    for (std::size_t& c : counts) {
      std::size_t n = c;
      c = total;
      total += n;
    }
    for (const Stretch& s : stretches) buffer[counts[(s.Start >> shift) & 0xFF]++] = s;
    stretches.swap(buffer);
  }
}

// The bytes that place claims within the card space, even when the entry is
// damaged: they may still be a card's, and no other entry may write there. A
// stretch of no length holds no byte that another could share.
void AddClaim(std::vector<Stretch>& stretches, std::int32_t pos, std::int16_t len,
              std::int64_t data_size, NodeRef entry) {
  std::int64_t start = std::max<std::int64_t>(pos, kHeaderSize);
  std::int64_t end = std::min<std::int64_t>(std::int64_t{pos} + len, data_size);
  if (start < end) {
    stretches.push_back(
        {static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(end), entry});
  }
}

// In position order (equal starts in any order), a stretch overlaps an
// earlier one exactly when it starts before the furthest end seen so far;
// the stretch that reached that end overlaps it too. Both are marked.
template <typename Mark>
void MarkOverlaps(std::vector<Stretch>& stretches, Mark mark) {
  if (!std::is_sorted(stretches.begin(), stretches.end(), Before)) SortByStart(stretches);
  std::uint32_t reach = 0;
  NodeRef reached_by = kNoNode;
  for (const Stretch& s : stretches) {
    if (reached_by != kNoNode && s.Start < reach) {
      mark(s.Entry);
      mark(reached_by);
    }
    if (s.End > reach) {
      reach = s.End;
      reached_by = s.Entry;
    }
  }
}

}  // namespace

namespace {

// Calls visit on every entry in key order, without recursion (the tree may
// be one long chain); stops when visit gives false.
template <typename Visit>
bool ForEachInKeyOrder(NameIndex& index, Visit visit) {
  std::vector<NodeRef> path;
  NodeRef at = index.Root;
  while (at != kNoNode || !path.empty()) {
    for (; at != kNoNode; at = index[at].Left) path.push_back(at);
    at = path.back();
    path.pop_back();
    if (!visit(at)) return false;
    at = index[at].Right;
  }
  return true;
}

// Marks the entry damaged when its record cannot be where it says.
bool MarkOutOfPlace(IndexNode& node, std::int64_t data_size) {
  node.Damaged = !InCardSpace(node.Pos, node.Len, data_size);
  return node.Damaged;
}

}  // namespace

void KeyOrderCheck::Mark(NameIndex& index, NodeRef entry) {
  if (!index[entry].Damaged) {
    index[entry].Damaged = true;
    ++damaged_;
  }
}

std::int32_t CheckIndex(NameIndex& index, std::int64_t data_size) {
  // A file whose records lie in key order (as a pack leaves them) is
  // checked in one walk, without a list of the stretches.
  KeyOrderCheck in_order(data_size);
  if (ForEachInKeyOrder(index, [&](NodeRef at) { return in_order.Visit(index, at); })) {
    return in_order.Damaged();
  }
  // Records in any order: every stretch is listed, then sorted by position.
  std::vector<Stretch> stretches;
  stretches.reserve(index.Nodes.InUse());
  std::int32_t damaged = 0;
  ForEachInKeyOrder(index, [&](NodeRef at) {
    IndexNode& node = index[at];
    if (MarkOutOfPlace(node, data_size)) ++damaged;
    AddClaim(stretches, node.Pos, node.Len, data_size, at);
    return true;
  });
  MarkOverlaps(stretches, [&](NodeRef entry) {
    if (!index[entry].Damaged) {
      index[entry].Damaged = true;
      ++damaged;
    }
  });
  return damaged;
}

std::int32_t CheckPlaces(std::span<const EntryPlace> places, std::int64_t data_size,
                         std::vector<bool>& damaged) {
  damaged.assign(places.size(), false);
  std::vector<Stretch> stretches;
  stretches.reserve(places.size());
  std::int32_t count = 0;
  for (std::size_t i = 0; i < places.size(); ++i) {
    const EntryPlace& place = places[i];
    damaged[i] = !InCardSpace(place.Pos, place.Len, data_size);
    if (damaged[i]) ++count;
    AddClaim(stretches, place.Pos, place.Len, data_size, static_cast<NodeRef>(i));
  }
  MarkOverlaps(stretches, [&](NodeRef i) {
    if (!damaged[i]) {
      damaged[i] = true;
      ++count;
    }
  });
  return count;
}

}  // namespace qdex
