// QDEX.DAT and QDEX.IDX as written by the store, read back byte by byte
// with a parser of their own, so that a fault shared by the encoder and the
// decoder cannot hide.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <iterator>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "platform/files.h"
#include "store/card_ops.h"
#include "store/card_record.h"
#include "store/data_file.h"
#include "tests/support/raw_format.h"
#include "tests/support/temp_dir.h"
#include "tests/support/today.h"

namespace qdex::test {
namespace {

using Texts = std::vector<std::string>;

constexpr std::size_t kHeaderBytes = kRawHeaderBytes;
constexpr int kFields = kRawCardFields;
const std::string kHoleKey = kRawHoleKey;

void ExpectDefaultHeader(const Bytes& dat) {
  ASSERT_GE(dat.size(), kHeaderBytes);
  EXPECT_EQ(Slice(dat, 0x000, 2), (Bytes{0x01, 0x02}));
  EXPECT_EQ(RawU16(dat, 0x002), kTestToday.Value);  // created today
  EXPECT_EQ(RawU16(dat, 0x004), 0);
  EXPECT_EQ(Slice(dat, 0x006, 26), Counted("ATX4 L3 S7=10 S11=55 S6=1"));
  EXPECT_EQ(Slice(dat, 0x02F, 5), Counted("ATDT"));
  EXPECT_EQ(Slice(dat, 0x038, 2), (Bytes{0xFF, 0xFF}));
  EXPECT_EQ(Slice(dat, 0x03A, 442), Bytes(442, 0));
  EXPECT_EQ(Slice(dat, 0x1F4, 6), (Bytes{15, 0, 0, 0, 0, 0}));
  EXPECT_EQ(Slice(dat, 0x1FA, 3), (Bytes{2, 0x1B, 0x40}));
  EXPECT_EQ(Slice(dat, 0x277, 1), (Bytes{0}));  // expanded off is empty
  EXPECT_EQ(Slice(dat, 0x2A9, 3), (Bytes{2, 0x1B, 0x30}));
  EXPECT_EQ(Slice(dat, 0x2C2, 4), (Bytes{3, 'P', 'R', 'N'}));
  EXPECT_EQ(Slice(dat, 0x2C8, 14), (Bytes{1, 0, 3, 0, 1, 0, 1, 0, 2, 0, 0, 0, 1, 0}));
  EXPECT_EQ(Slice(dat, 0x2D6, kHeaderBytes - 0x2D6), Bytes(kHeaderBytes - 0x2D6, 0));
}

// ---------------------------------------------------------------- the cards

// Texts in packed order: names, c/o, addresses, city, state, ZIP, each of
// the four numbers followed by its label, the seven note lines.
struct StoredCard {
  std::string Key;
  Texts Fields;
};

Texts Blank() { return Texts(kFields); }

StoredCard Smith() {
  Texts t = Blank();
  t[0] = "Smith";
  t[1] = "John";
  t[2] = "Acme Ltd.";
  t[3] = "1 High St";
  t[5] = "Springfield";
  t[6] = "IL";
  t[7] = "62701-0001";
  t[8] = "555-0100";
  t[9] = "home";
  t[10] = "(217) 555-0101";
  t[11] = "work";
  t[16] = "Met at the fair";
  t[22] =
      "\x81"
      "ber caf\x82 \xB0\xDB";  // code page 437 letters and blocks
  return {"SMITH          JOHN", t};
}

StoredCard Li() {
  Texts t = Blank();
  t[0] = "Li";
  t[1] = "Ann";
  return {"LI             ANN", t};
}

StoredCard Brown() {
  Texts t = Blank();
  t[0] = "Brown";
  t[1] = "Carla";
  t[3] = "22 Acacia Avenue";
  t[5] = "London";
  t[14] = "020 7946 0000";
  t[15] = "mobile";
  t[19] = "Birthday 3 May";
  return {"BROWN          CARLA", t};
}

StoredCard Zed() {
  Texts t = Blank();
  t[0] = "zed";
  t[7] = "00001";
  return {"ZED            ", t};
}

StoredCard Ng() {
  Texts t = Blank();
  t[0] = "Ng";
  return {"NG             ", t};
}

CardRecord ToCard(const Texts& texts) {
  CardRecord card = BlankCardRecord();
  for (int i = 0; i < kFields; ++i) CardText(card, StoredField(i)).Assign(texts[i]);
  return card;
}

std::int16_t PackedLength(const Texts& texts) {
  std::size_t n = 30;
  for (const auto& t : texts) n += t.size();
  return static_cast<std::int16_t>(n);
}

// ---------------------------------------------------------------- the fixture

class RawBytesTest : public ::testing::Test {
 protected:
  // Four cards added, Li edited (so its old version becomes a hole and the
  // new one goes to the end), Brown deleted (a second hole).
  void WriteFirstStore() {
    Store store(HostFileSystem());
    CreateStore(store, kDataFileName, kIndexFileName);
    for (const StoredCard& want : {Smith(), Li(), Brown(), Zed()}) {
      CardRecord card = ToCard(want.Fields);
      AddCard(store, card);
    }
    CardRecord card;
    ASSERT_TRUE(ReadCardByKey(store, card, "LI "));
    card.Address1.Assign(kLiAddress);
    card.City.Assign(kLiCity);
    ReplaceCard(store, card);
    ASSERT_TRUE(ReadCardByKey(store, card, "BROWN"));
    DeleteCard(store, card);
    CloseStore(store);
  }

