// qdex on a pair whose QDEX.DAT and QDEX.IDX are symbolic links into a
// synced folder: a card added, F7 and the quit all write where the links
// point, so the links stay links to the current pair.

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "browser/browser.h"
#include "tests/browser/browser_fixture.h"

namespace qdex::test {
namespace {

namespace fs = std::filesystem;

bool IsLink(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

class LinkedPairTest : public BrowserTest {};

TEST_F(LinkedPairTest, AddPackAndQuitKeepTheLinks) {
  const std::string synced = dir.MakeDir("synced");
  SeedCards({{"Cole", "Cy"}, {"Adams", "Al"}}, synced);
  fs::create_symlink(synced + "/" + kDataFileName, kDataFileName);
  fs::create_symlink(synced + "/" + kIndexFileName, kIndexFileName);

  device.Key(kKeyF3).Type("Baker").Key(kKeyF10);
  device.Key(kKeyF7);
  device.Key(kKeyF3).Type("Dunn").Key(kKeyF10);
  device.Key(kKeyShiftF10);
  EXPECT_EQ(RunToEnd(), 0);

  for (const char* name : {kDataFileName, kIndexFileName}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(IsLink(name));
    EXPECT_EQ(fs::read_symlink(name), fs::path(synced + "/" + name));
  }
  EXPECT_EQ(NamesOnDisk(), (std::vector<std::string>{"Adams,Al", "Baker,", "Cole,Cy", "Dunn,"}));
  // The pack's backups stand beside the files, with the three cards before
  // it.
  EXPECT_TRUE(Exists(synced + "/" + kDataBackupName));
  EXPECT_EQ(ReadBytes(synced + "/" + kIndexBackupName).size(), 3 * 39u);
  EXPECT_FALSE(Exists(kDataBackupName));
  EXPECT_FALSE(Exists(kIndexBackupName));
}

}  // namespace
}  // namespace qdex::test
