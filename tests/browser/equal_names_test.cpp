// Cards that share a name: F4, F2 and the arrows show the card that
// follows or precedes in name order, wherever the shared names stand.

#include <ostream>
#include <string>
#include <vector>

#include "browser/browser.h"
#include "store/card_ops.h"
#include "tests/browser/browser_fixture.h"

namespace qdex::test {
namespace {

// Cards told apart by their city, which the card screen shows.
CardRecord CardIn(const char* last, const char* first, const char* city) {
  CardRecord card = CardNamed(last, first);
  card.City.Assign(city);
  return card;
}

// Two pairs of equal names, stored in this order: in name order the
// cities read One, Two, Three, Four.
std::vector<CardRecord> TwoPairs() {
  return {CardIn("Adams", "Amanda", "One"), CardIn("Young", "William", "Three"),
          CardIn("Adams", "Amanda", "Two"), CardIn("Young", "William", "Four")};
}

class EqualNamesTest : public BrowserTest {
 protected:
  void Start(std::vector<CardRecord> cards) {
    qdex::test::SeedCards(".", std::move(cards));
    OpenQdex();
    DrawScreen();
  }
  std::string CityShown() const { return Shown(11, 7, 5); }
};

struct DeleteCase {
  const char* Name;
  int DownKeys;  // moves from the first card before F4
  const char* ShownAfter;
};

void PrintTo(const DeleteCase& c, std::ostream* os) { *os << c.Name; }

class EqualNamesDeleteTest : public EqualNamesTest,
                             public ::testing::WithParamInterface<DeleteCase> {};

TEST_P(EqualNamesDeleteTest, ShowsTheCardThatFollowed) {
  const DeleteCase& c = GetParam();
  Start(TwoPairs());
  for (int i = 0; i < c.DownKeys; ++i) ASSERT_TRUE(DispatchCommand(browser, kKeyDown));
  device.Key('Y');
  ASSERT_TRUE(DispatchCommand(browser, kKeyF4));
  EXPECT_EQ(browser.CurrentCard.City.Str(), c.ShownAfter);
  DrawScreen();
  EXPECT_EQ(CityShown(), PaddedTo(c.ShownAfter, 5));
  // The cursor stands on the card shown: Down goes on from it.
  const std::vector<std::string> order = {"One", "Two", "Three", "Four"};
  std::vector<std::string> left = order;
  left.erase(left.begin() + c.DownKeys);
  std::size_t at = 0;
  while (left[at] != c.ShownAfter) ++at;
  ASSERT_TRUE(DispatchCommand(browser, kKeyDown));
  EXPECT_EQ(browser.CurrentCard.City.Str(), left[(at + 1) % left.size()]);
}

INSTANTIATE_TEST_SUITE_P(Positions, EqualNamesDeleteTest,
                         ::testing::Values(DeleteCase{"FirstOfTheFirstPair", 0, "Two"},
                                           DeleteCase{"SecondOfTheFirstPair", 1, "Three"},
                                           DeleteCase{"FirstOfTheLastPair", 2, "Four"},
                                           DeleteCase{"LastCard", 3, "One"}),
                         [](const ::testing::TestParamInfo<DeleteCase>& info) {
                           return std::string(info.param.Name);
                         });

struct UpCase {
  const char* Name;
  int UpKeys;
  const char* Shown;
};

void PrintTo(const UpCase& c, std::ostream* os) { *os << c.Name; }

class EqualNamesUpTest : public EqualNamesTest, public ::testing::WithParamInterface<UpCase> {};

TEST_P(EqualNamesUpTest, WrapsToTheLastCard) {
  Start(TwoPairs());
  for (int i = 0; i < GetParam().UpKeys; ++i) ASSERT_TRUE(DispatchCommand(browser, kKeyUp));
  EXPECT_EQ(browser.CurrentCard.City.Str(), GetParam().Shown);
  EXPECT_EQ(CityShown(), PaddedTo(GetParam().Shown, 5));
}

INSTANTIATE_TEST_SUITE_P(Keys, EqualNamesUpTest,
                         ::testing::Values(UpCase{"OnceGivesTheLast", 1, "Four"},
                                           UpCase{"TwiceGivesTheOneBefore", 2, "Three"},
                                           UpCase{"AllTheWayRound", 4, "One"}),
                         [](const ::testing::TestParamInfo<UpCase>& info) {
                           return std::string(info.param.Name);
                         });

// Names that begin with two blanks sort before the holes, so that holes
// come last in key order; the last card is still a card.
TEST_F(EqualNamesTest, UpFromTheFirstCardPassesTheHolesAfterTheLastCard) {
  SeedCardsNamed({{"Zorn", "Zoe"}, {"Quinn", "Quy"}}, ".");
  {
    RecordingSpeaker speaker;
    Store seeded(HostFileSystem(), speaker);
    OpenStore(seeded, kDataFileName, kIndexFileName);
    CardRecord card;
    for (const char* key : {"ZORN", "QUINN"}) {
      ASSERT_TRUE(ReadCardByKey(seeded, card, key));
      DeleteCard(seeded, card);
    }
    CloseStore(seeded);
  }
  Start({CardIn("  Ames", "Ann", "One"), CardIn("  Bell", "Bob", "Two"),
         CardIn("  Bell", "Bob", "Three")});
  ASSERT_EQ(TreeSize(store.Index), 5u) << "two holes";
  ASSERT_EQ(browser.CurrentCard.City.Str(), "One");
  ASSERT_TRUE(DispatchCommand(browser, kKeyUp));
  EXPECT_EQ(browser.CurrentCard.City.Str(), "Three");
  EXPECT_EQ(CityShown(), PaddedTo("Three", 5));
  ASSERT_TRUE(DispatchCommand(browser, kKeyUp));
  EXPECT_EQ(browser.CurrentCard.City.Str(), "Two");
}

}  // namespace
}  // namespace qdex::test
