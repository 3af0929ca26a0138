// The name index in memory: key order, prefix search, the cursor, adding,
// deleting and replacing entries, the hole count and the balancing pass.
#include "store/name_index.h"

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
namespace {

// One entry as the tests see it: key text, position and length.
struct Entry {
  std::string Key;
  std::int32_t Pos = 0;
  std::int16_t Len = 0;
  friend bool operator==(const Entry&, const Entry&) = default;
};

void PrintTo(const Entry& e, std::ostream* os) {
  *os << "{\"" << e.Key << "\", " << e.Pos << ", " << e.Len << "}";
}

// Key order: bytes compared as unsigned values, a prefix before its extensions.
bool KeyLess(std::string_view a, std::string_view b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
  });
}

// A key as a card with this last and first name gets it.
std::string NameKey(std::string_view last, std::string_view first = "") {
  CardRecord card = BlankCardRecord();
  card.LastName.Assign(last);
  card.FirstName.Assign(first);
  return MakeNameKey(card);
}

Entry EntryAt(const NameIndex& index, NodeRef at) {
  return {std::string(index[at].Key.View()), index[at].Pos, index[at].Len};
}

// Entries in key order, read from the links alone.
std::vector<Entry> InOrder(const NameIndex& index) {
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
std::vector<Entry> ForwardWalk(NameIndex& index) {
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
std::vector<Entry> BackwardWalk(NameIndex& index) {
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
::testing::AssertionResult WellFormed(const NameIndex& index, bool equal_keys_right = true) {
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
std::string Shape(const NameIndex& index) {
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

std::size_t Height(const NameIndex& index) {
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
void AddAll(NameIndex& index, const std::vector<std::string>& keys) {
  std::int32_t pos = 0;
  for (const std::string& key : keys) ASSERT_EQ(AddKey(index, key, ++pos, 40), kIndexOk);
}

// Puts the cursor on the entry with this Pos.
void MoveToPos(NameIndex& index, std::int32_t pos) {
  FirstKey(index);
  for (std::size_t guard = 0; guard < TreeSize(index); ++guard) {
    if (index.CurrentEntry().Pos == pos) return;
    if (NextKey(index) == kIndexAtLast) break;
  }
  FAIL() << "no entry at Pos " << pos;
}

// Random keys with many shared prefixes and some equal keys, bytes above
// 127 included.
std::string RandomKey(std::mt19937& rng) {
  static const std::string kAlphabet = "AB \x82\xE9";
  std::uniform_int_distribution<int> length(0, 5);
  std::uniform_int_distribution<std::size_t> pick(0, kAlphabet.size() - 1);
  std::string key(static_cast<std::size_t>(length(rng)), ' ');
  for (char& c : key) c = kAlphabet[pick(rng)];
  return key;
}

// ---------------------------------------------------------------------------
// Key order

TEST(CompareKeysTest, OrdersBytesUnsignedWithPrefixesFirst) {
  struct Case {
    std::string A, B;
    int Sign;
  };
  const Case cases[] = {
      {"SMALL", "SMITH", -1},
      {"SMITH", "SMITH", 0},
      {"SMITH", "SMITHS", -1},
      {"", "A", -1},
      {"", "", 0},
      {"Z", "\x82", -1},
      {"a", "Z", 1},
      {"\xFF", "\xFE", 1},
      {std::string("A\0", 2), "A", 1},
      {NameKey("SMITH"), "SMITH", 1},
  };
  for (const Case& c : cases) {
    int got = CompareKeys(c.A, c.B);
    EXPECT_EQ((got > 0) - (got < 0), c.Sign) << "\"" << c.A << "\" vs \"" << c.B << "\"";
    int back = CompareKeys(c.B, c.A);
    EXPECT_EQ((back > 0) - (back < 0), -c.Sign) << "\"" << c.B << "\" vs \"" << c.A << "\"";
  }
}

// ---------------------------------------------------------------------------
// FindKey

// SMALL, SMITH and SNOW added in every order, so that the search meets them
// at every depth.
class FindKeyTest : public ::testing::TestWithParam<std::vector<std::string>> {
 protected:
  void SetUp() override {
    for (const std::string& name : GetParam()) {
      std::int32_t pos = name == "SMALL" ? 1 : name == "SMITH" ? 2 : 3;
      AddKey(index_, NameKey(name), pos, 50);
    }
  }
  NameIndex index_;
};

TEST_P(FindKeyTest, PositionsOnFirstPrefixMatch) {
  struct Case {
    std::string Search;
    std::int32_t Pos;  // 0: nothing matches
  };
  const Case cases[] = {
      {"SM", 1},
      {"SN", 3},
      {"SMI", 2},
      {"S", 1},
      {"", 1},
      {"SMALL", 1},
      {NameKey("SNOW"), 3},
      {NameKey("SMITH") + "JOHN", 0},
      {"SO", 0},
      {"SNOWS", 0},
      {"A", 0},
      {"Z", 0},
      {"sm", 0},
      {"SMITH\x82", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("search \"" + c.Search + "\"");
    // Start in the middle, so that neither end can pass for "unchanged".
    MoveToPos(index_, 2);
    NodeRef before = index_.Current;
    if (c.Pos == 0) {
      EXPECT_EQ(FindKey(index_, c.Search), kIndexNotFound);
      EXPECT_EQ(index_.Current, before);
    } else {
      ASSERT_EQ(FindKey(index_, c.Search), kIndexOk);
      EXPECT_EQ(index_.CurrentEntry().Pos, c.Pos);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(EveryOrder, FindKeyTest,
                         ::testing::Values(std::vector<std::string>{"SMALL", "SMITH", "SNOW"},
                                           std::vector<std::string>{"SMALL", "SNOW", "SMITH"},
                                           std::vector<std::string>{"SMITH", "SMALL", "SNOW"},
                                           std::vector<std::string>{"SMITH", "SNOW", "SMALL"},
                                           std::vector<std::string>{"SNOW", "SMALL", "SMITH"},
                                           std::vector<std::string>{"SNOW", "SMITH", "SMALL"}));

TEST(FindKeyLimitsTest, SearchKeyIsCutToTwentyCharacters) {
  NameIndex index;
  const std::string full = NameKey("WASHINGTONIAN", "ROBERT");  // "WASHINGTONIAN  ROBER"
  ASSERT_EQ(full.size(), 20u);
  AddKey(index, NameKey("WASHINGTON", "AL"), 1, 30);
  AddKey(index, full, 2, 30);
  AddKey(index, NameKey("WASHINGTONIAN", "ZED"), 3, 30);

  ASSERT_EQ(FindKey(index, full + "SON"), kIndexOk);
  EXPECT_EQ(index.CurrentEntry().Pos, 2);
  ASSERT_EQ(FindKey(index, full + std::string(200, 'X')), kIndexOk);
  EXPECT_EQ(index.CurrentEntry().Pos, 2);
  // Within the first 20 characters a mismatch still counts.
  EXPECT_EQ(FindKey(index, NameKey("WASHINGTONIAN", "ROBES") + "X"), kIndexNotFound);
}

TEST(FindKeyLimitsTest, EmptyTreeFindsNothing) {
  NameIndex index;
  EXPECT_EQ(FindKey(index, ""), kIndexNotFound);
  EXPECT_EQ(FindKey(index, "A"), kIndexNotFound);
  EXPECT_EQ(index.Current, kNoNode);
}

TEST(FindKeyLimitsTest, LandsOnTheFirstOfManyEqualKeys) {
  // The JONES entries arrive at random moments among other names; the one
  // added first is the first in key order, whatever the tree looks like.
  const std::string jones = NameKey("JONES");
  const std::vector<std::string> others = {NameKey("ADAMS"), NameKey("JOHNSON"), NameKey("JONESCO"),
                                           NameKey("MILLER"), NameKey("ZED")};
  for (unsigned seed = 1; seed <= 20; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    std::vector<std::string> keys(40, jones);
    for (int i = 0; i < 60; ++i) keys.push_back(others[rng() % others.size()]);
    std::shuffle(keys.begin(), keys.end(), rng);
    std::int32_t first_jones =
        static_cast<std::int32_t>(std::find(keys.begin(), keys.end(), jones) - keys.begin()) + 1;
    NameIndex index;
    AddAll(index, keys);

    ASSERT_EQ(FindKey(index, jones), kIndexOk);
    EXPECT_EQ(index.CurrentEntry().Pos, first_jones);
    ASSERT_EQ(FindKey(index, "JONES"), kIndexOk);
    EXPECT_EQ(index.CurrentEntry().Pos, first_jones);
    // The entry before it is not a JONES.
    if (PrevKey(index) == kIndexOk) {
      EXPECT_NE(index.CurrentEntry().Key.View(), jones);
    }
  }
}

TEST(FindKeyLimitsTest, AgreesWithASortedListOnRandomTrees) {
  for (unsigned seed = 1; seed <= 30; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    std::vector<std::string> keys;
    for (int i = 0; i < 80; ++i) keys.push_back(RandomKey(rng));
    NameIndex index;
    AddAll(index, keys);
    std::vector<Entry> sorted;
    for (std::size_t i = 0; i < keys.size(); ++i) {
      sorted.push_back({keys[i], static_cast<std::int32_t>(i + 1), 40});
    }
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const Entry& a, const Entry& b) { return KeyLess(a.Key, b.Key); });

    for (int probe = 0; probe < 60; ++probe) {
      std::string search = RandomKey(rng).substr(0, 1 + rng() % 3);
      if (probe % 10 == 0) search.clear();
      auto match = std::find_if(sorted.begin(), sorted.end(), [&](const Entry& e) {
        return std::string_view(e.Key).starts_with(search);
      });
      MoveToPos(index, 1 + static_cast<std::int32_t>(rng() % keys.size()));
      NodeRef before = index.Current;
      int status = FindKey(index, search);
      if (match == sorted.end()) {
        EXPECT_EQ(status, kIndexNotFound) << "search \"" << search << "\"";
        EXPECT_EQ(index.Current, before) << "search \"" << search << "\"";
      } else {
        ASSERT_EQ(status, kIndexOk) << "search \"" << search << "\"";
        EXPECT_EQ(index.CurrentEntry().Pos, match->Pos) << "search \"" << search << "\"";
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Cursor movement

TEST(CursorTest, EndsReportAndStay) {
  struct Case {
    const char* Name;
    std::vector<std::string> Keys;
    std::string First, Last;
  };
  const Case cases[] = {
      {"one entry", {"M"}, "M", "M"},
      {"root is first", {"A", "C", "B"}, "A", "C"},
      {"root is last", {"C", "A", "B"}, "A", "C"},
      {"balanced", {"M", "F", "T", "A", "H", "R", "Z"}, "A", "Z"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    NameIndex index;
    AddAll(index, c.Keys);

    EXPECT_EQ(LastKey(index), kIndexAtLast);
    EXPECT_EQ(index.CurrentEntry().Key, c.Last);
    NodeRef last = index.Current;
    EXPECT_EQ(NextKey(index), kIndexAtLast);
    EXPECT_EQ(index.Current, last);
    EXPECT_EQ(NextKey(index), kIndexAtLast);
    EXPECT_EQ(index.Current, last);

    EXPECT_EQ(FirstKey(index), kIndexAtFirst);
    EXPECT_EQ(index.CurrentEntry().Key, c.First);
    NodeRef first = index.Current;
    EXPECT_EQ(PrevKey(index), kIndexAtFirst);
    EXPECT_EQ(index.Current, first);
  }
}

TEST(CursorTest, WalksFollowInsertionOrderAmongEqualKeys) {
  for (unsigned seed = 1; seed <= 30; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    std::vector<std::string> keys;
    for (int i = 0; i < 1 + static_cast<int>(seed) * 10; ++i) keys.push_back(RandomKey(rng));
    NameIndex index;
    AddAll(index, keys);

    std::vector<Entry> expected;
    for (std::size_t i = 0; i < keys.size(); ++i) {
      expected.push_back({keys[i], static_cast<std::int32_t>(i + 1), 40});
    }
    std::stable_sort(expected.begin(), expected.end(),
                     [](const Entry& a, const Entry& b) { return KeyLess(a.Key, b.Key); });
    EXPECT_EQ(InOrder(index), expected);
    EXPECT_EQ(ForwardWalk(index), expected);
    std::reverse(expected.begin(), expected.end());
    EXPECT_EQ(BackwardWalk(index), expected);
    EXPECT_TRUE(WellFormed(index));
  }
}

// ---------------------------------------------------------------------------
// AddKey

TEST(AddKeyTest, CursorOnNewEntryAndKeyCutToTwenty) {
  NameIndex index;
  AddKey(index, "M", 1, 10);
  AddKey(index, "C", 2, 11);
  ASSERT_EQ(AddKey(index, "MILLER-WASHINGTON-SMITHERS", 3, 12), kIndexOk);
  EXPECT_EQ(EntryAt(index, index.Current), (Entry{"MILLER-WASHINGTON-SM", 3, 12}));
  ASSERT_EQ(AddKey(index, "M", 4, 13), kIndexOk);
  EXPECT_EQ(index.CurrentEntry().Pos, 4);
  EXPECT_EQ(InOrder(index),
            (std::vector<Entry>{
                {"C", 2, 11}, {"M", 1, 10}, {"M", 4, 13}, {"MILLER-WASHINGTON-SM", 3, 12}}));
  EXPECT_TRUE(WellFormed(index));
}

TEST(AddKeyTest, OnlyTheExactHoleKeyIsNotCounted) {
  struct Case {
    std::string Key;
    bool Hole;
  };
  const Case cases[] = {
      {std::string(FreeSlotKey), true},
      {"**FREE**", false},
      {" **free**", false},
      {" **FREE*", false},
      {" **FREE**X", false},
      {"", false},
  };
  for (const Case& c : cases) {
    NameIndex index;
    AddKey(index, "SMITH", 1, 40);
    AddKey(index, c.Key, 2, 40);
    EXPECT_EQ(EntryCount(index), c.Hole ? 1 : 2) << "key \"" << c.Key << "\"";
    EXPECT_EQ(TreeSize(index), 2u);
  }
}

TEST(AddKeyTest, RunningOutOfEntriesAborts) {
  NameIndex index;
  index.Nodes.Limit = 2;
  AddKey(index, "B", 1, 10);
  AddKey(index, "A", 2, 10);
  EXPECT_THROW(AddKey(index, "C", 3, 10), MemoryAbort);
  EXPECT_EQ(TreeSize(index), 2u);
  EXPECT_EQ(EntryCount(index), 2);
  EXPECT_EQ(InOrder(index), (std::vector<Entry>{{"A", 2, 10}, {"B", 1, 10}}));
  EXPECT_TRUE(WellFormed(index));
}

// ---------------------------------------------------------------------------
// DeleteCurrent and ReplaceKey

TEST(DeleteCurrentTest, FirstEntryGoesAloneAndLeavesCursorUnset) {
  // The first entry as the root, as a leaf, and with a right subtree.
  const std::vector<std::vector<std::string>> orders = {
      {"A", "C", "B", "D"}, {"B", "A", "C"}, {"C", "A", "D", "B", "E"}, {"A"}};
  for (const auto& keys : orders) {
    SCOPED_TRACE("first of " + std::to_string(keys.size()));
    NameIndex index;
    AddAll(index, keys);
    std::vector<Entry> expected = InOrder(index);
    expected.erase(expected.begin());

    FirstKey(index);
    ASSERT_EQ(DeleteCurrent(index), kIndexOk);
    EXPECT_EQ(index.Current, kNoNode);
    EXPECT_EQ(InOrder(index), expected);
    EXPECT_EQ(TreeSize(index), keys.size() - 1);
    EXPECT_EQ(EntryCount(index), static_cast<std::int32_t>(keys.size() - 1));
    EXPECT_TRUE(WellFormed(index));
  }
}

TEST(DeleteCurrentTest, RootWithoutRightChildGivesWayToItsLeftChild) {
  NameIndex index;
  AddAll(index, {"M", "F", "P", "A", "H"});  // M: left F (A, H), right P
  MoveToPos(index, 3);                       // P, a leaf
  DeleteCurrent(index);
  ASSERT_EQ(Shape(index), "M[L] F[LR] A[] H[]");
  NodeRef left = index[index.Root].Left;

  MoveToPos(index, 1);  // M, now the root without a right child
  ASSERT_EQ(index.Current, index.Root);
  ASSERT_EQ(DeleteCurrent(index), kIndexOk);
  EXPECT_EQ(index.Root, left);
  EXPECT_EQ(Shape(index), "F[LR] A[] H[]");
  EXPECT_EQ(EntryAt(index, index.Current).Key, "H");  // the predecessor of M
  EXPECT_TRUE(WellFormed(index));
}

TEST(DeleteCurrentTest, RootWithRightChildGivesWayToItsRightChild) {
  NameIndex index;
  AddAll(index, {"M", "F", "T", "A", "H", "R", "Z"});
  MoveToPos(index, 1);
  ASSERT_EQ(DeleteCurrent(index), kIndexOk);
  // T takes the root; the old left subtree hangs below R, the lowest of T's.
  EXPECT_EQ(Shape(index), "T[LR] R[L] F[LR] A[] H[] Z[]");
  EXPECT_EQ(index.CurrentEntry().Key, "H");
  EXPECT_TRUE(WellFormed(index));
}

TEST(DeleteCurrentTest, InnerEntryKeepsItsSubtreesAndCursorGoesToPredecessor) {
  NameIndex index;
  AddAll(index, {"M", "F", "T", "A", "H", "G", "K", "R", "Z"});
  MoveToPos(index, 2);  // F: left A, right H (G, K)
  ASSERT_EQ(DeleteCurrent(index), kIndexOk);
  EXPECT_EQ(Shape(index), "M[LR] A[R] H[LR] G[] K[] T[LR] R[] Z[]");
  EXPECT_EQ(index.CurrentEntry().Key, "A");
  EXPECT_TRUE(WellFormed(index));
}

TEST(DeleteCurrentTest, HoleLeavesCountAlone) {
  NameIndex index;
  AddKey(index, "SMITH", 1, 40);
  AddKey(index, FreeSlotKey, 2, 40);
  AddKey(index, "ADAMS", 3, 40);
  ASSERT_EQ(EntryCount(index), 2);
  ASSERT_EQ(FindKey(index, FreeSlotKey), kIndexOk);
  DeleteCurrent(index);
  EXPECT_EQ(EntryCount(index), 2);
  EXPECT_EQ(TreeSize(index), 2u);
  ASSERT_EQ(FindKey(index, "ADAMS"), kIndexOk);
  DeleteCurrent(index);
  EXPECT_EQ(EntryCount(index), 1);
}

TEST(ReplaceKeyTest, CursorEndsOnTheNewEntry) {
  struct Case {
    const char* Name;
    std::vector<std::string> Keys;
    std::int32_t Replace;  // Pos of the entry replaced
  };
  const Case cases[] = {
      {"only entry", {"M"}, 1},
      {"first entry", {"M", "C", "T"}, 2},
      {"root", {"M", "C", "T"}, 1},
      {"last entry", {"M", "C", "T"}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    NameIndex index;
    AddAll(index, c.Keys);
    MoveToPos(index, c.Replace);
    ASSERT_EQ(ReplaceKey(index, FreeSlotKey, 99, 77), kIndexOk);
    EXPECT_EQ(EntryAt(index, index.Current), (Entry{std::string(FreeSlotKey), 99, 77}));
    EXPECT_EQ(TreeSize(index), c.Keys.size());
    EXPECT_EQ(EntryCount(index), static_cast<std::int32_t>(c.Keys.size() - 1));
    EXPECT_TRUE(WellFormed(index));
  }
}

// Random adds, deletes and replaces against a list kept in key order, with
// equal keys in order of arrival.
TEST(IndexModelTest, RandomEditsMatchASortedList) {
  const std::vector<std::string> pool = {"",
                                         "A",
                                         "AB",
                                         "ABC",
                                         "B",
                                         "\xE9T\xE9",
                                         std::string(FreeSlotKey),
                                         NameKey("SMITH"),
                                         NameKey("SMITH", "JO"),
                                         "OVERLONG-KEY-BEYOND-TWENTY-CHARACTERS"};
  for (unsigned seed = 1; seed <= 25; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    NameIndex index;
    std::vector<Entry> model;
    std::int32_t next_pos = 1;
    auto model_insert = [&](const Entry& e) {
      auto at = std::upper_bound(model.begin(), model.end(), e, [](const Entry& a, const Entry& b) {
        return KeyLess(a.Key, b.Key);
      });
      model.insert(at, e);
    };
    for (int step = 0; step < 300; ++step) {
      int op = static_cast<int>(rng() % 10);
      const std::string& full = pool[rng() % pool.size()];
      std::string key = full.substr(0, 20);
      auto len = static_cast<std::int16_t>(rng() % 1000);
      if (model.empty() || op < 5) {
        std::int32_t pos = next_pos++;
        ASSERT_EQ(AddKey(index, full, pos, len), kIndexOk);
        ASSERT_EQ(index.CurrentEntry().Pos, pos);
        model_insert({key, pos, len});
      } else {
        std::size_t i = rng() % model.size();
        MoveToPos(index, model[i].Pos);
        if (op < 8) {
          ASSERT_EQ(DeleteCurrent(index), kIndexOk);
          if (i == 0) {
            EXPECT_EQ(index.Current, kNoNode) << "step " << step;
          } else {
            EXPECT_EQ(index.CurrentEntry().Pos, model[i - 1].Pos) << "step " << step;
          }
          model.erase(model.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
          std::int32_t pos = next_pos++;
          ASSERT_EQ(ReplaceKey(index, full, pos, len), kIndexOk);
          EXPECT_EQ(index.CurrentEntry().Pos, pos) << "step " << step;
          model.erase(model.begin() + static_cast<std::ptrdiff_t>(i));
          model_insert({key, pos, len});
        }
      }
      ASSERT_EQ(InOrder(index), model) << "step " << step;
      ASSERT_TRUE(WellFormed(index)) << "step " << step;
      ASSERT_EQ(TreeSize(index), model.size());
    }
    EXPECT_EQ(ForwardWalk(index), model);
  }
}

TEST(FreeTreeTest, EmptiesTheTreeForReuse) {
  NameIndex index;
  AddAll(index, {"M", "C", "T"});
  FreeTree(index);
  EXPECT_EQ(index.Root, kNoNode);
  EXPECT_EQ(index.Current, kNoNode);
  EXPECT_EQ(TreeSize(index), 0u);
  index.Count = 0;
  AddAll(index, {"B", "A"});
  EXPECT_EQ(Shape(index), "B[L] A[]");
  EXPECT_TRUE(WellFormed(index));
}

// ---------------------------------------------------------------------------
// BalanceIndex

TEST(BalanceIndexTest, RotatesByTheSpinesTopDown) {
  struct Case {
    const char* Name;
    std::vector<std::string> Keys;
    std::string Shape;
  };
  const Case cases[] = {
      {"empty", {}, ""},
      {"one", {"A"}, "A[]"},
      {"two ascending: no rotation", {"A", "B"}, "A[R] B[]"},
      {"three ascending", {"A", "B", "C"}, "B[LR] A[] C[]"},
      {"four ascending: one rotation", {"A", "B", "C", "D"}, "B[LR] A[] C[R] D[]"},
      {"five ascending: two rotations", {"A", "B", "C", "D", "E"}, "C[LR] B[L] A[] D[R] E[]"},
      {"five descending", {"E", "D", "C", "B", "A"}, "C[LR] B[L] A[] D[R] E[]"},
      {"seven ascending: rotations below the root too",
       {"A", "B", "C", "D", "E", "F", "G"},
       "D[LR] B[LR] A[] C[] F[LR] E[] G[]"},
      {"even root, long spines below",
       {"D", "C", "B", "A", "E", "F", "G"},
       "D[LR] B[LR] A[] C[] F[LR] E[] G[]"},
      // Spines, not heights, decide: M's spines are 1 and 0 although its left
      // subtree is five deep.
      {"deep but short spines at the root",
       {"M", "A", "B", "C", "D", "E"},
       "M[L] C[LR] B[L] A[] D[R] E[]"},
      {"zigzag is left alone", {"A", "C", "B"}, "A[R] C[L] B[]"},
      // A left rotation hands the right child's left subtree to the old root,
      // and a right rotation the left child's right subtree.
      {"left rotation moves a subtree", {"A", "C", "B", "D", "E"}, "C[LR] A[R] B[] D[R] E[]"},
      {"right rotation moves a subtree", {"E", "C", "D", "B", "A"}, "C[LR] B[L] A[] E[L] D[]"},
      // The rotation at A hands D's left subtree (B, C) to A.
      {"inner subtree moves across",
       {"A", "D", "B", "C", "E", "F"},
       "D[LR] B[LR] A[] C[] E[R] F[]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    NameIndex index;
    AddAll(index, c.Keys);
    std::vector<Entry> before = InOrder(index);
    BalanceIndex(index);
    EXPECT_EQ(Shape(index), c.Shape);
    EXPECT_EQ(InOrder(index), before);
    EXPECT_TRUE(WellFormed(index));
    EXPECT_EQ(TreeSize(index), c.Keys.size());
  }
}

TEST(BalanceIndexTest, FiveAscendingByLinks) {
  NameIndex index;
  AddAll(index, {"A", "B", "C", "D", "E"});
  BalanceIndex(index);
  auto key = [&](NodeRef at) { return at == kNoNode ? std::string("-") : index[at].Key.Str(); };
  NodeRef c = index.Root;
  ASSERT_EQ(key(c), "C");
  EXPECT_EQ(index[c].Parent, kNoNode);
  NodeRef b = index[c].Left;
  NodeRef d = index[c].Right;
  ASSERT_EQ(key(b), "B");
  ASSERT_EQ(key(d), "D");
  EXPECT_EQ(index[b].Parent, c);
  EXPECT_EQ(index[d].Parent, c);
  EXPECT_EQ(key(index[b].Left), "A");
  EXPECT_EQ(key(index[b].Right), "-");
  EXPECT_EQ(index[index[b].Left].Parent, b);
  EXPECT_EQ(key(index[d].Left), "-");
  EXPECT_EQ(key(index[d].Right), "E");
  EXPECT_EQ(index[index[d].Right].Parent, d);
}

TEST(BalanceIndexTest, RotationCanPutALaterEqualKeyAboveAnEarlierOne) {
  NameIndex index;
  AddKey(index, "SMITH", 1, 10);
  AddKey(index, "SMITH", 2, 10);
  AddKey(index, "TAYLOR", 3, 10);
  BalanceIndex(index);
  ASSERT_EQ(index[index.Root].Pos, 2);
  EXPECT_EQ(index[index[index.Root].Left].Pos, 1);
  // In memory the order is still that of arrival, and search finds the first.
  EXPECT_EQ(InOrder(index),
            (std::vector<Entry>{{"SMITH", 1, 10}, {"SMITH", 2, 10}, {"TAYLOR", 3, 10}}));
  ASSERT_EQ(FindKey(index, "SMITH"), kIndexOk);
  EXPECT_EQ(index.CurrentEntry().Pos, 1);
  EXPECT_TRUE(WellFormed(index, /*equal_keys_right=*/false));
}

TEST(BalanceIndexTest, LongAscendingChain) {
  // A chain of 100,000 entries, linked directly: adding them one by one
  // would walk the whole chain each time.
  constexpr std::int32_t kEntries = 100000;
  NameIndex index;
  NodeRef previous = kNoNode;
  std::vector<Entry> expected;
  for (std::int32_t i = 0; i < kEntries; ++i) {
    char key[16];
    std::snprintf(key, sizeof key, "K%07d", i);
    NodeRef at = index.Nodes.Allocate();
    ASSERT_NE(at, kNoNode);
    index[at].Key.Assign(key);
    index[at].Pos = i;
    index[at].Len = static_cast<std::int16_t>(i % 1000);
    index[at].Parent = previous;
    if (previous == kNoNode) {
      index.Root = at;
    } else {
      index[previous].Right = at;
    }
    previous = at;
    expected.push_back({key, i, static_cast<std::int16_t>(i % 1000)});
  }
  index.Count = kEntries;
  ASSERT_EQ(Height(index), static_cast<std::size_t>(kEntries));

  BalanceIndex(index);
  EXPECT_EQ(InOrder(index), expected);
  EXPECT_TRUE(WellFormed(index));
  // Halving every spine leaves a flat tree.
  EXPECT_LE(Height(index), 24u);
}

}  // namespace
}  // namespace qdex::test

namespace qdex::test {
namespace {

// With no entry under the cursor the navigation reports an end and moves
// nothing, instead of reading an entry that is not there.
TEST(NameIndexNoCursor, NavigationWithoutEntryChangesNothing) {
  NameIndex empty;
  EXPECT_EQ(FirstKey(empty), kIndexAtFirst);
  EXPECT_EQ(LastKey(empty), kIndexAtLast);
  EXPECT_EQ(NextKey(empty), kIndexAtLast);
  EXPECT_EQ(PrevKey(empty), kIndexAtFirst);
  EXPECT_EQ(empty.Current, kNoNode);

  NameIndex one;
  AddKey(one, "ALPHA", 1024, 30);
  DeleteCurrent(one);  // the only entry: the cursor is left unset
  ASSERT_EQ(one.Current, kNoNode);
  EXPECT_EQ(DeleteCurrent(one), kIndexOk);
  EXPECT_EQ(NextKey(one), kIndexAtLast);
  EXPECT_EQ(PrevKey(one), kIndexAtFirst);
  EXPECT_EQ(TreeSize(one), 0u);
}

}  // namespace
}  // namespace qdex::test
