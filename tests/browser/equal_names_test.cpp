// Cards that share a name: F4, F2 and the arrows show the card that
// follows or precedes in name order, wherever the shared names stand.

#include <algorithm>
#include <cstddef>
#include <ostream>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "browser/browser.h"
#include "store/card_ops.h"
#include "store/name_index.h"
#include "store/pack.h"
#include "tests/browser/browser_fixture.h"
#include "tests/support/crash_file_system.h"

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
                         [](const ::testing::TestParamInfo<DeleteCase>& param_info) {
                           return std::string(param_info.param.Name);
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
                         [](const ::testing::TestParamInfo<UpCase>& param_info) {
                           return std::string(param_info.param.Name);
                         });

// Names that begin with two blanks sort before the holes, so that holes
// come last in key order; the last card is still a card.
TEST_F(EqualNamesTest, UpFromTheFirstCardPassesTheHolesAfterTheLastCard) {
  SeedCardsNamed({{"Zorn", "Zoe"}, {"Quinn", "Quy"}}, ".");
  {
    Store seeded(HostFileSystem());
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
  ASSERT_EQ(TreeSize(store.Index()), 5u) << "two holes";
  ASSERT_EQ(browser.CurrentCard.City.Str(), "One");
  ASSERT_TRUE(DispatchCommand(browser, kKeyUp));
  EXPECT_EQ(browser.CurrentCard.City.Str(), "Three");
  EXPECT_EQ(CityShown(), PaddedTo("Three", 5));
  ASSERT_TRUE(DispatchCommand(browser, kKeyUp));
  EXPECT_EQ(browser.CurrentCard.City.Str(), "Two");
}

// The key search offers the cards of a shared name one by one, also at the
// end of the name order, and leaves the cursor on the card it ends with.
struct KeySearchCase {
  const char* Name;
  const char* Key;
  const char* Answers;
  const char* Current;
  const char* Next;  // after Down
};

void PrintTo(const KeySearchCase& c, std::ostream* os) { *os << c.Name; }

class EqualNamesKeySearchTest : public EqualNamesTest,
                                public ::testing::WithParamInterface<KeySearchCase> {};

TEST_P(EqualNamesKeySearchTest, OffersEachCardOfTheName) {
  const KeySearchCase& c = GetParam();
  Start(TwoPairs());
  ASSERT_TRUE(DispatchCommand(browser, kKeyDown));  // on Two
  device.Type(c.Answers);
  const bool accepted = std::string(c.Answers).back() == 'y';
  if (!accepted) device.Key(kKeyEnter);  // for the message
  EXPECT_EQ(KeySearch(browser, c.Key), accepted ? 1 : 0);
  EXPECT_EQ(browser.CurrentCard.City.Str(), c.Current);
  ASSERT_TRUE(DispatchCommand(browser, kKeyDown));
  EXPECT_EQ(browser.CurrentCard.City.Str(), c.Next);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, EqualNamesKeySearchTest,
    ::testing::Values(KeySearchCase{"FirstOfTheFirstName", "ADAMS", "y", "One", "Two"},
                      KeySearchCase{"SecondOfTheFirstName", "ADAMS", "ny", "Two", "Three"},
                      KeySearchCase{"FirstOfTheLastName", "YOUNG", "y", "Three", "Four"},
                      KeySearchCase{"SecondOfTheLastName", "YOUNG", "ny", "Four", "One"},
                      KeySearchCase{"LastNameRefused", "YOUNG", "nn", "Two", "Three"}),
    [](const ::testing::TestParamInfo<KeySearchCase>& param_info) {
      return std::string(param_info.param.Name);
    });

// ---------------------------------------------------------------------------
// Random deletes, edits and additions through the browser's own commands,
// checked against a model of the name order: the cards sorted by key, cards
// with equal keys in the order the index keeps them (a card stored goes
// after the cards already there with its key).

struct Pick {
  const char* Last;
  const char* First;
};

// Few names, so that most keys are shared: names that begin with blanks
// (before the holes), then keys at the start, in the middle and at the end
// of the letters, one key the beginning of another, keys equal in spite of
// their case. The blank-led names cannot be typed and are only stored
// beforehand.
constexpr Pick kNames[] = {{"", "Ann"},          {"  Ames", "Al"},     {"Adams", "Amanda"},
                           {"adams", "AMANDA"},  {"Adams", ""},        {"Baker", "Bo"},
                           {"Young", "William"}, {"YOUNG", "Williams"}};
constexpr std::size_t kFirstTypedName = 2;

enum class Shape { RandomOrder, RightChain, LeftChain, Packed, LoadedBalanced };

struct ModelCard {
  std::string Key;
  std::string City;
};

struct ShapeCase {
  const char* Name;
  Shape Build;
};

void PrintTo(const ShapeCase& c, std::ostream* os) { *os << c.Name; }

class NameOrderModelTest : public ::testing::TestWithParam<std::tuple<ShapeCase, unsigned>> {
 protected:
  void SetUp() override { InitScreen(con); }

  CardRecord NewCard(std::size_t first_name) {
    const Pick& pick = kNames[first_name + Roll(std::size(kNames) - first_name)];
    return CardIn(pick.Last, pick.First, ("c" + std::to_string(serial_++)).c_str());
  }
  std::size_t Roll(std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(random_);
  }

  static std::vector<std::string> Cities(const std::vector<ModelCard>& cards) {
    std::vector<std::string> cities;
    for (const ModelCard& card : cards) cities.push_back(card.City);
    return cities;
  }

  // The live cards as the store walks them.
  std::vector<ModelCard> Walk() {
    std::vector<ModelCard> cards;
    CardRecord card;
    FirstCard(store, card);
    for (std::int32_t i = 0; i < EntryCount(store.Index()); ++i) {
      cards.push_back({MakeNameKey(card), card.City.Str()});
      NextCard(store, card);
    }
    return cards;
  }

  // A store of the shape asked for, with holes (but for the pack, which
  // drops them), and the model of its order.
  void Build(Shape shape, bool blank_led) {
    CreateStore(store, kDataFileName, kIndexFileName);
    std::vector<CardRecord> cards;
    for (int i = 0; i < 24; ++i) cards.push_back(NewCard(blank_led ? 0 : kFirstTypedName));
    auto by_key = [](const CardRecord& a, const CardRecord& b) {
      return CompareKeys(MakeNameKey(a), MakeNameKey(b)) < 0;
    };
    if (shape == Shape::RightChain || shape == Shape::LeftChain) {
      std::stable_sort(cards.begin(), cards.end(), by_key);
    }
    if (shape == Shape::LeftChain) std::reverse(cards.begin(), cards.end());
    for (CardRecord& card : cards) AddCard(store, card);
    // Sorted by key; equal keys as they were added.
    std::stable_sort(cards.begin(), cards.end(), by_key);
    std::vector<ModelCard> expected;
    for (const CardRecord& card : cards) expected.push_back({MakeNameKey(card), card.City.Str()});
    for (int i = 0; i < 4; ++i) {
      const std::size_t victim = Roll(expected.size());
      CardRecord card;
      FirstCard(store, card);
      for (std::size_t at = 0; at < victim; ++at) NextCard(store, card);
      ASSERT_EQ(card.City.Str(), expected[victim].City);
      DeleteCard(store, card);
      expected.erase(expected.begin() + static_cast<long>(victim));
    }
    if (shape == Shape::Packed) PackStore(store);
    if (shape == Shape::LoadedBalanced) {
      BalanceStoreIndex(store);
      CloseStore(store);
      OpenStore(store, kDataFileName, kIndexFileName);
    }
    model_ = Walk();
    ASSERT_TRUE(std::is_sorted(model_.begin(), model_.end(), [](const auto& a, const auto& b) {
      return CompareKeys(a.Key, b.Key) < 0;
    }));
    if (shape == Shape::Packed || shape == Shape::LoadedBalanced) {
      // A rotated tree, reloaded, may hold equal keys in another order.
      std::vector<std::string> have = Cities(model_);
      std::vector<std::string> want = Cities(expected);
      std::sort(have.begin(), have.end());
      std::sort(want.begin(), want.end());
      ASSERT_EQ(have, want);
    } else {
      ASSERT_EQ(Cities(model_), Cities(expected));
    }
    ASSERT_EQ(model_.size(), 20u);
    FirstCard(store, browser.CurrentCard);
    current_ = 0;
  }

  // The card on screen is the model's current one, and the cursor is on it.
  void ExpectCurrent(const char* after) {
    ASSERT_EQ(browser.CurrentCard.City.Str(), model_[current_].City)
        << after << ": card " << current_ << " of " << model_.size();
    CardRecord at;
    ReadCurrentCard(store, at);
    ASSERT_EQ(at.City.Str(), model_[current_].City) << after << ": the cursor";
  }

  // Down or Up, whichever is shorter, each card on the way checked.
  void MoveTo(std::size_t target) {
    const std::size_t n = model_.size();
    const std::size_t forward = (target + n - current_) % n;
    const bool down = forward <= n - forward;
    for (std::size_t step = 0; step < (down ? forward : n - forward); ++step) {
      ASSERT_TRUE(DispatchCommand(browser, down ? kKeyDown : kKeyUp));
      current_ = down ? (current_ + 1) % n : (current_ + n - 1) % n;
      ASSERT_NO_FATAL_FAILURE(ExpectCurrent(down ? "Down" : "Up"));
    }
  }

  // Where a card with this key goes: after every card with its key.
  std::size_t PlaceOf(const std::string& key) const {
    std::size_t at = 0;
    while (at < model_.size() && CompareKeys(model_[at].Key, key) <= 0) ++at;
    return at;
  }

  void Delete() {
    device.Key('Y');
    ASSERT_TRUE(DispatchCommand(browser, kKeyF4));
    model_.erase(model_.begin() + static_cast<long>(current_));
    if (current_ == model_.size()) current_ = 0;
    ExpectCurrent("F4");
  }

  void Edit() {
    const CardRecord before = browser.CurrentCard;
    CardRecord after = before;
    if (Roll(4) != 0) {  // else stored again with its name unchanged
      const CardRecord renamed = NewCard(kFirstTypedName);
      for (std::size_t i = 0; i < before.LastName.View().size(); ++i) device.Key(kKeyDel);
      device.Type(renamed.LastName.View()).Key(kKeyTab);
      for (std::size_t i = 0; i < before.FirstName.View().size(); ++i) device.Key(kKeyDel);
      device.Type(renamed.FirstName.View());
      after.LastName = renamed.LastName;
      after.FirstName = renamed.FirstName;
    }
    device.Key(kKeyF10);
    ASSERT_TRUE(DispatchCommand(browser, kKeyF2));
    ASSERT_EQ(browser.CurrentCard.LastName, after.LastName.View());
    ASSERT_EQ(browser.CurrentCard.FirstName, after.FirstName.View());
    model_.erase(model_.begin() + static_cast<long>(current_));
    current_ = PlaceOf(MakeNameKey(after));
    model_.insert(model_.begin() + static_cast<long>(current_),
                  {MakeNameKey(after), after.City.Str()});
    ExpectCurrent("F2");
  }

  void Add() {
    const CardRecord card = NewCard(kFirstTypedName);
    device.Type(card.LastName.View()).Key(kKeyTab).Type(card.FirstName.View());
    for (int i = 0; i < 4; ++i) device.Key(kKeyTab);
    device.Type(card.City.View()).Key(kKeyF10);
    ASSERT_TRUE(DispatchCommand(browser, kKeyF3));
    current_ = PlaceOf(MakeNameKey(card));
    model_.insert(model_.begin() + static_cast<long>(current_),
                  {MakeNameKey(card), card.City.Str()});
    ExpectCurrent("F3");
  }

  CrashFileSystem fs{0};
  HeadlessConsole device;
  Console con{device};
  Store store{fs};
  Browser browser{store, con};
  std::vector<ModelCard> model_;
  std::size_t current_ = 0;
  std::mt19937 random_;
  int serial_ = 0;
};

TEST_P(NameOrderModelTest, CardShownAfterEachChangeFollowsTheNameOrder) {
  const auto& [shape, seed] = GetParam();
  random_.seed(seed);
  ASSERT_NO_FATAL_FAILURE(Build(shape.Build, seed % 2 == 1));
  for (int step = 0; step < 60; ++step) {
    SCOPED_TRACE("step " + std::to_string(step));
    ASSERT_NO_FATAL_FAILURE(MoveTo(Roll(model_.size())));
    const std::size_t roll = Roll(10);
    if (roll < 4 && model_.size() > 1) {
      ASSERT_NO_FATAL_FAILURE(Delete());
    } else if (roll < 8) {
      ASSERT_NO_FATAL_FAILURE(Edit());
    } else {
      ASSERT_NO_FATAL_FAILURE(Add());
    }
  }
  // Once round with Down, and the same order read back from the files.
  for (std::size_t i = 0; i < model_.size(); ++i) {
    ASSERT_TRUE(DispatchCommand(browser, kKeyDown));
    current_ = (current_ + 1) % model_.size();
    ASSERT_NO_FATAL_FAILURE(ExpectCurrent("Down"));
  }
  CloseStore(store);
  OpenStore(store, kDataFileName, kIndexFileName);
  EXPECT_EQ(Cities(Walk()), Cities(model_));
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, NameOrderModelTest,
    ::testing::Combine(::testing::Values(ShapeCase{"RandomOrder", Shape::RandomOrder},
                                         ShapeCase{"ChainToTheRight", Shape::RightChain},
                                         ShapeCase{"ChainToTheLeft", Shape::LeftChain},
                                         ShapeCase{"BalancedByAPack", Shape::Packed},
                                         ShapeCase{"LoadedBalanced", Shape::LoadedBalanced}),
                       ::testing::Range(1u, 5u)),
    [](const ::testing::TestParamInfo<std::tuple<ShapeCase, unsigned>>& param_info) {
      return std::string(std::get<0>(param_info.param).Name) + "Seed" +
             std::to_string(std::get<1>(param_info.param));
    });

}  // namespace
}  // namespace qdex::test
