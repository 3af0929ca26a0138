// The name index changed: deleting, replacing, releasing and balancing,
// and navigation without an entry.
#include "store/name_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "tests/store/name_index_fixture.h"

namespace qdex::test {
namespace {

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

// A tree that is one chain of right children (keys added in key order,
// equal keys among them) is balanced directly: the same tree, links and
// parents, as the rotations build, at every length up to past a few
// powers of two; any other tree is balanced by the rotations alone.
TEST(BalanceIndexTest, RightChainIsBuiltAsTheRotationsBuildIt) {
  std::vector<std::size_t> lengths;
  for (std::size_t n = 0; n <= 130; ++n) lengths.push_back(n);
  for (std::size_t n : {255u, 256u, 257u, 1000u, 4097u}) lengths.push_back(n);
  auto links = [](const NameIndex& index) {
    std::vector<std::vector<NodeRef>> out;
    out.push_back({index.Root});
    for (NodeRef at : PreOrder(index)) {
      out.push_back({at, index[at].Left, index[at].Right, index[at].Parent});
    }
    return out;
  };
  for (bool equal_runs : {false, true}) {
    for (std::size_t n : lengths) {
      SCOPED_TRACE((equal_runs ? "with equal keys, " : "") + std::to_string(n) + " entries");
      std::vector<std::string> keys;
      for (std::size_t i = 0; i < n; ++i) {
        const std::size_t k = equal_runs ? i / 3 : i;
        keys.push_back(std::string(1, static_cast<char>('A' + k / 676)) +
                       static_cast<char>('A' + k / 26 % 26) + static_cast<char>('A' + k % 26));
      }
      NameIndex direct;
      AddAll(direct, keys);
      NameIndex rotated;
      ASSERT_TRUE(CopyIndex(direct, rotated));
      BalanceIndex(direct);
      BalanceIndexByRotations(rotated);
      ASSERT_EQ(links(direct), links(rotated));
      EXPECT_TRUE(WellFormed(direct, false));
    }
  }
  // Not a chain: one entry with a left child on the way down.
  NameIndex bent;
  AddAll(bent, {"B", "A", "C", "D", "E", "F"});
  NameIndex rotated;
  ASSERT_TRUE(CopyIndex(bent, rotated));
  BalanceIndex(bent);
  BalanceIndexByRotations(rotated);
  EXPECT_EQ(links(bent), links(rotated));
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
