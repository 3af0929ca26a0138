// The index checked against the data file it points into. An entry is
// damaged when its record starts before the first card position (inside the
// 1024-byte header, or at a negative position), has a negative length, ends
// past the end of the data file, or shares bytes with the bytes that another
// entry claims within the card space (from byte 1024 to the end of the file,
// damaged entries' claims included). A damaged entry may still be shown, but nothing is ever
// written through it: a damaged hole is never reused, and a damaged card deleted becomes a hole of
// no length.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "store/header.h"
#include "store/name_index.h"

namespace qdex {

// True when [pos, pos + len) is a stretch of card space in a data file of
// data_size bytes: behind the header and not past the end.
inline bool InCardSpace(std::int64_t pos, std::int64_t len, std::int64_t data_size) {
  return pos >= static_cast<std::int64_t>(kHeaderSize) && len >= 0 && pos + len <= data_size;
}

// Marks every damaged entry (and clears the mark on every other one); the
// number of damaged entries. One pass over the entries and one sort by
// position.
std::int32_t CheckIndex(NameIndex& index, std::int64_t data_size);

// CheckIndex on a tree whose records lie in key order (as a pack leaves
// them), given the entries one by one in key order: every entry visited is
// marked, and the count is CheckIndex's once every entry has been visited.
// It gives up (Visit gives false, from then on always) at the first record
// that lies before the record of the entry before it; only CheckIndex can
// then tell.
class KeyOrderCheck {
 public:
  explicit KeyOrderCheck(std::int64_t data_size) : data_size_(data_size) {}
  bool Visit(NameIndex& index, NodeRef at) { return Visit(index, at, index[at]); }
  // The same, with node the entry at.
  bool Visit(NameIndex& index, NodeRef at, IndexNode& node) {
    if (gave_up_) return false;
    node.Damaged = !InCardSpace(node.Pos, node.Len, data_size_);
    if (node.Damaged) ++damaged_;
    const std::int64_t start = std::max<std::int64_t>(node.Pos, kHeaderSize);
    const std::int64_t end = std::min<std::int64_t>(std::int64_t{node.Pos} + node.Len, data_size_);
    if (start >= end) return true;
    const auto stretch_start = static_cast<std::uint32_t>(start);
    const auto stretch_end = static_cast<std::uint32_t>(end);
    if (stretch_start < last_start_) {
      gave_up_ = true;
      return false;
    }
    last_start_ = stretch_start;
    // In position order a record overlaps an earlier one exactly when it
    // starts before the furthest end so far; the record that reached that
    // end overlaps it too.
    if (reached_by_ != kNoNode && stretch_start < reach_) {
      Mark(index, at);
      Mark(index, reached_by_);
    }
    if (stretch_end > reach_) {
      reach_ = stretch_end;
      reached_by_ = at;
    }
    return true;
  }
  bool GaveUp() const { return gave_up_; }
  // For a caller that cannot give it every entry in key order after all.
  void GiveUp() { gave_up_ = true; }
  std::int64_t DataSize() const { return data_size_; }
  // The entries found damaged so far.
  std::int32_t Damaged() const { return damaged_; }

 private:
  void Mark(NameIndex& index, NodeRef entry);

  std::int64_t data_size_;
  std::int32_t damaged_ = 0;
  std::uint32_t last_start_ = 0;
  // The furthest end of the records so far, and the entry that reached it.
  std::uint32_t reach_ = 0;
  NodeRef reached_by_ = kNoNode;
  bool gave_up_ = false;
};

// Where an entry says its record is.
struct EntryPlace {
  std::int32_t Pos = 0;
  std::int16_t Len = 0;
};

// The same check on entries known by their places alone (an index file read
// record by record, with no tree built): damaged[i] tells of places[i].
// The number of damaged entries.
std::int32_t CheckPlaces(std::span<const EntryPlace> places, std::int64_t data_size,
                         std::vector<bool>& damaged);

}  // namespace qdex
