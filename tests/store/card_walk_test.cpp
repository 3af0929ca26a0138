// The fast walk over every live card gives what the card operations give:
// the same cards in the same order, holes passed over, damaged records and
// positions past the file read as safely.

#include "store/card_walk.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/files.h"
#include "store/card_ops.h"
#include "store/store_internal.h"
#include "tests/support/cards.h"
#include "tests/support/temp_dir.h"

namespace qdex::test {
namespace {

class CardWalkTest : public ::testing::Test {
 protected:
  void SetUp() override { CreateStore(store, "QDEX.DAT", "QDEX.IDX"); }

  void Add(const std::string& last, const std::string& note = "") {
    CardRecord card = MakeCard(last, "", note);
    AddCard(store, card);
  }

  // Cards and cursor entries as FirstCard and NextCard give them.
  std::vector<std::pair<NodeRef, CardRecord>> ByCardOperations() {
    std::vector<std::pair<NodeRef, CardRecord>> cards;
    CardRecord card;
    FirstCard(store, card);
    for (std::int32_t i = 0; i < EntryCount(store.Index()); ++i) {
      cards.emplace_back(store.Index().Current, card);
      NextCard(store, card);
    }
    return cards;
  }

  std::vector<std::pair<NodeRef, CardRecord>> ByWalk() {
    std::vector<std::pair<NodeRef, CardRecord>> cards;
    CardWalk walk(store);
    for (bool more = WalkToFirstCard(walk); more; more = WalkToNextCard(walk)) {
      CardRecord card;
      ReadWalkCard(walk, card);
      cards.emplace_back(store.Index().Current, card);
    }
    return cards;
  }

  void ExpectSameAsCardOperations() {
    auto expected = ByCardOperations();
    auto walked = ByWalk();
    ASSERT_EQ(walked.size(), expected.size());
    for (std::size_t i = 0; i < walked.size(); ++i) {
      EXPECT_EQ(walked[i].first, expected[i].first) << i;
      EXPECT_TRUE(SameCard(walked[i].second, expected[i].second)) << i;
    }
  }

  TempDir dir;
  Store store{HostFileSystem()};
};

TEST_F(CardWalkTest, EmptyAndHoleOnlyIndexesHaveNoCards) {
  CardWalk walk(store);
  EXPECT_FALSE(WalkToFirstCard(walk));
  Add("Only");
  CardRecord card;
  FirstCard(store, card);
  DeleteCard(store, card);
  const NodeRef cursor = store.Index().Current;
  EXPECT_FALSE(WalkToFirstCard(walk));
  EXPECT_EQ(store.Index().Current, cursor);
}

TEST_F(CardWalkTest, SameCardsInKeyOrderAsTheCardOperations) {
  for (const char* name : {"Smith", "Brown", "Adams", "Zorn", "Miller", "Brown"}) Add(name, name);
  CardRecord card;
  ASSERT_TRUE(FindCard(store, card, "MILLER"));
  DeleteCard(store, card);  // a hole among the cards
  ASSERT_TRUE(FindCard(store, card, "ADAMS"));
  ReplaceCard(store, card);  // the old version becomes a hole
  ExpectSameAsCardOperations();
  CardWalk walk(store);
  ASSERT_TRUE(WalkToFirstCard(walk));
  int steps = 1;
  while (WalkToNextCard(walk)) ++steps;
  EXPECT_EQ(steps, 5);
  // After the last card the cursor stays on it.
  CardRecord last;
  ReadWalkCard(walk, last);
  EXPECT_EQ(last.LastName.View(), "Zorn");
}

TEST_F(CardWalkTest, DamagedRecordsAndPositionsPastTheEndDecodeAsACardReadWould) {
  Add("Alpha");
  Add("Beta");
  Add("Gamma");
  // Beta's entry points into the last bytes of the file, Gamma's past its
  // end; Alpha's record loses its separators.
  CardRecord card;
  ASSERT_TRUE(FindCard(store, card, "BETA"));
  StateOf(store).Index.CurrentEntry().Pos = static_cast<std::int32_t>(store.DataSize() - 5);
  ASSERT_TRUE(FindCard(store, card, "GAMMA"));
  StateOf(store).Index.CurrentEntry().Pos = static_cast<std::int32_t>(store.DataSize() + 100);
  ASSERT_TRUE(FindCard(store, card, "ALPHA"));
  const std::vector<std::uint8_t> noise(40, 'x');
  WriteRecordBytes(store, store.Index().CurrentEntry().Pos, noise);
  ExpectSameAsCardOperations();
}

}  // namespace
}  // namespace qdex::test
