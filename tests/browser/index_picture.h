// The name index as a picture for the swap tests: every entry in
// pre-order with its links, the cursor, and the keys of a walk, so that two
// trees compare equal only when they are the same tree.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "store/name_index.h"

namespace qdex::test {

// ---------------------------------------------------------------------------
// The index as a shape: every entry in pre-order with its links, so that two
// trees compare equal exactly when they are the same tree.

struct EntryShape {
  std::string Key;
  std::int32_t Pos;
  std::int16_t Len;
  bool HasLeft;
  bool HasRight;
  friend bool operator==(const EntryShape&, const EntryShape&) = default;
};

inline void PrintTo(const EntryShape& e, std::ostream* os) {
  *os << "{" << e.Key << " @" << e.Pos << "+" << e.Len << (e.HasLeft ? " L" : "")
      << (e.HasRight ? " R" : "") << "}";
}

inline std::vector<EntryShape> Shape(const NameIndex& index) {
  std::vector<EntryShape> shape;
  for (NodeRef at : PreOrder(index)) {
    const IndexNode& node = index[at];
    shape.push_back(
        {node.Key.Str(), node.Pos, node.Len, node.Left != kNoNode, node.Right != kNoNode});
  }
  return shape;
}

// The cursor's entry, or "-" when there is none.
inline std::string CursorOf(const NameIndex& index) {
  if (index.Current == kNoNode) return "-";
  const IndexNode& node = index[index.Current];
  return node.Key.Str() + "@" + std::to_string(node.Pos);
}

// Keys in name order by walking the cursor of a copy, which needs the
// parent links.
inline std::vector<std::string> WalkedKeys(const NameIndex& index) {
  std::vector<std::string> keys;
  NameIndex walked;
  if (!CopyIndex(index, walked)) {
    ADD_FAILURE() << "no memory for a copy of the index";
    return keys;
  }
  if (walked.Root != kNoNode) {
    FirstKey(walked);
    do {
      keys.push_back(walked.CurrentEntry().Key.Str());
    } while (NextKey(walked) == kIndexOk);
  }
  return keys;
}

// Everything a round trip must keep.
struct IndexPicture {
  std::vector<EntryShape> Entries;
  std::string Cursor;
  std::int32_t Count;
  std::string FileName;
  std::vector<std::string> Walk;
  friend bool operator==(const IndexPicture&, const IndexPicture&) = default;
};

inline void PrintTo(const IndexPicture& p, std::ostream* os) {
  *os << p.Entries.size() << " entries, cursor " << p.Cursor << ", count " << p.Count << ", "
      << p.FileName << ":";
  for (std::size_t i = 0; i < p.Entries.size() && i < 8; ++i) {
    *os << " ";
    PrintTo(p.Entries[i], os);
  }
}

inline IndexPicture Picture(const NameIndex& index) {
  return {Shape(index), CursorOf(index), index.Count, index.FileName, WalkedKeys(index)};
}

}  // namespace qdex::test
