// A target store with damaged index entries: the merge's pack keeps every
// card it can read and the last screen says what it left out.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/merge/merge_fixture.h"
#include "tests/support/raw_format.h"

namespace qdex::test {
namespace {

constexpr std::uint16_t kToday = kMergeDay.Value;
constexpr PackedDate kStoredDay = MakePackedDate(1989, 11, 3);
constexpr PackedDate kSourceDay = MakePackedDate(1987, 4, 20);

// A record added to QDEX.IDX by hand.
void AppendIndexRecord(const std::string& key, std::int32_t pos, std::int16_t len) {
  Bytes bytes = ReadBytes(kIndexFileName);
  AppendRawIndexRecord(bytes, {key, pos, len});
  WriteBytes(kIndexFileName, bytes);
}

TEST_F(MergeTest, PackAfterTheMergeReportsDamagedEntriesLeftOut) {
  MakeTarget({{"Baker", "Beth", "", kStoredDay}});
  // A card entry whose record would start inside the header.
  AppendIndexRecord("ZIMMER         ZOE", 12, 40);
  MakeSource({{"Adams", "Ann", "", kSourceDay}});

  EXPECT_EQ(Run({"OLD"}), 0);

  const std::vector<StoredCard> expected = {{"Adams", "Ann", "", kToday},
                                            {"Baker", "Beth", "", kStoredDay.Value}};
  EXPECT_EQ(CardsInStore(), expected);
  EXPECT_EQ(ScreenRow(con, 1).substr(0, 19), "QDMERGE completed. ");
  EXPECT_EQ(ScreenRow(con, 2),
            PaddedTo("The pack left out 1 damaged entries; QDEX.DBU and QDEX.IBU keep them.", 80));
}

TEST_F(MergeTest, CleanTargetLeavesNothingToReport) {
  MakeTarget({{"Baker", "Beth", "", kStoredDay}});
  MakeSource({{"Adams", "Ann", "", kSourceDay}});
  EXPECT_EQ(Run({"OLD"}), 0);
  EXPECT_EQ(ScreenRow(con, 2), Blanks(80));
}

// A source that is a FIFO or a device is never opened: the merge does not
// wait for a writer, and reads nothing.
TEST_F(MergeTest, SourceThatIsNoRegularFileEndsAtOnce) {
  ASSERT_EQ(::mkfifo("OLD.IDX", 0600), 0);
  ::alarm(20);  // a blocking open ends the test program instead of hanging
  EXPECT_EQ(Run({"OLD"}), 1);
  EXPECT_EQ(ScreenRow(con, 3), PaddedTo("ERROR -- Cannot open OLD.IDX", 80));
  ::unlink("OLD.IDX");
  WriteBytes("OLD.IDX", {});
  ASSERT_EQ(::symlink("/dev/zero", "OLD.DAT"), 0);
  EXPECT_EQ(Run({"OLD"}), 1);
  EXPECT_EQ(ScreenRow(con, 3), PaddedTo("ERROR -- Cannot open OLD.DAT", 80));
  ::alarm(0);
}

}  // namespace
}  // namespace qdex::test