  StoredCard EditedLi() const {
    StoredCard want = Li();
    want.Fields[3] = kLiAddress;
    want.Fields[5] = kLiCity;
    return want;
  }

  // Each live entry's card is the expected one, with today's date, and its
  // record is exactly Len bytes long by its own length word and by its end.
  void ExpectCard(const Bytes& dat, const std::vector<RawEntry>& entries, const StoredCard& want,
                  std::int32_t pos) {
    SCOPED_TRACE(want.Key);
    std::int16_t len = PackedLength(want.Fields);
    auto found = std::find(entries.begin(), entries.end(), RawEntry{want.Key, pos, len});
    ASSERT_TRUE(found != entries.end()) << "no entry " << RawEntry{want.Key, pos, len};
    RawCard card = ParseCard(dat, static_cast<std::size_t>(pos));
    EXPECT_EQ(card.Fields, want.Fields);
    EXPECT_EQ(card.Date, kTestToday.Value);
    EXPECT_EQ(card.LengthWord, static_cast<std::uint16_t>(len));
    EXPECT_EQ(card.Consumed, static_cast<std::size_t>(len));
  }

  // Walks the index, passing over holes: every other entry points at a
  // whole record of exactly its Len bytes. Gives the number of live entries.
  static std::size_t ExpectLiveRecordsWhole(const Bytes& dat,
                                            const std::vector<RawEntry>& entries) {
    std::size_t live = 0;
    for (const RawEntry& e : entries) {
      if (e.Key == kHoleKey) continue;
      ++live;
      SCOPED_TRACE(e.Key);
      EXPECT_GE(e.Pos, 1024);
      EXPECT_LE(static_cast<std::size_t>(e.Pos) + static_cast<std::size_t>(e.Len), dat.size());
      RawCard card = ParseCard(dat, static_cast<std::size_t>(e.Pos));
      EXPECT_EQ(card.LengthWord, static_cast<std::uint16_t>(e.Len));
      EXPECT_EQ(card.Consumed, static_cast<std::size_t>(e.Len));
    }
    return live;
  }

  static std::vector<RawEntry> Holes(const std::vector<RawEntry>& entries) {
    std::vector<RawEntry> holes;
    std::copy_if(entries.begin(), entries.end(), std::back_inserter(holes),
                 [](const RawEntry& e) { return e.Key == kHoleKey; });
    std::sort(holes.begin(), holes.end(),
              [](const RawEntry& a, const RawEntry& b) { return a.Pos < b.Pos; });
    return holes;
  }

  static constexpr const char* kLiAddress = "7 Long Road";
  static constexpr const char* kLiCity = "Leeds";

