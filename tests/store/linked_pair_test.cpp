// QDEX.DAT and QDEX.IDX as symbolic links (into a synced folder, say): the
// store works on the files the links point to, so every save, pack and
// recovery leaves the links as links, pointing at the current pair, with
// the backups beside the files they back up.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "platform/pc_error.h"
#include "store/card_ops.h"
#include "store/data_file.h"
#include "store/pack.h"
#include "tests/support/cards.h"
#include "tests/support/faulty_file_system.h"
#include "tests/support/peek_file_system.h"
#include "tests/support/temp_dir.h"

namespace qdex::test {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

bool IsLink(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// Where the links point: the directory and the name of each file, as a
// link gives them (relative to the link's own directory, or absolute).
struct Layout {
  const char* Name;
  const char* DataDir;
  const char* DataFile;
  const char* IndexDir;
  const char* IndexFile;
  bool Relative;  // the links hold relative paths
};

void PrintTo(const Layout& l, std::ostream* os) { *os << l.Name; }

const Layout kLayouts[] = {
    {"BothInOneFolder", "synced", "QDEX.DAT", "synced", "QDEX.IDX", false},
    {"EachInAFolderOfItsOwn", "synced", "QDEX.DAT", "elsewhere", "QDEX.IDX", false},
    {"OtherNamesByRelativeLinks", "synced", "cards.dat", "synced", "cards.idx", true},
};

class LinkedPairTest : public ::testing::TestWithParam<Layout> {
 protected:
  void SetUp() override {
    const Layout& l = GetParam();
    data_target = dir.Path() + "/" + l.DataDir + "/" + l.DataFile;
    index_target = dir.Path() + "/" + l.IndexDir + "/" + l.IndexFile;
    fs::create_directories(dir.Path() + "/" + l.DataDir);
    fs::create_directories(dir.Path() + "/" + l.IndexDir);
    SeedNames(".", {{"Carter", "Cy"}, {"Adams", "Al"}, {"Baker", "Bo"}});
    fs::rename(kDataFileName, data_target);
    fs::rename(kIndexFileName, index_target);
    if (l.Relative) {
      fs::create_symlink(std::string(l.DataDir) + "/" + l.DataFile, kDataFileName);
      fs::create_symlink(std::string(l.IndexDir) + "/" + l.IndexFile, kIndexFileName);
    } else {
      fs::create_symlink(data_target, kDataFileName);
      fs::create_symlink(index_target, kIndexFileName);
    }
    data_link = fs::read_symlink(kDataFileName);
    index_link = fs::read_symlink(kIndexFileName);
  }

  // The links are links still, to the same files, and nothing of the pair
  // stands beside them: every file went where the links point.
  void ExpectLinksKept() {
    ASSERT_TRUE(IsLink(kDataFileName));
    ASSERT_TRUE(IsLink(kIndexFileName));
    EXPECT_EQ(fs::read_symlink(kDataFileName), data_link);
    EXPECT_EQ(fs::read_symlink(kIndexFileName), index_link);
    std::vector<std::string> here;
    for (const auto& entry : fs::directory_iterator(".")) {
      if (!entry.is_directory()) here.push_back(entry.path().filename().string());
    }
    std::sort(here.begin(), here.end());
    EXPECT_EQ(here, (std::vector<std::string>{kDataFileName, kIndexFileName}));
    for (const auto& entry : fs::recursive_directory_iterator(dir.Path())) {
      const std::string name = entry.path().filename().string();
      EXPECT_EQ(name.find(kPackSuffix), std::string::npos) << entry.path();
      EXPECT_FALSE(name.ends_with(".new") || name.ends_with(".part")) << entry.path();
    }
  }

  // The cards of the pair the links point to, read from the files
  // themselves.
  std::vector<std::string> NamesAtTheTargets() {
    Store store(PeekFileSystem());
    OpenStore(store, data_target, index_target);
    std::vector<std::string> names = LiveNames(store);
    ShutStore(store);
    return names;
  }

  std::string DataBackup() const {
    return dir.Path() + "/" + GetParam().DataDir + "/" + kDataBackupName;
  }
  std::string IndexBackup() const {
    return dir.Path() + "/" + GetParam().IndexDir + "/" + kIndexBackupName;
  }

  TempDir dir;
  ScopedEnv path{"PATH", ""};
  std::string data_target;
  std::string index_target;
  fs::path data_link;
  fs::path index_link;
};

TEST_P(LinkedPairTest, AddsAreSavedThroughTheLinks) {
  Store store(HostFileSystem());
  OpenStore(store, kDataFileName, kIndexFileName);
  CardRecord card = MakeCard("Dunn");
  AddCard(store, card);
  CommitStore(store);
  ExpectLinksKept();
  EXPECT_EQ(NamesAtTheTargets(), (std::vector<std::string>{"Adams", "Baker", "Carter", "Dunn"}));
  card = MakeCard("Evans");
  AddCard(store, card);
  CloseStore(store);
  ExpectLinksKept();
  EXPECT_EQ(NamesAtTheTargets(),
            (std::vector<std::string>{"Adams", "Baker", "Carter", "Dunn", "Evans"}));
}

TEST_P(LinkedPairTest, PackReplacesTheFilesTheLinksPointTo) {
  Store store(HostFileSystem());
  OpenStore(store, kDataFileName, kIndexFileName);
  CardRecord card;
  ASSERT_TRUE(ReadCardByKey(store, card, "BAKER"));
  DeleteCard(store, card);
  card = MakeCard("Dunn");
  AddCard(store, card);
  const Bytes old_data = ReadBytes(data_target);
  PackStore(store);
  // The store goes on with the new pair, through the links' targets.
  card = MakeCard("Evans");
  AddCard(store, card);
  CloseStore(store);

  ExpectLinksKept();
  EXPECT_EQ(NamesAtTheTargets(), (std::vector<std::string>{"Adams", "Carter", "Dunn", "Evans"}));
  EXPECT_EQ(ReadBytes(DataBackup()), old_data);
  EXPECT_EQ(ReadBytes(IndexBackup()).size() % 39, 0u);
  EXPECT_EQ(ReadBytes(IndexBackup()).size(), 4 * 39u) << "three cards and a hole";
}

// A pack cut short after its new pair was whole is finished at the next
// open, beside the targets as well.
TEST_P(LinkedPairTest, PackCutShortIsFinishedWhereTheLinksPoint) {
  {
    FaultyFileSystem files;
    Store store(files);
    OpenStore(store, kDataFileName, kIndexFileName);
    CardRecord card;
    ASSERT_TRUE(ReadCardByKey(store, card, "BAKER"));
    DeleteCard(store, card);
    CommitStore(store);
    // The fourth rename puts the new data file in place.
    files.Arm({4, EIO, true, OpBit(FsOp::Rename)});
    EXPECT_THROW(PackStore(store), RuntimeError);
  }
  EXPECT_TRUE(Exists(index_target + kPackSuffix)) << "the mark beside the real index";
  Store store(HostFileSystem());
  OpenStore(store, kDataFileName, kIndexFileName);
  EXPECT_EQ(store.Recovered(), PackRecovery::Finished);
  EXPECT_EQ(LiveNames(store), (std::vector<std::string>{"Adams", "Carter"}));
  ShutStore(store);
  ExpectLinksKept();
  EXPECT_EQ(NamesAtTheTargets(), (std::vector<std::string>{"Adams", "Carter"}));
  EXPECT_EQ(ReadBytes(index_target).size(), 2 * 39u) << "the packed index";
}

INSTANTIATE_TEST_SUITE_P(Layouts, LinkedPairTest, ::testing::ValuesIn(kLayouts),
                         [](const ::testing::TestParamInfo<Layout>& case_info) {
                           return std::string(case_info.param.Name);
                         });

// A link planted beside the real files under a name the pack makes for
// itself is never followed.
TEST(LinkedPairSafetyTest, LinkPlantedBesideTheTargetsIsNotFollowed) {
  TempDir dir;
  ScopedEnv path{"PATH", ""};
  const std::string synced = dir.MakeDir("synced");
  SeedNames(synced, {{"Adams", "Al"}, {"Baker", "Bo"}});
  fs::create_symlink(synced + "/" + kDataFileName, kDataFileName);
  fs::create_symlink(synced + "/" + kIndexFileName, kIndexFileName);
  const std::string victim = dir.MakeDir("victims") + "/victim";
  const Bytes precious = {'p', 'r', 'e', 'c', 'i', 'o', 'u', 's'};
  WriteBytes(victim, precious);
  for (const char* name :
       {"QDEX.DAT.pack", "QDEX.DBU.pack", "QDEX.IBU.pack", "QDEX.IDX.part", "QDEX.IDX.new"}) {
    fs::create_symlink(victim, synced + "/" + name);
  }
  Store store(HostFileSystem());
  OpenStore(store, kDataFileName, kIndexFileName);
  PackStore(store);
  CloseStore(store);
  EXPECT_EQ(ReadBytes(victim), precious);
  EXPECT_TRUE(IsLink(kDataFileName));
  EXPECT_TRUE(IsLink(kIndexFileName));
  EXPECT_FALSE(IsLink(synced + "/" + kDataFileName));
  EXPECT_FALSE(IsLink(synced + "/" + kIndexFileName));
}

}  // namespace
}  // namespace qdex::test
