// The name index kept balanced (KeepBalanced): whatever the order of the
// keys, the tree stays shallow, while the key order of the entries, equal
// keys included, the cursor and the saved file read back are what the
// plain tree gives.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "platform/files.h"
#include "store/index_file.h"
#include "store/name_index.h"
#include "tests/store/name_index_fixture.h"
#include "tests/support/temp_dir.h"

namespace qdex::test {
namespace {

// Entries on the longest path from the root, allowed for n entries: one
// more than log base 3/2 of n.
std::size_t ShallowLimit(std::size_t n) {
  return 1 + static_cast<std::size_t>(std::log(static_cast<double>(n)) / std::log(1.5));
}

// The longest run of equal keys in a key order.
std::size_t LongestRun(const std::vector<Entry>& order) {
  std::size_t longest = 0;
  std::size_t run = 0;
  for (std::size_t i = 0; i < order.size(); ++i) {
    run = i > 0 && order[i].Key == order[i - 1].Key ? run + 1 : 1;
    longest = std::max(longest, run);
  }
  return longest;
}

std::string Numbered(int i) {
  std::string digits = std::to_string(i);
  return NameKey("N" + std::string(6 - digits.size(), '0') + digits);
}

struct OrderCase {
  const char* Name;
  std::vector<std::string> Keys;
};

std::vector<OrderCase> OrderCases() {
  constexpr int n = 3000;
  std::vector<OrderCase> cases;
  OrderCase ascending{"ascending", {}}, descending{"descending", {}}, zigzag{"zigzag", {}},
      triples{"each name three times, ascending", {}}, holes{"ascending with holes", {}},
      shuffled{"shuffled", {}};
  for (int i = 0; i < n; ++i) {
    ascending.Keys.push_back(Numbered(i));
    descending.Keys.push_back(Numbered(n - i));
    zigzag.Keys.push_back(Numbered(i % 2 == 0 ? i / 2 : n - i / 2));
    triples.Keys.push_back(Numbered(i / 3));
    holes.Keys.push_back(i % 10 == 9 ? std::string(FreeSlotKey) : Numbered(i));
  }
  shuffled.Keys = ascending.Keys;
  std::shuffle(shuffled.Keys.begin(), shuffled.Keys.end(), std::mt19937(3));
  for (OrderCase* c : {&ascending, &descending, &zigzag, &triples, &holes, &shuffled}) {
    cases.push_back(std::move(*c));
  }
  return cases;
}

TEST(KeepBalancedTest, AddsInAnyOrderKeepKeyOrderAndStayShallow) {
  TempDir dir;
  for (const OrderCase& c : OrderCases()) {
    SCOPED_TRACE(c.Name);
    NameIndex plain;
    AddAll(plain, c.Keys);
    NameIndex balanced;
    KeepBalanced(balanced);
    std::int32_t pos = 0;
    for (const std::string& key : c.Keys) {
      ASSERT_EQ(AddKey(balanced, key, ++pos, 40), kIndexOk);
      ASSERT_EQ(balanced.CurrentEntry().Pos, pos) << "the cursor is on the entry added";
    }

    const std::vector<Entry> order = InOrder(plain);
    EXPECT_EQ(InOrder(balanced), order);
    EXPECT_EQ(ForwardWalk(balanced), order);
    EXPECT_EQ(BackwardWalk(balanced).size(), order.size());
    // Equal keys never to the left, so the file reads back as it was.
    EXPECT_TRUE(WellFormed(balanced, true));
    EXPECT_LE(Height(balanced), ShallowLimit(c.Keys.size()) + LongestRun(order))
        << "the plain tree is " << Height(plain) << " deep";

    SaveIndex(balanced, HostFileSystem(), "QDEX.IDX");
    NameIndex loaded;
    ASSERT_EQ(LoadIndex(loaded, HostFileSystem(), "QDEX.IDX"), kIndexOk);
    EXPECT_EQ(Shape(loaded), Shape(balanced));
    EXPECT_EQ(InOrder(loaded), order);
  }
}

TEST(KeepBalancedTest, DegradedTreeIsRebuiltAtOnceAroundTheCursor) {
  struct Case {
    const char* Name;
    bool Rebuilt;
    std::vector<std::string> Keys;
  };
  std::vector<Case> cases = {{"a chain of 2000", true, {}},
                             {"a chain with equal keys", true, {}},
                             {"a shallow tree", false, {}}};
  for (int i = 0; i < 2000; ++i) {
    cases[0].Keys.push_back(Numbered(i));
    cases[1].Keys.push_back(Numbered(i / 4));
  }
  cases[2].Keys = {Numbered(4), Numbered(2), Numbered(6), Numbered(1), Numbered(3), Numbered(5)};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    NameIndex index;
    AddAll(index, c.Keys);
    const std::vector<Entry> order = InOrder(index);
    const std::string shape = Shape(index);
    const std::int32_t cursor_pos = static_cast<std::int32_t>(c.Keys.size() / 3);
    MoveToPos(index, cursor_pos);
    const NodeRef cursor = index.Current;

    KeepBalanced(index);
    EXPECT_TRUE(index.Balanced);
    EXPECT_EQ(index.Current, cursor);
    EXPECT_EQ(InOrder(index), order);
    EXPECT_TRUE(WellFormed(index, true));
    EXPECT_EQ(Shape(index) != shape, c.Rebuilt);
    EXPECT_LE(Height(index), ShallowLimit(c.Keys.size()) + LongestRun(order));
  }
}

// Random adds (keys in rising order mostly, so that rebuilds happen, and
// keys from a small pool, so that equal keys and holes meet), deletes,
// replaces and finds against a list kept in key order. One test a seed:
// the whole tree is checked after every step, and the seeds run side by
// side.
class KeepBalancedEditsTest : public ::testing::TestWithParam<unsigned> {};

TEST_P(KeepBalancedEditsTest, RandomEditsMatchASortedList) {
  const std::vector<std::string> pool = {"",      "A",      "AB", std::string(FreeSlotKey),
                                         "N0001", "N0002X", "Z",  NameKey("SMITH", "JO")};
  std::mt19937 rng(GetParam());
  NameIndex index;
  KeepBalanced(index);
  std::vector<Entry> model;
  std::int32_t next_pos = 1;
  int rising = 0;
  auto model_insert = [&](const Entry& e) {
    auto at = std::upper_bound(model.begin(), model.end(), e, [](const Entry& a, const Entry& b) {
      return KeyLess(a.Key, b.Key);
    });
    model.insert(at, e);
  };
  auto new_key = [&] {
    if (rng() % 3 == 0) return pool[rng() % pool.size()];
    return "N" + std::to_string(100000 + rising++);
  };
  for (int step = 0; step < 1500; ++step) {
    const int op = static_cast<int>(rng() % 10);
    if (model.empty() || op < 6) {
      std::string key = new_key();
      std::int32_t pos = next_pos++;
      ASSERT_EQ(AddKey(index, key, pos, 30), kIndexOk);
      ASSERT_EQ(index.CurrentEntry().Pos, pos) << "step " << step;
      model_insert({key, pos, 30});
    } else if (op < 8) {
      std::size_t i = rng() % model.size();
      MoveToPos(index, model[i].Pos);
      if (op == 6) {
        ASSERT_EQ(DeleteCurrent(index), kIndexOk);
        if (i == 0) {
          EXPECT_EQ(index.Current, kNoNode) << "step " << step;
        } else {
          EXPECT_EQ(index.CurrentEntry().Pos, model[i - 1].Pos) << "step " << step;
        }
        model.erase(model.begin() + static_cast<std::ptrdiff_t>(i));
      } else {
        std::int32_t pos = next_pos++;
        ASSERT_EQ(ReplaceKey(index, FreeSlotKey, pos, 0), kIndexOk);
        EXPECT_EQ(index.CurrentEntry().Pos, pos) << "step " << step;
        model.erase(model.begin() + static_cast<std::ptrdiff_t>(i));
        model_insert({std::string(FreeSlotKey), pos, 0});
      }
    } else {
      std::string search = new_key().substr(0, 1 + rng() % 4);
      auto match = std::find_if(model.begin(), model.end(), [&](const Entry& e) {
        return std::string_view(e.Key).starts_with(search);
      });
      NodeRef before = index.Current;
      int status = FindKey(index, search);
      if (match == model.end()) {
        EXPECT_EQ(status, kIndexNotFound) << "search \"" << search << "\"";
        EXPECT_EQ(index.Current, before);
      } else {
        ASSERT_EQ(status, kIndexOk) << "search \"" << search << "\"";
        EXPECT_EQ(index.CurrentEntry().Pos, match->Pos) << "search \"" << search << "\"";
      }
    }
    ASSERT_EQ(InOrder(index), model) << "step " << step;
    ASSERT_TRUE(WellFormed(index, true)) << "step " << step;
  }
  EXPECT_LE(Height(index), ShallowLimit(model.size()) + LongestRun(model));
}

INSTANTIATE_TEST_SUITE_P(Seeds, KeepBalancedEditsTest, ::testing::Range(1u, 13u));

}  // namespace
}  // namespace qdex::test
