// A target pair whose QDEX.DAT and QDEX.IDX are symbolic links (into a
// synced folder, each into a folder of its own here): the merge and its
// final pack work on the files the links point to, so the links stay links
// to the merged pair and the backups stand beside those files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/merge/merge_fixture.h"

namespace qdex::test {
namespace {

namespace fs = std::filesystem;

constexpr std::uint16_t kToday = kMergeDay.Value;
constexpr PackedDate kStoredDay = MakePackedDate(1989, 11, 3);
constexpr PackedDate kSourceDay = MakePackedDate(1987, 4, 20);

bool IsLink(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

TEST_F(MergeTest, LinkedTargetStaysLinkedToTheMergedPair) {
  const std::string synced = dir.MakeDir("synced");
  const std::string other = dir.MakeDir("other");
  const std::string data = synced + "/cards.dat";
  const std::string index = other + "/cards.idx";
  WritePair(data, index, {{"Baker", "Beth", "", kStoredDay}});
  const std::vector<std::uint8_t> old_data = ReadBytes(data);
  fs::create_symlink(data, kDataFileName);
  fs::create_symlink(index, kIndexFileName);
  MakeSource({{"Smith", "John", "", kSourceDay}, {"Adams", "Ann", "", kSourceDay}});

  EXPECT_EQ(Run({"OLD"}), 0);

  ASSERT_TRUE(IsLink(kDataFileName));
  ASSERT_TRUE(IsLink(kIndexFileName));
  EXPECT_EQ(fs::read_symlink(kDataFileName), data);
  EXPECT_EQ(fs::read_symlink(kIndexFileName), index);
  const std::vector<StoredCard> expected = {{"Adams", "Ann", "", kToday},
                                            {"Baker", "Beth", "", kStoredDay.Value},
                                            {"Smith", "John", "", kToday}};
  EXPECT_EQ(CardsInStore(), expected);
  ExpectPacked(3);
  EXPECT_EQ(ReadBytes(index).size(), 3 * kIndexRecordSize);
  // The backups beside the files they back up, none beside the links: the
  // data file as the merge left it before the pack, the old cards first.
  const std::vector<std::uint8_t> backup = ReadBytes(synced + "/" + kDataBackupName);
  ASSERT_GT(backup.size(), old_data.size());
  EXPECT_TRUE(std::equal(old_data.begin(), old_data.end(), backup.begin()));
  EXPECT_TRUE(Exists(other + "/" + kIndexBackupName));
  EXPECT_FALSE(Exists(kDataBackupName));
  EXPECT_FALSE(Exists(kIndexBackupName));
  for (const auto& entry : fs::recursive_directory_iterator(dir.Path())) {
    EXPECT_EQ(entry.path().string().find(".pack"), std::string::npos) << entry.path();
  }
}

}  // namespace
}  // namespace qdex::test
