// Crashes at every moment of a change: after the file system loses a random
// part of what was not flushed and the machine restarts, the pair opens,
// every entry's record decodes inside the data file under its own key, no
// two entries share a byte, and the cards are those before the change or
// those after it, never fewer.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/pc_error.h"
#include "store/card_ops.h"
#include "store/data_file.h"
#include "store/pack.h"
#include "tests/support/cards.h"
#include "tests/support/crash_file_system.h"
#include "tests/support/temp_dir.h"

namespace qdex::test {
namespace {

using CardSet = std::multiset<std::string>;

// A card as a text that tells every field apart.
std::string Describe(const CardRecord& card) {
  return card.LastName.Str() + "|" + card.FirstName.Str() + "|" + card.Notes[0].Str();
}

// The pair every run starts from: live cards, two holes (DELTA and the long
// ECHO deleted), all of it on disk.
void MakeBase(CrashFileSystem& fs) {
  Store store(fs);
  OpenStore(store, kDataFileName, kIndexFileName);
  for (const char* name : {"CHARLIE", "ALPHA", "BRAVO", "DELTA", "ECHO"}) {
    CardRecord card = MakeCard(name, "Ann", std::string(name) == "ECHO" ? "a long note line" : "");
    AddCard(store, card);
  }
  CardRecord card;
  for (const char* name : {"DELTA", "ECHO"}) {
    ReadCardByKey(store, card, name);
    DeleteCard(store, card);
  }
  CloseStore(store);
  fs.FlushAll();
}

// One change as a program makes it, ending with its commit.
struct Change {
  const char* Name;
  std::function<void(Store&)> Run;
};

void PrintTo(const Change& c, std::ostream* os) { *os << c.Name; }

const Change kChanges[] = {
    {"add",
     [](Store& store) {
       CardRecord card = MakeCard("FOXTROT", "Fay");
       AddCard(store, card);
       CommitStore(store);
     }},
    {"edit",
     [](Store& store) {
       CardRecord card;
       ReadCardByKey(store, card, "BRAVO");
       card.Notes[0].Assign("moved to Salem");
       ReplaceCard(store, card);
       CommitStore(store);
     }},
    {"delete",
     [](Store& store) {
       CardRecord card;
       ReadCardByKey(store, card, "CHARLIE");
       DeleteCard(store, card);
       CommitStore(store);
     }},
    {"pack", [](Store& store) { PackStore(store); }},
    {"quit", [](Store& store) { CloseStore(store); }},
};

// The integrity check after a restart; gives the live cards.
CardSet CheckedCards(CrashFileSystem& fs) {
  Store store(fs);
  OpenStore(store, kDataFileName, kIndexFileName);
  CardSet cards;
  std::vector<std::pair<std::int64_t, std::int64_t>> stretches;
  for (NodeRef at : PreOrder(store.Index())) {
    const IndexNode& entry = store.Index()[at];
    EXPECT_GE(entry.Pos, static_cast<std::int32_t>(kHeaderSize)) << entry.Key.Str();
    EXPECT_GE(entry.Len, 0) << entry.Key.Str();
    EXPECT_LE(entry.Pos + entry.Len, store.DataSize()) << entry.Key.Str() << " runs past the end";
    stretches.push_back({entry.Pos, entry.Pos + entry.Len});
    if (IsHoleKey(entry.Key.View())) continue;
    std::span<const std::uint8_t> bytes = ReadRecordBytes(store, entry.Pos);
    CardRecord card = DecodeCard(bytes);
    PackedCard again = EncodeCard(card);
    EXPECT_EQ(again.Length, entry.Len) << entry.Key.Str();
    EXPECT_TRUE(bytes.size() >= again.Length &&
                std::equal(again.Record().begin(), again.Record().end(), bytes.begin()))
        << entry.Key.Str() << ": the record is not a whole card";
    EXPECT_EQ(MakeNameKey(card), entry.Key.Str());
    cards.insert(Describe(card));
  }
  std::sort(stretches.begin(), stretches.end());
  for (std::size_t i = 1; i < stretches.size(); ++i) {
    EXPECT_LE(stretches[i - 1].second, stretches[i].first) << "two entries share bytes";
  }
  for (const std::string& name : fs.Names()) {
    EXPECT_EQ(name.find(kPackSuffix), std::string::npos) << name << " was left behind";
  }
  CloseStore(store);
  return cards;
}

CardSet CardsAfter(const Change& change) {
  CrashFileSystem fs(0);
  MakeBase(fs);
  {
    Store store(fs);
    OpenStore(store, kDataFileName, kIndexFileName);
    change.Run(store);
  }
  return CheckedCards(fs);
}

class CrashTest : public ::testing::TestWithParam<Change> {};

TEST_P(CrashTest, EveryCrashPointLeavesTheOldOrTheNewPairWhole) {
  const Change& change = GetParam();
  CrashFileSystem plain(0);
  MakeBase(plain);
  const CardSet before = CheckedCards(plain);
  const CardSet after = CardsAfter(change);
  ASSERT_EQ(before.size(), 3u);

  int crashes = 0;
  int old_pairs = 0;
  int new_pairs = 0;
  for (std::uint64_t seed = 1; seed <= 4; ++seed) {
    bool ran_through = false;
    for (std::size_t n = 1; !ran_through && n < 400; ++n) {
      SCOPED_TRACE(std::string(change.Name) + ", seed " + std::to_string(seed) +
                   ", crash at operation " + std::to_string(n));
      CrashFileSystem fs(seed * 1000 + n);
      MakeBase(fs);
      try {
        Store store(fs);
        OpenStore(store, kDataFileName, kIndexFileName);
        fs.CrashAfter(n);
        change.Run(store);
        ran_through = true;
        fs.CrashAfter(0);
      } catch (const SimulatedCrash&) {
        ++crashes;
      }
      fs.Restart();
      CardSet found;
      try {
        found = CheckedCards(fs);
      } catch (const RuntimeError& error) {
        ADD_FAILURE() << "the pair does not open: " << error.what();
        continue;
      }
      if (found == before) ++old_pairs;
      if (found == after) ++new_pairs;
      EXPECT_TRUE(found == before || found == after) << "cards lost or mixed";
    }
    EXPECT_TRUE(ran_through);
  }
  EXPECT_GT(crashes, 0);
  EXPECT_GT(old_pairs, 0);
  EXPECT_GT(new_pairs, 0);
}

// The backup pair holds the store as it was when the pack began, changes
// not yet flushed included, once the pack is done: a crash just after it
// leaves them on the disk.
TEST(CrashAfterPackTest, BackupPairKeepsTheCardsNotYetFlushedWhenThePackBegan) {
  const CardRecord cards[] = {MakeCard("ALPHA", "Ann"), MakeCard("BRAVO", "Ann"),
                              MakeCard("CHARLIE", "Ann"), MakeCard("FOXTROT", "Fay")};
  for (std::uint64_t seed = 1; seed <= 8; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    CrashFileSystem fs(seed);
    MakeBase(fs);
    try {
      Store store(fs);
      OpenStore(store, kDataFileName, kIndexFileName);
      CardRecord card = cards[3];
      AddCard(store, card);  // its bytes are written, not flushed
      PackStore(store);
      fs.CrashAfter(1);  // at the next change after the pack
      CardRecord other = MakeCard("GOLF");
      AddCard(store, other);
      ADD_FAILURE() << "no crash";
    } catch (const SimulatedCrash&) {
    }
    fs.Restart();
    Store backup(fs);
    OpenStore(backup, kDataBackupName, kIndexBackupName);
    for (const CardRecord& card : cards) {
      SCOPED_TRACE(card.LastName.Str());
      CardRecord read;
      ASSERT_TRUE(ReadCardByKey(backup, read, MakeNameKey(card)));
      EXPECT_EQ(Describe(read), Describe(card));
    }
    CloseStore(backup);
  }
}

// The open that puts a cut-short pack right may crash too: the open after
// that finishes (or undoes) what is left.
TEST(CrashWhileRecoveringTest, EveryCrashOfTheRecoveryLeavesItToTheNextOpen) {
  CrashFileSystem plain(0);
  MakeBase(plain);
  const CardSet before = CheckedCards(plain);
  int recoveries_crashed = 0;
  bool packed = false;
  for (std::size_t n = 1; !packed && n < 400; ++n) {
    for (std::size_t k = 1; !packed && k <= 6; ++k) {
      SCOPED_TRACE("pack crashed at " + std::to_string(n) + ", recovery at " + std::to_string(k));
      CrashFileSystem fs(n * 10 + k);
      MakeBase(fs);
      try {
        Store store(fs);
        OpenStore(store, kDataFileName, kIndexFileName);
        fs.CrashAfter(n);
        PackStore(store);
        packed = true;
      } catch (const SimulatedCrash&) {
      }
      fs.Restart();
      try {
        Store store(fs);
        fs.CrashAfter(k);
        OpenStore(store, kDataFileName, kIndexFileName);
        fs.CrashAfter(0);
      } catch (const SimulatedCrash&) {
        ++recoveries_crashed;
      }
      fs.Restart();
      EXPECT_EQ(CheckedCards(fs), before);
    }
    if (HasFailure()) return;
  }
  EXPECT_TRUE(packed);
  EXPECT_GT(recoveries_crashed, 0);
}

INSTANTIATE_TEST_SUITE_P(Changes, CrashTest, ::testing::ValuesIn(kChanges),
                         [](const ::testing::TestParamInfo<Change>& param_info) {
                           return std::string(param_info.param.Name);
                         });

}  // namespace
}  // namespace qdex::test
