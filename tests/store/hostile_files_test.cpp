// Files that are not what they seem: a FIFO, a directory or a device where
// QDEX.DAT or QDEX.IDX should be, and links planted under the names of the
// files the store creates. Each ends at once with the run-time error, or is
// made fresh beside the link; no link's target changes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/pc_error.h"
#include "store/card_ops.h"
#include "store/data_file.h"
#include "store/index_file.h"
#include "store/index_image.h"
#include "store/pack.h"
#include "tests/support/cards.h"
#include "tests/support/temp_dir.h"

namespace qdex::test {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// A test that would block forever ends the test program instead.
class Deadline {
 public:
  Deadline() { ::alarm(20); }
  ~Deadline() { ::alarm(0); }
  Deadline(const Deadline&) = delete;
  Deadline& operator=(const Deadline&) = delete;
};

int ModeOf(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

bool IsLink(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool IsRegular(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A pair of two cards in the current directory.
void MakePair() {
  Store store(HostFileSystem());
  CreateStore(store, kDataFileName, kIndexFileName);
  for (const char* name : {"Adams", "Baker"}) {
    CardRecord card = MakeCard(name);
    AddCard(store, card);
  }
  CloseStore(store);
}

struct KindCase {
  const char* Name;
  const char* File;  // QDEX.DAT or QDEX.IDX
  // Puts something that is not a regular file under the name.
  std::function<void(const std::string&)> Make;
};

void PrintTo(const KindCase& c, std::ostream* os) { *os << c.Name; }

void MakeFifo(const std::string& name) { ASSERT_EQ(::mkfifo(name.c_str(), 0600), 0); }
void MakeDirectory(const std::string& name) { fs::create_directory(name); }
void LinkToZero(const std::string& name) { fs::create_symlink("/dev/zero", name); }
void LinkToNull(const std::string& name) { fs::create_symlink("/dev/null", name); }

const KindCase kKinds[] = {
    {"DataFileFifo", kDataFileName, MakeFifo},
    {"DataFileDirectory", kDataFileName, MakeDirectory},
    {"DataFileCharacterDevice", kDataFileName, LinkToZero},
    {"IndexFileFifo", kIndexFileName, MakeFifo},
    {"IndexFileDirectory", kIndexFileName, MakeDirectory},
    {"IndexFileDevZero", kIndexFileName, LinkToZero},
    {"IndexFileDevNull", kIndexFileName, LinkToNull},
};

class NotARegularFileTest : public ::testing::TestWithParam<KindCase> {
 protected:
  TempDir dir;
  ScopedEnv path{"PATH", ""};
};

TEST_P(NotARegularFileTest, OpenStoreEndsAtOnceWithTheRuntimeError) {
  MakePair();
  const Bytes other =
      ReadBytes(GetParam().File == std::string(kDataFileName) ? kIndexFileName : kDataFileName);
  fs::remove(GetParam().File);
  GetParam().Make(GetParam().File);

  Deadline deadline;
  Store store(HostFileSystem());
  try {
    OpenStore(store, kDataFileName, kIndexFileName);
    FAIL() << "opened";
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.Code, kErrAccessDenied) << e.what();
  }
  // Nothing was made over it or beside it, and the other file is as it was.
  EXPECT_FALSE(IsRegular(GetParam().File));
  EXPECT_EQ(
      ReadBytes(GetParam().File == std::string(kDataFileName) ? kIndexFileName : kDataFileName),
      other);
}

INSTANTIATE_TEST_SUITE_P(Kinds, NotARegularFileTest, ::testing::ValuesIn(kKinds),
                         [](const ::testing::TestParamInfo<KindCase>& param_info) {
                           return std::string(param_info.param.Name);
                         });

TEST(FileSeamTest, EveryModeRefusesAFifoWithoutBlocking) {
  TempDir dir;
  ASSERT_EQ(::mkfifo("PIPE", 0600), 0);
  Deadline deadline;
  for (OpenMode mode : {OpenMode::ReadOnly, OpenMode::ReadWrite, OpenMode::Create}) {
    int error = 0;
    EXPECT_EQ(HostFileSystem().Open("PIPE", mode, &error), nullptr);
    EXPECT_EQ(error, kNotRegularFile);
  }
  int error = 0;
  EXPECT_EQ(HostFileSystem().Open("PIPE", OpenMode::CreateNew, &error), nullptr);
  EXPECT_EQ(error, EEXIST);
}

TEST(FileSeamTest, ALinkToARegularFileStillOpens) {
  TempDir dir;
  MakePair();
  std::string elsewhere = dir.MakeDir("elsewhere");
  fs::rename(kDataFileName, elsewhere + "/" + kDataFileName);
  fs::rename(kIndexFileName, elsewhere + "/" + kIndexFileName);
  fs::create_symlink(elsewhere + "/" + kDataFileName, kDataFileName);
  fs::create_symlink(elsewhere + "/" + kIndexFileName, kIndexFileName);
  Store store(HostFileSystem());
  OpenStore(store, kDataFileName, kIndexFileName);
  EXPECT_EQ(LiveNames(store), (std::vector<std::string>{"Adams", "Baker"}));
}

// The victim of a planted link: bytes and a mode of its own.
struct Victim {
  std::string Path;
  Bytes Content{'p', 'r', 'e', 'c', 'i', 'o', 'u', 's'};
  int Mode = 0640;

  explicit Victim(const TempDir& dir) : Path(dir.MakeDir("victims") + "/victim") {
    WriteBytes(Path, Content);
    ::chmod(Path.c_str(), static_cast<mode_t>(Mode));
  }
  void Plant(const std::string& name) const { fs::create_symlink(Path, name); }
  void ExpectUntouched() const {
    EXPECT_EQ(ReadBytes(Path), Content);
    EXPECT_EQ(ModeOf(Path), Mode);
  }
};

struct PlantedCase {
  const char* Name;
  const char* Planted;
  // Runs what creates the file, on the open store of two cards.
  std::function<void(Store&)> Run;
  bool KeepsIndexMode;  // a save or a pack keeps QDEX.IDX's mode
};

void PrintTo(const PlantedCase& c, std::ostream* os) { *os << c.Name; }

const PlantedCase kPlanted[] = {
    {"IndexSavedOnClose", "QDEX.IDX.new", [](Store& s) { CloseStore(s); }, true},
    {"IndexSavedOnCommit", "QDEX.IDX.new", [](Store& s) { CommitStore(s); }, true},
    {"NewDataFileOfAPack", "QDEX.DAT.pack", [](Store& s) { PackStore(s); }, true},
    {"BackupDataFileOfAPack", "QDEX.DBU.pack", [](Store& s) { PackStore(s); }, true},
    {"BackupIndexOfAPack", "QDEX.IBU.pack", [](Store& s) { PackStore(s); }, true},
    {"NewIndexOfAPack", "QDEX.IDX.part", [](Store& s) { PackStore(s); }, true},
    {"SwapFile", "QDEXSWAP.$$$",
     [](Store& s) {
       std::uint32_t size = 0;
       ASSERT_EQ(WriteIndexImage(s.Index(), s.Files(), "QDEXSWAP.$$$", &size), 0);
       EXPECT_EQ(ModeOf("QDEXSWAP.$$$"), 0600);
     },
     true},
};

class PlantedLinkTest : public ::testing::TestWithParam<PlantedCase> {
 protected:
  TempDir dir;
  ScopedEnv path{"PATH", ""};
  Store store{HostFileSystem()};
};

TEST_P(PlantedLinkTest, TheLinksTargetKeepsItsBytesAndMode) {
  MakePair();
  ::chmod(kIndexFileName, 0604);
  Victim victim(dir);
  OpenStore(store, kDataFileName, kIndexFileName);
  CardRecord card = MakeCard("Clark");
  AddCard(store, card);
  // Planted while the store is open, where the program is about to make it.
  victim.Plant(GetParam().Planted);

  GetParam().Run(store);

  victim.ExpectUntouched();
  // The name now holds a file of our own, or nothing.
  EXPECT_FALSE(IsLink(GetParam().Planted));
  // The saved index is whole, and kept its mode.
  EXPECT_TRUE(IsRegular(kIndexFileName));
  if (GetParam().KeepsIndexMode) {
    EXPECT_EQ(ModeOf(kIndexFileName), 0604);
  }
  EXPECT_EQ(ReadBytes(kIndexFileName).size() % 39, 0u);
}

INSTANTIATE_TEST_SUITE_P(Names, PlantedLinkTest, ::testing::ValuesIn(kPlanted),
                         [](const ::testing::TestParamInfo<PlantedCase>& param_info) {
                           return std::string(param_info.param.Name);
                         });

// A link planted under the name that marks a pack as done is not taken in
// as the live index when the store next opens.
TEST(PlantedLinkTest, LinkPosingAsAFinishedPackIsNotRenamedIn) {
  TempDir dir;
  ScopedEnv path{"PATH", ""};
  MakePair();
  const Bytes index = ReadBytes(kIndexFileName);
  Victim victim(dir);
  victim.Plant(std::string(kIndexFileName) + ".pack");

  Store store(HostFileSystem());
  OpenStore(store, kDataFileName, kIndexFileName);

  EXPECT_EQ(store.Recovered(), PackRecovery::None);
  EXPECT_TRUE(IsRegular(kIndexFileName));
  EXPECT_EQ(ReadBytes(kIndexFileName), index);
  victim.ExpectUntouched();
}

// A missing file of the pair is never created through a dangling link.
TEST(PlantedLinkTest, DanglingIndexLinkIsRefused) {
  TempDir dir;
  ScopedEnv path("PATH", "");
  MakePair();
  fs::remove(kIndexFileName);
  std::string target = dir.MakeDir("victims") + "/made";
  fs::create_symlink(target, kIndexFileName);
  Store store(HostFileSystem());
  EXPECT_THROW(OpenStore(store, kDataFileName, kIndexFileName), RuntimeError);
  EXPECT_FALSE(Exists(target));
}

TEST(PlantedLinkTest, DanglingDataFileLinkIsRefused) {
  TempDir dir;
  ScopedEnv path("PATH", "");
  std::string target = dir.MakeDir("victims") + "/made";
  fs::create_symlink(target, kDataFileName);
  Store store(HostFileSystem());
  EXPECT_THROW(OpenStore(store, kDataFileName, kIndexFileName), RuntimeError);
  EXPECT_FALSE(Exists(target));
}

}  // namespace
}  // namespace qdex::test
