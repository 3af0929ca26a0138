// The name index: key order, the prefix search, the cursor and adding.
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
// Key order

TEST(CompareKeysTest, OrdersBytesUnsignedWithPrefixesFirst) {
  // Sign holds just the sign of the expected result, so CompareKeys stays free to return any
  // negative or positive number.
  struct Case {
    std::string A, B;
    int Sign;
  };
  // The byte cases tell unsigned from signed order: "\x82" is 130 unsigned and must follow "Z"
  // (90), but as a signed char it would be -126 and come first. The explicit length 2 keeps the
  // NUL in "A\0", which then sorts after its prefix "A". NameKey fills the last name up to 15
  // characters, so the key for SMITH is a longer extension of the bare text.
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
    // Subtracting the two comparisons reduces any int to -1, 0 or 1. The swapped call must give
    // the opposite sign, so an order that holds in one direction alone fails here.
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
      // Pos follows the name and not the order of adding, so one table of expected positions holds
      // for all six parameter sets. It also rises in key order: SMALL 1, SMITH 2, SNOW 3.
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
  // A match means the entry's key begins with the search text, and the lowest such key wins: "S"
  // fits all three and gives SMALL, and so does the empty text. The reverse does not count: the
  // SMITH key plus "JOHN" is 19 characters, longer than the 15 of the stored key, so nothing
  // matches. "SNOWS" fails because the stored key has a space in fifth place, and "sm" because
  // case matters.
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
    // A failed search must leave the cursor on the entry it was on, so the node is compared as
    // well as the status.
    if (c.Pos == 0) {
      EXPECT_EQ(FindKey(index_, c.Search), kIndexNotFound);
      EXPECT_EQ(index_.Current, before);
    } else {
      ASSERT_EQ(FindKey(index_, c.Search), kIndexOk);
      EXPECT_EQ(index_.CurrentEntry().Pos, c.Pos);
    }
  }
}

// These are all 3! = 6 orders. Adding does not rebalance, so each order gives its own links:
// SMALL, SMITH, SNOW makes a chain to the right, while SMITH first puts the other two directly
// below the root.
INSTANTIATE_TEST_SUITE_P(EveryOrder, FindKeyTest,
                         ::testing::Values(std::vector<std::string>{"SMALL", "SMITH", "SNOW"},
                                           std::vector<std::string>{"SMALL", "SNOW", "SMITH"},
                                           std::vector<std::string>{"SMITH", "SMALL", "SNOW"},
                                           std::vector<std::string>{"SMITH", "SNOW", "SMALL"},
                                           std::vector<std::string>{"SNOW", "SMALL", "SMITH"},
                                           std::vector<std::string>{"SNOW", "SMITH", "SMALL"}));

TEST(FindKeyLimitsTest, SearchKeyIsCutToTwentyCharacters) {
  NameIndex index;
  // The last name takes 15 places (13 letters and two spaces), which leaves five for the first
  // name, so ROBERT loses its T.
  const std::string full = NameKey("WASHINGTONIAN", "ROBERT");  // "WASHINGTONIAN  ROBER"
  ASSERT_EQ(full.size(), 20u);
  // The neighbours lie on either side of the full key: WASHINGTON has a space where the others
  // have "I", so it sorts first, and ZED sorts after ROBER. A search that landed one entry off
  // would show Pos 1 or 3.
  AddKey(index, NameKey("WASHINGTON", "AL"), 1, 30);
  AddKey(index, full, 2, 30);
  AddKey(index, NameKey("WASHINGTONIAN", "ZED"), 3, 30);

  // With "SON" the search is 23 characters, longer than a stored key can be, so it can match only
  // after being cut to 20.
  ASSERT_EQ(FindKey(index, full + "SON"), kIndexOk);
  EXPECT_EQ(index.CurrentEntry().Pos, 2);
  ASSERT_EQ(FindKey(index, full + std::string(200, 'X')), kIndexOk);
  EXPECT_EQ(index.CurrentEntry().Pos, 2);
  // Within the first 20 characters a mismatch still counts.
  EXPECT_EQ(FindKey(index, NameKey("WASHINGTONIAN", "ROBES") + "X"), kIndexNotFound);
}

