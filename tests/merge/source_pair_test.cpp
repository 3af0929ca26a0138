// The source pair: index records read in file order from bytes laid out by
// hand, cards read whole or one by one, and damage reported by file name.
#include "merge/source_pair.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/pc_error.h"
#include "tests/merge/merge_fixture.h"
#include "tests/support/raw_format.h"

namespace qdex::test {
namespace {

// One index record; the links and the key's unused bytes hold rubbish.
Bytes IndexRecord(const std::string& key, std::int32_t pos, std::int16_t len) {
  Bytes record;
  AppendRawIndexRecord(record, {key, pos, len}, 0xEE);
  return record;
}

void Append(Bytes& to, const Bytes& more) { to.insert(to.end(), more.begin(), more.end()); }

class SourcePairTest : public ::testing::TestWithParam<std::int64_t> {
 protected:
  // OLD.DAT: a header's worth of rubbish, then the hand-written card of
  // Smith, Anna at 1024. OLD.IDX: a hole, then her entry.
  void SetUp() override {
    Bytes data(1024, 0x55);
    for (char c : kFourPhoneRecord) data.push_back(static_cast<std::uint8_t>(c));
    WriteBytes("OLD.DAT", data);
    Bytes index = IndexRecord(" **FREE**", 0, 30);
    Append(index, IndexRecord("SMITH          ANNA", 1024, 100));
    WriteBytes("OLD.IDX", index);
  }

  void Open() {
    ASSERT_EQ(OpenSourcePair(HostFileSystem(), "OLD", source), SourceOpen::Opened);
    source.HoldLimit = GetParam();
  }

  TempDir dir;
  SourcePair source;
};

TEST_P(SourcePairTest, ReadsRecordsInFileOrderAndCardsAtTheirPlace) {
  Open();
  SourceEntry entry;
  ASSERT_TRUE(ReadSourceEntry(source, entry));
  EXPECT_EQ(entry.Key, " **FREE**");
  CardRecord hole = ReadSourceCard(source, entry);
  EXPECT_TRUE(SameCard(hole, BlankCardRecord())) << "a hole gives the blank card";

  ASSERT_TRUE(ReadSourceEntry(source, entry));
  EXPECT_EQ(entry.Key, "SMITH          ANNA");
  EXPECT_EQ(entry.Pos, 1024);
  EXPECT_EQ(entry.Len, 100);
  CardRecord card = ReadSourceCard(source, entry);
  EXPECT_EQ(card.LastName.Str(), "Smith");
  EXPECT_EQ(card.FirstName.Str(), "Anna");
  for (int k = 0; k < kPhoneCount; ++k) {
    EXPECT_EQ(card.Phones[static_cast<std::size_t>(k)].Number.Str(), kFourPhoneNumbers[k]);
    EXPECT_EQ(card.Phones[static_cast<std::size_t>(k)].Label.Str(), kFourPhoneLabels[k]);
  }
  EXPECT_EQ(card.Date.Value, 0x8C2F);
  EXPECT_FALSE(ReadSourceEntry(source, entry));
}

// The whole index is checked before the first record is read: a record
// that claims bytes past the end, or another's, is damaged, and its card is
// merged only where a whole record starts at its place, once.
TEST_P(SourcePairTest, DamagedRecordsHoldACardOnlyWhereAWholeOneStarts) {
  Bytes index = IndexRecord("SMITH          ANNA", 1024, 101);  // one byte past the end
  Append(index, IndexRecord("JONES          JIM", 0x7FFFFFF0, 40));
  Append(index, IndexRecord("SMITH          ANNA", 1024, 100));  // the same bytes again
  Append(index, IndexRecord("HEADER", 1000, 24));                // in the header
  WriteBytes("OLD.IDX", index);
  Open();
  struct Expected {
    bool Damaged;
    bool Whole;
    const char* Why;
  };
  const Expected expected[] = {{true, true, ""},
                               {true, false, "starts past the end of the file"},
                               {true, false, "holds the card of an entry before it"},
                               {true, false, "starts inside the header"}};
  SourceEntry entry;
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.Why);
    ASSERT_TRUE(ReadSourceEntry(source, entry));
    EXPECT_EQ(entry.Damaged, e.Damaged);
    std::string why;
    EXPECT_EQ(SourceCardIsWhole(source, entry, why), e.Whole);
    EXPECT_EQ(why, e.Why);
    if (e.Whole) {
      EXPECT_EQ(ReadSourceCard(source, entry).FirstName.Str(), "Anna");
    }
  }
  EXPECT_FALSE(ReadSourceEntry(source, entry));
}

// A data file that shrinks under a sound record after it was opened ends
// the run, naming it.
TEST_P(SourcePairTest, DataFileShrunkSinceItWasOpenedNamesIt) {
  Open();
  ASSERT_EQ(::truncate("OLD.DAT", 1050), 0);
  SourceEntry entry;
  ASSERT_TRUE(ReadSourceEntry(source, entry));
  ASSERT_TRUE(ReadSourceEntry(source, entry));
  EXPECT_FALSE(entry.Damaged);
  try {
    ReadSourceCard(source, entry);
    ADD_FAILURE() << "the short record was read";
  } catch (const RuntimeError& error) {
    EXPECT_EQ(error.Code, kErrDiskRead);
    EXPECT_EQ(error.Place, "ReadSourceCard OLD.DAT");
  }
}

TEST_P(SourcePairTest, PartialRecordNamesTheIndexAfterTheWholeOnes) {
  Bytes index = ReadBytes("OLD.IDX");
  index.resize(index.size() + 38, 0);
  WriteBytes("OLD.IDX", index);
  Open();
  SourceEntry entry;
  ASSERT_TRUE(ReadSourceEntry(source, entry));
  ASSERT_TRUE(ReadSourceEntry(source, entry));
  try {
    ReadSourceEntry(source, entry);
    ADD_FAILURE() << "the partial record went unnoticed";
  } catch (const RuntimeError& error) {
    EXPECT_EQ(error.Code, kErrDiskRead);
    EXPECT_EQ(error.Place, "ReadSourceEntry OLD.IDX");
  }
}

TEST_P(SourcePairTest, ManyRecordsAcrossReadBlocks) {
  // More records than one block of the index holds, each naming the card.
  Bytes index;
  for (int i = 0; i < 4000; ++i) Append(index, IndexRecord("SMITH          ANNA", 1024, 100));
  WriteBytes("OLD.IDX", index);
  Open();
  SourceEntry entry;
  int read = 0;
  while (ReadSourceEntry(source, entry)) {
    ASSERT_EQ(entry.Pos, 1024) << "record " << read;
    ++read;
  }
  EXPECT_EQ(read, 4000);
}

INSTANTIATE_TEST_SUITE_P(HeldAndCardByCard, SourcePairTest,
                         ::testing::Values(kHeldDataSize, std::int64_t{0}),
                         [](const ::testing::TestParamInfo<std::int64_t>& param_info) {
                           return param_info.param == 0 ? std::string("CardByCard")
                                                        : std::string("Held");
                         });

}  // namespace
}  // namespace qdex::test
