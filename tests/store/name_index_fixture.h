// What the name index tests share: the entries as values, walks in both
// directions, the tree's shape and a check that it is well formed.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/pc_error.h"
#include "store/card_record.h"

namespace qdex::test {

// One entry as the tests see it: key text, position and length.
struct Entry {
  std::string Key;
  std::int32_t Pos = 0;
  std::int16_t Len = 0;
  friend bool operator==(const Entry&, const Entry&) = default;
};

inline void PrintTo(const Entry& e, std::ostream* os) {
  *os << "{\"" << e.Key << "\", " << e.Pos << ", " << e.Len << "}";
}

// Key order: bytes compared as unsigned values, a prefix before its extensions.
inline bool KeyLess(std::string_view a, std::string_view b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
  });
}

// A key as a card with this last and first name gets it.
inline std::string NameKey(std::string_view last, std::string_view first = "") {
  CardRecord card = BlankCardRecord();
  card.LastName.Assign(last);
  card.FirstName.Assign(first);
  return MakeNameKey(card);
}

inline Entry EntryAt(const NameIndex& index, NodeRef at) {
  return {std::string(index[at].Key.View()), index[at].Pos, index[at].Len};
}

// Entries in key order, read from the links alone.
inline std::vector<Entry> InOrder(const NameIndex& index) {
  std::vector<Entry> out;
  std::vector<NodeRef> stack;
  NodeRef at = index.Root;
  while (at != kNoNode || !stack.empty()) {
    while (at != kNoNode) {
      stack.push_back(at);
      at = index[at].Left;
    }
    at = stack.back();
    stack.pop_back();
    out.push_back(EntryAt(index, at));
    at = index[at].Right;
  }
  return out;
}

// Entries in the order NextKey visits them from FirstKey.
inline std::vector<Entry> ForwardWalk(NameIndex& index) {
  std::vector<Entry> out;
  if (index.Root == kNoNode) return out;
  EXPECT_EQ(FirstKey(index), kIndexAtFirst);
  out.push_back(EntryAt(index, index.Current));
  for (std::size_t guard = 0; guard <= TreeSize(index); ++guard) {
    NodeRef before = index.Current;
    if (NextKey(index) == kIndexAtLast) {
      EXPECT_EQ(index.Current, before) << "NextKey at the last entry moved the cursor";
      return out;
    }
    out.push_back(EntryAt(index, index.Current));
  }
  ADD_FAILURE() << "NextKey never reported the last entry";
  return out;
}

// Entries in the order PrevKey visits them from LastKey.
inline std::vector<Entry> BackwardWalk(NameIndex& index) {
  std::vector<Entry> out;
  if (index.Root == kNoNode) return out;
  EXPECT_EQ(LastKey(index), kIndexAtLast);
  out.push_back(EntryAt(index, index.Current));
  for (std::size_t guard = 0; guard <= TreeSize(index); ++guard) {
    NodeRef before = index.Current;
    if (PrevKey(index) == kIndexAtFirst) {
      EXPECT_EQ(index.Current, before) << "PrevKey at the first entry moved the cursor";
      return out;
    }
    out.push_back(EntryAt(index, index.Current));
  }
  ADD_FAILURE() << "PrevKey never reported the first entry";
  return out;
}