  TempDir dir_;

  // Where the first store puts each record: appended one after another.
  const std::int32_t smith_pos_ = 1024;
  const std::int32_t li_pos_ = smith_pos_ + PackedLength(Smith().Fields);
  const std::int32_t brown_pos_ = li_pos_ + PackedLength(Li().Fields);
  const std::int32_t zed_pos_ = brown_pos_ + PackedLength(Brown().Fields);
  const std::int32_t edited_li_pos_ = zed_pos_ + PackedLength(Zed().Fields);
};

TEST_F(RawBytesTest, CardsHolesAndHeaderAsWritten) {
  WriteFirstStore();
  Bytes dat = ReadBytes(kDataFileName);
  Bytes idx = ReadBytes(kIndexFileName);

  ExpectDefaultHeader(dat);
  EXPECT_EQ(dat.size(), static_cast<std::size_t>(edited_li_pos_ + PackedLength(EditedLi().Fields)));

  std::vector<RawEntry> entries = ParseIndex(idx);
  ASSERT_EQ(entries.size(), 5u);  // a delete and an edit leave holes, not gaps
  EXPECT_EQ(ExpectLiveRecordsWhole(dat, entries), 3u);
  ExpectCard(dat, entries, Smith(), smith_pos_);
  ExpectCard(dat, entries, Zed(), zed_pos_);
  ExpectCard(dat, entries, EditedLi(), edited_li_pos_);

  // The holes keep the old records' places, and their bytes are untouched.
  std::vector<RawEntry> holes = Holes(entries);
  const std::vector<RawEntry> expected_holes = {
      {kHoleKey, li_pos_, PackedLength(Li().Fields)},
      {kHoleKey, brown_pos_, PackedLength(Brown().Fields)},
  };
  EXPECT_EQ(holes, expected_holes);
  for (const auto& [want, pos] : {std::pair{Li(), li_pos_}, std::pair{Brown(), brown_pos_}}) {
    SCOPED_TRACE("hole of " + want.Key);
    RawCard old = ParseCard(dat, static_cast<std::size_t>(pos));
    EXPECT_EQ(old.Fields, want.Fields);
    EXPECT_EQ(old.LengthWord, static_cast<std::uint16_t>(PackedLength(want.Fields)));
  }
}

// A new card goes into the largest hole that holds it: its bytes at the
// hole's old position, the hole moved on by the card's length.
TEST_F(RawBytesTest, NewCardFillsTheLargestHole) {
  WriteFirstStore();
  const std::size_t size_before = ReadBytes(kDataFileName).size();
  {
    Store store(HostFileSystem());
    OpenStore(store, kDataFileName, kIndexFileName);
    CardRecord card = ToCard(Ng().Fields);
    AddCard(store, card);
    CloseStore(store);
  }
  Bytes dat = ReadBytes(kDataFileName);
  Bytes idx = ReadBytes(kIndexFileName);

  ExpectDefaultHeader(dat);
  EXPECT_EQ(dat.size(), size_before);

  std::vector<RawEntry> entries = ParseIndex(idx);
  ASSERT_EQ(entries.size(), 6u);
  EXPECT_EQ(ExpectLiveRecordsWhole(dat, entries), 4u);
  ASSERT_GT(PackedLength(Brown().Fields), PackedLength(Li().Fields));
  ExpectCard(dat, entries, Ng(), brown_pos_);
  ExpectCard(dat, entries, Smith(), smith_pos_);
  ExpectCard(dat, entries, Zed(), zed_pos_);
  ExpectCard(dat, entries, EditedLi(), edited_li_pos_);

  std::int16_t ng = PackedLength(Ng().Fields);
  const std::vector<RawEntry> expected_holes = {
      {kHoleKey, li_pos_, PackedLength(Li().Fields)},
      {kHoleKey, brown_pos_ + ng, static_cast<std::int16_t>(PackedLength(Brown().Fields) - ng)},
  };
  EXPECT_EQ(Holes(entries), expected_holes);
}

}  // namespace
}  // namespace qdex::test