TEST(FindKeyLimitsTest, EmptyTreeFindsNothing) {
  NameIndex index;
  // The empty text matches whichever entry comes first, so it needs its own check where there is
  // no entry at all.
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
    // AddAll numbers entries from 1, hence the + 1: a first JONES at index 4 of the shuffled keys
    // has Pos 5.
    std::int32_t first_jones =
        static_cast<std::int32_t>(std::find(keys.begin(), keys.end(), jones) - keys.begin()) + 1;
    NameIndex index;
    AddAll(index, keys);

    ASSERT_EQ(FindKey(index, jones), kIndexOk);
    EXPECT_EQ(index.CurrentEntry().Pos, first_jones);
    // The bare "JONES" is also a prefix of the JONESCO key, but the padded JONES keys sort before
    // it because a space is lower than "C". Both searches must therefore land on the same entry.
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
    // The sort has to be stable: equal keys stay in the order of adding, which is the order the
    // index must give them. A plain sort could put another equal key first and expect the wrong
    // Pos.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const Entry& a, const Entry& b) { return KeyLess(a.Key, b.Key); });

    for (int probe = 0; probe < 60; ++probe) {
      std::string search = RandomKey(rng).substr(0, 1 + rng() % 3);
      // Probes 0, 10, 20 and so on search for the empty text, which must find the first entry of
      // the whole list.
      if (probe % 10 == 0) search.clear();
      // The expected answer is the first entry of the sorted list that begins with the search
      // text, found by a linear scan that uses none of the index's links.
      auto match = std::find_if(sorted.begin(), sorted.end(), [&](const Entry& e) {
        return std::string_view(e.Key).starts_with(search);
      });
      // A random starting entry makes the result independent of where the cursor was, and gives a
      // failed search a place that it must keep.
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

// Keys whose bytes are the edges of the byte range (0, 1, 127, 128, 255)
// at every place of every length up to past the twenty kept: the tree
// built by adding them, and every prefix search, are those of adding and
// searching with keys compared byte by byte.
TEST(FindKeyLimitsTest, EdgeBytesAtEveryPlaceAgreeWithByteWiseOrder) {
  // The length is given because the first byte is NUL; without it the string would end there and
  // be empty.
  static const std::string kEdges("\x00\x01\x7F\x80\xFF", 5);
  for (unsigned seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    std::vector<std::string> keys;
    for (int i = 0; i < 120; ++i) {
      std::string key(rng() % 23, kEdges[rng() % kEdges.size()]);
      // Mostly one byte differs from a run of another.
      if (!key.empty()) key[rng() % key.size()] = kEdges[rng() % kEdges.size()];
      keys.push_back(key);
      // A proper prefix of the key just added, from empty to one byte short, so that pairs
      // differing in length alone occur in the tree.
      if (i % 7 == 0 && !key.empty()) keys.push_back(key.substr(0, rng() % key.size()));
      if (i % 11 == 0) keys.push_back(key);
    }
    NameIndex index;
    AddAll(index, keys);

    // The same keys added to a plain tree, equal keys to the right.
    struct Plain {
      std::string Key;
      std::int32_t Pos;
      int Left = -1, Right = -1;
    };
    std::vector<Plain> plain;
    for (std::size_t i = 0; i < keys.size(); ++i) {
      // The key is cut to 20 characters as AddKey does it, so keys of 21 or 22 bytes that differ
      // past the cut become equal here too.
      plain.push_back({keys[i].substr(0, 20), static_cast<std::int32_t>(i + 1)});
      if (i == 0) continue;
      int at = 0;
      for (;;) {
        // The comparison is strict, so an equal key goes right. link is a reference into the
        // parent node, and writing i through it attaches the new node; it stays valid because the
        // vector does not grow inside this loop.
        int& link = KeyLess(plain.back().Key, plain[static_cast<std::size_t>(at)].Key)
                        ? plain[static_cast<std::size_t>(at)].Left
                        : plain[static_cast<std::size_t>(at)].Right;
        if (link < 0) {
          link = static_cast<int>(i);
          break;
        }
        at = link;
      }
    }
    // Both lists are in pre-order. With lower keys to the left and equal or higher ones to the
    // right, that sequence determines the tree's shape, so equal lists mean equal trees and not
    // just equal contents.
    std::vector<std::pair<std::string, std::int32_t>> expected, built;
    for (std::vector<int> stack{0}; !stack.empty();) {
      const Plain& p = plain[static_cast<std::size_t>(stack.back())];
      stack.pop_back();
      expected.push_back({p.Key, p.Pos});
      // The right child is pushed first so that the left one is popped first, as pre-order needs.
      if (p.Right >= 0) stack.push_back(p.Right);
      if (p.Left >= 0) stack.push_back(p.Left);
    }
    for (NodeRef at : PreOrder(index))
      built.push_back({std::string(index[at].Key.View()), index[at].Pos});
    ASSERT_EQ(built, expected);

    // The tree has just been shown to equal the plain one, so its in-order walk can serve as the
    // sorted list for the searches below.
    std::vector<Entry> sorted = InOrder(index);
    std::vector<std::string> searches = keys;
    for (const std::string& key : keys) searches.push_back(key.substr(0, key.size() / 2));
    for (int i = 0; i < 40; ++i) searches.push_back(std::string(1 + rng() % 21, kEdges[rng() % 5]));
    for (const std::string& search : searches) {
      // The expected match uses the first 20 bytes of the search, the same cut FindKey makes; a
      // longer text could not be the prefix of any stored key.
      const std::string_view cut = std::string_view(search).substr(0, 20);
      auto match = std::find_if(sorted.begin(), sorted.end(),
                                [&](const Entry& e) { return e.Key.starts_with(cut); });
      if (match == sorted.end()) {
        EXPECT_EQ(FindKey(index, search), kIndexNotFound);
        continue;
      }
      ASSERT_EQ(FindKey(index, search), kIndexOk);
      EXPECT_EQ(EntryAt(index, index.Current), *match);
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
  // In A, C, B the root has no left child and is itself the first entry; in C, A, B it has no
  // right child and is the last. In both, B hangs one level below the other child, so stepping to
  // or from it must go through parent links.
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

    // Reaching an end on purpose reports the end's own status, kIndexAtLast or kIndexAtFirst, and
    // not kIndexOk.
    EXPECT_EQ(LastKey(index), kIndexAtLast);
    EXPECT_EQ(index.CurrentEntry().Key, c.Last);
    NodeRef last = index.Current;
    EXPECT_EQ(NextKey(index), kIndexAtLast);
    EXPECT_EQ(index.Current, last);
    // The second call shows that the end is a lasting state: the cursor neither wraps round to the
    // first entry nor falls off the tree.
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
    // Sizes run from 11 keys at seed 1 to 301 at seed 30.
    for (int i = 0; i < 1 + static_cast<int>(seed) * 10; ++i) keys.push_back(RandomKey(rng));
    NameIndex index;
    AddAll(index, keys);

    std::vector<Entry> expected;
    for (std::size_t i = 0; i < keys.size(); ++i) {
      expected.push_back({keys[i], static_cast<std::int32_t>(i + 1), 40});
    }
    std::stable_sort(expected.begin(), expected.end(),
                     [](const Entry& a, const Entry& b) { return KeyLess(a.Key, b.Key); });
    // The same list is checked three ways: through the links alone, through NextKey and through
    // PrevKey. After the reversal, equal keys are expected latest first, since walking back must
    // undo the forward order exactly.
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
  // The 26 characters are cut after "MILLER-WASHINGTON-" (18) and "SM".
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
  // Each near miss differs from the hole key in one way: no leading space, lower case, one star
  // too few, one character too many, or nothing at all. All of these count as cards.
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
    // SMITH counts in every case, so the total is 1 with a hole and 2 otherwise. A hole still
    // takes up an entry, which is why TreeSize is 2 either way.
    EXPECT_EQ(EntryCount(index), c.Hole ? 1 : 2) << "key \"" << c.Key << "\"";
    EXPECT_EQ(TreeSize(index), 2u);
  }
}

TEST(AddKeyTest, RunningOutOfEntriesAborts) {
  NameIndex index;
  index.Nodes.Limit = 2;
  AddKey(index, "B", 1, 10);
  AddKey(index, "A", 2, 10);
  // The third entry exceeds the limit of 2. The throw must come before the tree is touched, so the
  // size, the count and the links are checked afterwards to be those of two entries.
  EXPECT_THROW(AddKey(index, "C", 3, 10), MemoryAbort);
  EXPECT_EQ(TreeSize(index), 2u);
  EXPECT_EQ(EntryCount(index), 2);
  EXPECT_EQ(InOrder(index), (std::vector<Entry>{{"A", 2, 10}, {"B", 1, 10}}));
  EXPECT_TRUE(WellFormed(index));
}

// An entry given back and handed out again, and the entries of a new
// chunk, come as fresh entries: no link, position, key or damage mark of
// what was there before. So with room reserved in one block (as loading a
// big index does) and past its end: the entries are numbered in the same
// order, and a copy of the pool holds the same entries.
TEST(NodePoolTest, EntriesHandedOutAreFresh) {
  constexpr std::size_t kBlockChunks = 53;  // a little over 2 MB
  for (const std::size_t reserved : {std::size_t{0}, kBlockChunks * NodePool::kChunkSize}) {
    SCOPED_TRACE("reserved " + std::to_string(reserved));
    NodePool pool;
    pool.Reserve(reserved);
    // That is one chunk more than the reserved block plus two entries, so the run crosses the end
    // of the block and then one further chunk boundary.
    const std::size_t entries = (kBlockChunks + 1) * NodePool::kChunkSize + 2;
    std::vector<NodeRef> refs;
    for (std::size_t i = 0; i < entries; ++i) {
      const NodeRef ref = pool.Allocate();
      ASSERT_EQ(ref, static_cast<NodeRef>(i));
      ASSERT_EQ(pool[ref].Left, kNoNode);
      ASSERT_EQ(pool[ref].Right, kNoNode);
      ASSERT_EQ(pool[ref].Parent, kNoNode);
      ASSERT_EQ(pool[ref].Pos, 0);
      ASSERT_EQ(pool[ref].Len, 0);
      ASSERT_TRUE(pool[ref].Key.Empty());
      ASSERT_FALSE(pool[ref].Damaged);
      // Filling the entry with values unlike a fresh one's makes leftovers visible once it is
      // handed out again.
      pool[ref] = IndexNode{static_cast<std::int32_t>(i), 1, 2, 3, 9, FixedText<20>("SMITH"), true};
      refs.push_back(ref);
    }
    EXPECT_GE(pool.BytesReserved(), entries * sizeof(IndexNode));
    NodePool copy;
    ASSERT_TRUE(copy.CopyFrom(pool));
    for (std::size_t i = 0; i < entries; i += 97) {
      ASSERT_EQ(copy[refs[i]].Pos, static_cast<std::int32_t>(i));
      ASSERT_EQ(copy[refs[i]].Key.View(), "SMITH");
    }
    // The released entry held Pos 3, SMITH and the damage mark. The next Allocate must return the
    // same number with all of that gone, and InUse comes back to the full total.
    pool.Release(refs[3]);
    const NodeRef again = pool.Allocate();
    ASSERT_EQ(again, refs[3]);
    EXPECT_EQ(pool[again].Left, kNoNode);
    EXPECT_EQ(pool[again].Parent, kNoNode);
    EXPECT_EQ(pool[again].Pos, 0);
    EXPECT_TRUE(pool[again].Key.Empty());
    EXPECT_FALSE(pool[again].Damaged);
    EXPECT_EQ(pool.InUse(), entries);
    // Clear starts the numbering again at 0. That entry held SMITH before, so an empty key shows
    // that it was reset.
    pool.Clear();
    pool.Reserve(reserved);
    const NodeRef fresh = pool.Allocate();
    EXPECT_EQ(fresh, 0u);
    EXPECT_EQ(pool[fresh].Pos, 0);
    EXPECT_TRUE(pool[fresh].Key.Empty());
  }
}

}  // namespace
}  // namespace qdex::test