// The tree's structure: every child points back to its parent, the root has
// none, every entry in use is reachable, keys are in order (equal keys only
// to the right unless a rotation may have moved them), and Count is the
// number of card keys.
inline ::testing::AssertionResult WellFormed(const NameIndex& index, bool equal_keys_right = true) {
  if (index.Root == kNoNode) {
    if (TreeSize(index) != 0) {
      return ::testing::AssertionFailure() << "empty tree but " << TreeSize(index) << " in use";
    }
    if (index.Count != 0)
      return ::testing::AssertionFailure() << "empty tree, Count " << index.Count;
    return ::testing::AssertionSuccess();
  }
  if (index[index.Root].Parent != kNoNode) {
    return ::testing::AssertionFailure() << "the root has a parent";
  }
  std::size_t reached = 0;
  std::int32_t cards = 0;
  std::vector<NodeRef> stack{index.Root};
  while (!stack.empty()) {
    NodeRef at = stack.back();
    stack.pop_back();
    if (++reached > TreeSize(index)) {
      return ::testing::AssertionFailure() << "more entries reachable than in use (a cycle?)";
    }
    std::string_view key = index[at].Key.View();
    if (!IsHoleKey(key)) ++cards;
    for (NodeRef child : {index[at].Left, index[at].Right}) {
      if (child == kNoNode) continue;
      if (index[child].Parent != at) {
        return ::testing::AssertionFailure() << "entry \"" << index[child].Key.View()
                                             << "\" does not point back to \"" << key << "\"";
      }
      stack.push_back(child);
    }
    if (equal_keys_right && index[at].Left != kNoNode) {
      NodeRef max_left = index[at].Left;
      while (index[max_left].Right != kNoNode) max_left = index[max_left].Right;
      if (!KeyLess(index[max_left].Key.View(), key)) {
        return ::testing::AssertionFailure() << "\"" << index[max_left].Key.View()
                                             << "\" is in the left subtree of \"" << key << "\"";
      }
    }
  }
  if (reached != TreeSize(index)) {
    return ::testing::AssertionFailure()
           << reached << " entries reachable, " << TreeSize(index) << " in use";
  }
  std::vector<Entry> order = InOrder(index);
  for (std::size_t i = 1; i < order.size(); ++i) {
    if (KeyLess(order[i].Key, order[i - 1].Key)) {
      return ::testing::AssertionFailure()
             << "\"" << order[i].Key << "\" follows \"" << order[i - 1].Key << "\"";
    }
  }
  if (index.Count != cards) {
    return ::testing::AssertionFailure() << "Count " << index.Count << ", card keys " << cards;
  }
  return ::testing::AssertionSuccess();
}

// The tree's shape in pre-order, each entry as its key and which children it
// has: "C[LR] B[L] A[] D[R] E[]".
inline std::string Shape(const NameIndex& index) {
  std::string out;
  std::vector<NodeRef> stack;
  if (index.Root != kNoNode) stack.push_back(index.Root);
  while (!stack.empty()) {
    NodeRef at = stack.back();
    stack.pop_back();
    if (!out.empty()) out += ' ';
    out += index[at].Key.View();
    out += '[';
    if (index[at].Left != kNoNode) out += 'L';
    if (index[at].Right != kNoNode) out += 'R';
    out += ']';
    if (index[at].Right != kNoNode) stack.push_back(index[at].Right);
    if (index[at].Left != kNoNode) stack.push_back(index[at].Left);
  }
  return out;
}

inline std::size_t Height(const NameIndex& index) {
  std::size_t height = 0;
  std::vector<std::pair<NodeRef, std::size_t>> stack;
  if (index.Root != kNoNode) stack.push_back({index.Root, 1});
  while (!stack.empty()) {
    auto [at, depth] = stack.back();
    stack.pop_back();
    height = std::max(height, depth);
    if (index[at].Left != kNoNode) stack.push_back({index[at].Left, depth + 1});
    if (index[at].Right != kNoNode) stack.push_back({index[at].Right, depth + 1});
  }
  return height;
}

// Adds the keys in the given order; Pos is the order of adding, from 1.
inline void AddAll(NameIndex& index, const std::vector<std::string>& keys) {
  std::int32_t pos = 0;
  for (const std::string& key : keys) ASSERT_EQ(AddKey(index, key, ++pos, 40), kIndexOk);
}

// Puts the cursor on the entry with this Pos.
inline void MoveToPos(NameIndex& index, std::int32_t pos) {
  FirstKey(index);
  for (std::size_t guard = 0; guard < TreeSize(index); ++guard) {
    if (index.CurrentEntry().Pos == pos) return;
    if (NextKey(index) == kIndexAtLast) break;
  }
  FAIL() << "no entry at Pos " << pos;
}

// Random keys with many shared prefixes and some equal keys, bytes above
// 127 included.
inline std::string RandomKey(std::mt19937& rng) {
  static const std::string kAlphabet = "AB \x82\xE9";
  std::uniform_int_distribution<int> length(0, 5);
  std::uniform_int_distribution<std::size_t> pick(0, kAlphabet.size() - 1);
  std::string key(static_cast<std::size_t>(length(rng)), ' ');
  for (char& c : key) c = kAlphabet[pick(rng)];
  return key;
}

}  // namespace qdex::test
