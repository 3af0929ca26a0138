// A source pair whose index is damaged: every whole card is merged, every
// entry that holds none is passed over, and the last screen names those.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "console/keyboard.h"
#include "store/index_file.h"
#include "tests/merge/merge_fixture.h"

namespace qdex::test {
namespace {

constexpr std::uint16_t kToday = kMergeDay.Value;

const StoredCard kSmith = {"Smith", "John", "", kToday};
const StoredCard kAdams = {"Adams", "Ann", "", kToday};
const StoredCard kMoore = {"Moore", "Max", "", kToday};

// Where the source's records stand: OLD.DAT holds Smith, Adams and Moore
// back to back from 1024, OLD.IDX their entries in that order; then 37
// bytes of rubbish from Rubbish to End, which no entry claims.
struct SourceLayout {
  std::int32_t Smith, Adams, Moore, Rubbish, End;
  std::int16_t SmithLen, AdamsLen, MooreLen;
};

struct DamageCase {
  const char* Name;
  // The Pos and Len that Adams's entry (the second) gets.
  std::int32_t (*Pos)(const SourceLayout&);
  std::int16_t (*Len)(const SourceLayout&);
  std::vector<StoredCard> Merged;
  std::string Named;  // the report's line for Adams, or empty for none
};

std::string AdamsLine(const std::string& why) { return "  entry 2, ADAMS          ANN: " + why; }

const std::vector<DamageCase>& DamageCases() {
  static const std::vector<DamageCase> cases = {
      {"inside the header",
       [](const SourceLayout&) { return 12; },
       [](const SourceLayout& s) { return s.AdamsLen; },
       {kMoore, kSmith},
       AdamsLine("starts inside the header")},
      {"negative position",
       [](const SourceLayout&) { return -5; },
       [](const SourceLayout& s) { return s.AdamsLen; },
       {kMoore, kSmith},
       AdamsLine("starts before the file")},
      {"past the end",
       [](const SourceLayout& s) { return s.End + 3; },
       [](const SourceLayout& s) { return s.AdamsLen; },
       {kMoore, kSmith},
       AdamsLine("starts past the end of the file")},
      {"running over the end",
       [](const SourceLayout& s) { return s.End - 10; },
       [](const SourceLayout& s) { return s.AdamsLen; },
       {kMoore, kSmith},
       AdamsLine("runs past the end of the file")},
      {"length 0",
       [](const SourceLayout& s) { return s.Adams; },
       [](const SourceLayout&) { return std::int16_t{0}; },
       {kMoore, kSmith},
       AdamsLine("has no length")},
      {"shorter than its card",
       [](const SourceLayout& s) { return s.Adams; },
       [](const SourceLayout& s) { return static_cast<std::int16_t>(s.AdamsLen - 1); },
       {kMoore, kSmith},
       AdamsLine("holds no whole card")},
      {"starting inside another card",
       [](const SourceLayout& s) { return s.Smith + 5; },
       [](const SourceLayout& s) { return s.AdamsLen; },
       {kMoore, kSmith},
       AdamsLine("shares bytes with another entry")},
      {"the same card as the entry before",
       [](const SourceLayout& s) { return s.Smith; },
       [](const SourceLayout& s) { return s.SmithLen; },
       {kMoore, kSmith},
       AdamsLine("holds the card of an entry before it")},
      {"bytes that are no card",
       [](const SourceLayout& s) { return s.Rubbish; },
       [](const SourceLayout&) { return std::int16_t{37}; },
       {kMoore, kSmith},
       AdamsLine("holds no whole card")},
      // Damaged, but a whole card starts where it says: that card is merged.
      {"negative length",
       [](const SourceLayout& s) { return s.Adams; },
       [](const SourceLayout&) { return std::int16_t{-1}; },
       {kAdams, kMoore, kSmith},
       ""},
      {"huge length",
       [](const SourceLayout& s) { return s.Adams; },
       [](const SourceLayout&) { return std::int16_t{32767}; },
       {kAdams, kMoore, kSmith},
       ""},
      {"sound",
       [](const SourceLayout& s) { return s.Adams; },
       [](const SourceLayout& s) { return s.AdamsLen; },
       {kAdams, kMoore, kSmith},
       ""},
  };
  return cases;
}

IndexNode RecordAt(const std::vector<std::uint8_t>& index, std::size_t n) {
  return DecodeIndexRecord(std::span<const std::uint8_t, kIndexRecordSize>(
      &index[n * kIndexRecordSize], kIndexRecordSize));
}

std::string ScreenText(const Console& con) {
  std::string text;
  for (int row = 1; row <= 25; ++row) text += ScreenRow(con, row) + "\n";
  return text;
}

TEST_F(MergeTest, DamagedSourceEntriesArePassedOverAndNamed) {
  for (const DamageCase& c : DamageCases()) {
    SCOPED_TRACE(c.Name);
    ::unlink(kDataFileName);
    ::unlink(kIndexFileName);
    ::unlink(kDataBackupName);
    ::unlink(kIndexBackupName);
    ::unlink("OLD.DAT");
    ::unlink("OLD.IDX");
    // Added in this order, the three are a root and two children: the file
    // holds them in that order.
    MakeSource({{"Smith", "John"}, {"Adams", "Ann"}, {"Moore", "Max"}});
    std::vector<std::uint8_t> data = ReadBytes("OLD.DAT");
    std::vector<std::uint8_t> index = ReadBytes("OLD.IDX");
    ASSERT_EQ(index.size(), 3 * kIndexRecordSize);
    const auto rubbish = static_cast<std::int32_t>(data.size());
    SourceLayout layout{RecordAt(index, 0).Pos, RecordAt(index, 1).Pos,
                        RecordAt(index, 2).Pos, rubbish,
                        rubbish + 37,           RecordAt(index, 0).Len,
                        RecordAt(index, 1).Len, RecordAt(index, 2).Len};
    ASSERT_EQ(RecordAt(index, 1).Key.View().substr(0, 5), "ADAMS");
    // Rubbish behind the last card, which no sound entry claims.
    data.resize(data.size() + 37, 0x41);
    WriteBytes("OLD.DAT", data);
    IndexNode adams = RecordAt(index, 1);
    adams.Pos = c.Pos(layout);
    adams.Len = c.Len(layout);
    EncodeIndexRecord(adams, std::span<std::uint8_t, kIndexRecordSize>(&index[kIndexRecordSize],
                                                                       kIndexRecordSize));
    WriteBytes("OLD.IDX", index);

    EXPECT_EQ(Run({"OLD"}), 0);

    EXPECT_EQ(CardsInStore(), c.Merged);
    const std::string screen = ScreenText(con);
    EXPECT_EQ(ScreenRow(con, 1).substr(0, 19), "QDMERGE completed. ");
    if (c.Named.empty()) {
      EXPECT_EQ(ScreenRow(con, 2), Blanks(80)) << screen;
    } else {
      EXPECT_EQ(ScreenRow(con, 2),
                PaddedTo("1 entry of OLD.IDX held no card and was passed over:", 80));
      EXPECT_EQ(ScreenRow(con, 3), PaddedTo(c.Named, 80));
      EXPECT_EQ(ScreenRow(con, 4), Blanks(80)) << screen;
    }
  }
}

// Many entries passed over: counted all, named up to a bound, and the
// report keeps to the screen's rows.
TEST_F(MergeTest, ManyDamagedEntriesAreCountedAndNamedUpToABound) {
  MakeSource({{"Smith", "John"}});
  std::vector<std::uint8_t> index = ReadBytes("OLD.IDX");
  IndexNode bad = RecordAt(index, 0);
  bad.Pos = 100;  // in the header
  std::vector<std::uint8_t> record(kIndexRecordSize);
  EncodeIndexRecord(bad,
                    std::span<std::uint8_t, kIndexRecordSize>(record.data(), kIndexRecordSize));
  for (int i = 0; i < 1500; ++i) index.insert(index.end(), record.begin(), record.end());
  WriteBytes("OLD.IDX", index);
  // 1,002 rows: 45 pages of 22 rows, each waiting for a key, and a last
  // one of 12.
  for (int i = 0; i < 45; ++i) device.Key(i % 2 == 0 ? ' ' : kKeyEnter);

  EXPECT_EQ(Run({"OLD"}), 0);

  EXPECT_EQ(device.KeysLeft(), 0u);
  EXPECT_EQ(CardsInStore(), (std::vector<StoredCard>{kSmith}));
  // Every page showed the completed line on top and the next rows below it,
  // the last page the last rows with row 25 left blank.
  std::vector<std::vector<std::string>> screens = device.Screens;
  std::vector<std::string> last;
  for (int row = 1; row <= 25; ++row) last.push_back(ScreenRow(con, row));
  screens.push_back(last);
  std::vector<std::string> named;
  for (const auto& screen : screens) {
    if (screen[0].substr(0, 18) != "QDMERGE completed.") continue;
    for (std::size_t row = 1; row < 24; ++row) {
      if (screen[row].starts_with("  entry ") || screen[row].starts_with("  ... and")) {
        if (std::find(named.begin(), named.end(), screen[row]) == named.end()) {
          named.push_back(screen[row]);
        }
      }
    }
  }
  ASSERT_EQ(named.size(), 1001u);
  EXPECT_EQ(named.front(),
            PaddedTo("  entry 2, SMITH          JOHN: starts inside the header", 80));
  EXPECT_EQ(named[999],
            PaddedTo("  entry 1001, SMITH          JOHN: starts inside the header", 80));
  EXPECT_EQ(named.back(), PaddedTo("  ... and 500 more", 80));
  EXPECT_EQ(ScreenRow(con, 13), PaddedTo("  ... and 500 more", 80));
  EXPECT_EQ(ScreenRow(con, 25), Blanks(80));
}

// ESC at a page's prompt ends the report there.
TEST_F(MergeTest, EscEndsTheReportAtThePageShown) {
  MakeSource({{"Smith", "John"}});
  std::vector<std::uint8_t> index = ReadBytes("OLD.IDX");
  IndexNode bad = RecordAt(index, 0);
  bad.Len = 0;
  std::vector<std::uint8_t> record(kIndexRecordSize);
  EncodeIndexRecord(bad,
                    std::span<std::uint8_t, kIndexRecordSize>(record.data(), kIndexRecordSize));
  for (int i = 0; i < 60; ++i) index.insert(index.end(), record.begin(), record.end());
  WriteBytes("OLD.IDX", index);
  device.Key(' ').Key(kKeyEsc);

  EXPECT_EQ(Run({"OLD"}), 0);

  EXPECT_EQ(device.KeysLeft(), 0u);
  EXPECT_EQ(ScreenRow(con, 1).substr(0, 18), "QDMERGE completed.");
  // The second page: rows 23 to 44 of the report.
  EXPECT_EQ(ScreenRow(con, 2), PaddedTo("  entry 23, SMITH          JOHN: has no length", 80));
  EXPECT_EQ(ScreenRow(con, 23), PaddedTo("  entry 44, SMITH          JOHN: has no length", 80));
  EXPECT_EQ(ScreenRow(con, 24), Blanks(80));
  EXPECT_EQ(ScreenRow(con, 25), Blanks(80));
}

}  // namespace
}  // namespace qdex::test
