// QDEX_DIR read into the directory of the pair, and a name with a
// directory in it never searched for along PATH.
#include "platform/data_directory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/files.h"
#include "tests/support/temp_dir.h"

namespace qdex::test {
namespace {

struct DirCase {
  const char* Name;
  std::string Value;  // QDEX_DIR, relative to the test's directory when not absolute
  std::string Path;   // what it stands for, "" for none
  std::string Problem;
};

TEST(DataDirectory, QdexDirNamesAnExistingDirectoryOrSaysWhatIsWrong) {
  TempDir dir;
  const std::string cards = dir.MakeDir("cards");
  WriteBytes(dir.File("plain"), {1});
  const DirCase cases[] = {
      {"unset", "", "", ""},
      {"absolute", cards, cards, ""},
      {"trailing slashes", cards + "//", cards, ""},
      {"relative", "cards", cards, ""},
      {"root", "/", "/", ""},
      {"missing", dir.File("nowhere"), "",
       "QDEX_DIR=" + dir.File("nowhere") + ": no such directory"},
      {"a file", "plain", "", "QDEX_DIR=plain: not a directory"},
      {"below a file", "plain/sub", "", "QDEX_DIR=plain/sub: not a directory"},
  };
  for (const DirCase& c : cases) {
    SCOPED_TRACE(c.Name);
    ScopedEnv env(kDataDirVariable, c.Value);
    const DataDirChoice choice = ChooseDataDir();
    EXPECT_EQ(choice.Path, c.Path);
    EXPECT_EQ(choice.Problem, c.Problem);
  }
}

TEST(DataDirectory, PairFilesStandInTheDirectoryOrAreSearchedFor) {
  EXPECT_EQ(PairFilePath("", "QDEX.DAT"), "QDEX.DAT");
  EXPECT_EQ(PairFilePath("/home/ann/cards", "QDEX.IDX"), "/home/ann/cards/QDEX.IDX");
  EXPECT_EQ(PairFilePath("/", "QDEX.DAT"), "/QDEX.DAT");
}

// A pair asked for in a directory is only ever there: PATH may hold a
// directory of the same name with a pair in it.
TEST(DataDirectory, NameWithADirectoryIsNotSearchedAlongPath) {
  TempDir dir;
  const std::string on_path = dir.MakeDir("on_path");
  std::filesystem::create_directory(on_path + "/cards");
  WriteBytes(on_path + "/cards/QDEX.DAT", {1});
  WriteBytes(on_path + "/QDEX.DAT", {1});
  ScopedEnv path("PATH", on_path);
  EXPECT_EQ(SearchFile(HostFileSystem(), "cards/QDEX.DAT"), "");
  EXPECT_EQ(SearchFile(HostFileSystem(), "./QDEX.DAT"), "");
  EXPECT_EQ(SearchFile(HostFileSystem(), "QDEX.DAT"), on_path + "/QDEX.DAT");
  std::filesystem::create_directory(dir.File("cards"));
  WriteBytes(dir.File("cards/QDEX.DAT"), {1});
  EXPECT_EQ(SearchFile(HostFileSystem(), "cards/QDEX.DAT"), "cards/QDEX.DAT");
}

}  // namespace
}  // namespace qdex::test
