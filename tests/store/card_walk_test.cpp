// The fast walk over every live card gives what the card operations give:
// the same cards in the same order, holes passed over, damaged records and
// positions past the file read as safely.

#include "store/card_walk.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/pc_error.h"
#include "store/card_ops.h"
#include "store/store_internal.h"
#include "tests/support/cards.h"
#include "tests/support/faulty_file_system.h"
#include "tests/support/heap_meter.h"
#include "tests/support/temp_dir.h"

namespace qdex::test {
namespace {

// The host's files, which a walk maps, and the same files through a file
// system that cannot map them, whose walk reads each card at its place.
enum class WalkFiles { Mapped, Read };

std::string WalkFilesName(const ::testing::TestParamInfo<WalkFiles>& info) {
  return info.param == WalkFiles::Mapped ? "Mapped" : "Read";
}

class CardWalkTest : public ::testing::TestWithParam<WalkFiles> {
 protected:
  void SetUp() override { CreateStore(store, "QDEX.DAT", "QDEX.IDX"); }

  FileSystem& Files() {
    if (GetParam() == WalkFiles::Mapped) return HostFileSystem();
    return unmappable;
  }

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
  FaultyFileSystem unmappable;
  Store store{Files()};
};

INSTANTIATE_TEST_SUITE_P(Files, CardWalkTest, ::testing::Values(WalkFiles::Mapped, WalkFiles::Read),
                         WalkFilesName);

TEST_P(CardWalkTest, EmptyAndHoleOnlyIndexesHaveNoCards) {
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

TEST_P(CardWalkTest, SameCardsInKeyOrderAsTheCardOperations) {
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

// A walk goes on from wherever the cursor is, also when something moved it
// between two steps (a search that jumps to a key): the card after the one
// the walk looked ahead from is not taken for the card after the cursor.
TEST_P(CardWalkTest, GoesOnFromWhereTheCursorWasMoved) {
  for (const char* name : {"Adams", "Brown", "Clark", "Dunn", "Evans", "Ford"}) Add(name);
  auto last_name = [](CardWalk& walk) {
    CardRecord card;
    ReadWalkCard(walk, card);
    return std::string(card.LastName.View());
  };
  CardWalk walk(store);
  ASSERT_TRUE(WalkToFirstCard(walk));
  EXPECT_EQ(last_name(walk), "Adams");
  ASSERT_TRUE(WalkToNextCard(walk));
  EXPECT_EQ(last_name(walk), "Brown");
  CardRecord card;
  ASSERT_TRUE(FindCard(store, card, "DUNN"));
  ASSERT_TRUE(WalkToNextCard(walk));
  EXPECT_EQ(last_name(walk), "Evans");
  ASSERT_TRUE(FindCard(store, card, "ADAMS"));
  ASSERT_TRUE(WalkToNextCard(walk));
  EXPECT_EQ(last_name(walk), "Brown");
  ASSERT_TRUE(WalkToNextCard(walk));
  EXPECT_EQ(last_name(walk), "Clark");
  ASSERT_TRUE(FindCard(store, card, "FORD"));
  EXPECT_FALSE(WalkToNextCard(walk));
  EXPECT_EQ(last_name(walk), "Ford");
}

TEST_P(CardWalkTest, DamagedRecordsAndPositionsPastTheEndDecodeAsACardReadWould) {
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

// Cards of about 300 bytes, so that a few hundred of them fill many pages.
CardRecord FullCard(int n) {
  CardRecord card = MakeCard("Name" + std::to_string(n), "First", std::string(30, 'n'));
  card.CareOf = std::string(25, 'c');
  card.Address1 = std::string(25, 'a');
  card.Address2 = std::string(25, 'b');
  card.City = std::string(15, 'y');
  for (PhoneEntry& phone : card.Phones) phone.Number = std::string(20, '5');
  for (int i = 1; i < kNoteLines; ++i)
    card.Notes[static_cast<std::size_t>(i)] = std::string(30, 'o');
  return card;
}

class CardWalkFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CreateStore(store, "QDEX.DAT", "QDEX.IDX");
    for (int n = 0; n < kCards; ++n) {
      CardRecord card = FullCard(n);
      AddCard(store, card);
    }
  }

  static constexpr int kCards = 2000;
  TempDir dir;
  Store store{HostFileSystem()};
};

// Another program cuts the data file short while a walk reads it: the walk
// ends in a read error of the data file, as a failing read does.
TEST_F(CardWalkFileTest, FileCutShorterDuringAWalkIsAReadError) {
  CardWalk walk(store);
  ASSERT_TRUE(WalkToFirstCard(walk));
  CardRecord card;
  ReadWalkCard(walk, card);
  EXPECT_EQ(card.LastName.View(), "Name0");
  ASSERT_EQ(::truncate(store.DataPath().c_str(), 4096), 0);
  try {
    // Each card at most once: the walk must stop before it gets round.
    for (int n = 1; n < kCards && WalkToNextCard(walk); ++n) ReadWalkCard(walk, card);
    FAIL() << "the walk read past the end of the file without an error";
  } catch (const RuntimeError& error) {
    EXPECT_EQ(error.Code, kErrDiskRead);
    EXPECT_EQ(error.Place, "ReadCard");
  }
}

// A walk takes no copy of the data file: what it holds is the same for a
// file of 600 KB as for one of a few cards.
TEST_F(CardWalkFileTest, AWalkHoldsNoCopyOfTheFile) {
  ASSERT_GT(store.DataSize(), 500 * 1024);
  HeapMeter meter;
  CardWalk walk(store);
  CardRecord card;
  int cards = 0;
  for (bool more = WalkToFirstCard(walk); more; more = WalkToNextCard(walk)) {
    ReadWalkCard(walk, card);
    ++cards;
  }
  EXPECT_EQ(cards, kCards);
  EXPECT_LT(meter.PeakBytes(), std::size_t{64} * 1024);
}

}  // namespace
}  // namespace qdex::test
