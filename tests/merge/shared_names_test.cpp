// The duplicate dialogue over a store where names are shared, at the start
// and at the end of the name order: B and ESC drop exactly card A, the
// first stored card with the key, and no other.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "console/keyboard.h"
#include "tests/merge/merge_fixture.h"

namespace qdex::test {
namespace {

struct SharedNameCase {
  const char* Name;
  SeedCard Source;
  int Key;
  std::vector<std::string> Left;  // first note lines, in any order
};

class SharedNamesTest : public MergeTest, public ::testing::WithParamInterface<SharedNameCase> {};

TEST_P(SharedNamesTest, ChoiceDropsOnlyTheFirstCardWithTheName) {
  const SharedNameCase& c = GetParam();
  MakeTarget({{"Adams", "Amanda", "first"},
              {"Young", "William", "third"},
              {"Adams", "Amanda", "second"},
              {"Young", "William", "fourth"}});
  MakeSource({c.Source});
  device.Key(c.Key);

  EXPECT_EQ(Run({"OLD"}), 0);

  EXPECT_EQ(device.KeysLeft(), 0u);
  // The pack may turn the order of equal names round.
  std::vector<std::string> left;
  for (const StoredCard& card : CardsInStore()) left.push_back(card.Note);
  std::sort(left.begin(), left.end());
  std::vector<std::string> expected = c.Left;
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(left, expected);
}

INSTANTIATE_TEST_SUITE_P(Choices, SharedNamesTest,
                         ::testing::Values(SharedNameCase{"BReplacesTheFirstCard",
                                                          {"Adams", "Amanda", "source"},
                                                          'B',
                                                          {"second", "source", "third", "fourth"}},
                                           SharedNameCase{"EscDropsTheFirstCard",
                                                          {"Adams", "Amanda", "source"},
                                                          kKeyEsc,
                                                          {"second", "third", "fourth"}},
                                           SharedNameCase{"BReplacesTheFirstOfTheLastNames",
                                                          {"Young", "William", "source"},
                                                          'B',
                                                          {"first", "second", "source", "fourth"}},
                                           SharedNameCase{"EscDropsTheFirstOfTheLastNames",
                                                          {"Young", "William", "source"},
                                                          kKeyEsc,
                                                          {"first", "second", "fourth"}}),
                         [](const ::testing::TestParamInfo<SharedNameCase>& param_info) {
                           return param_info.param.Name;
                         });

}  // namespace
}  // namespace qdex::test
