// The check that keeps the map of the code true, on small trees written for
// each case: a path the map names that is not there fails it, and what is
// not a path of the tree is let through.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <utility>

#include "tests/support/processes.h"
#include "tests/support/temp_dir.h"

namespace qdex::test {
namespace {

namespace fs = std::filesystem;

struct DocsCase {
  const char* Name;
  const char* Doc;  // nullptr: no map at all
  // Empty when the map is true to the tree; else what the check must say.
  const char* Refusal;
};

void PrintTo(const DocsCase& c, std::ostream* out) { *out << c.Name; }

std::pair<bool, std::string> RunDocsCheck(const std::string& root) {
  const std::string command =
      "sh '" + std::string(QDEX_SOURCE_DIR) + "/tools/check_docs.sh' '" + root + "' 2>&1";
  int status = 0;
  const std::string out = RunCommand(command, status);
  return {status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0, out};
}

class CheckDocsTest : public ::testing::TestWithParam<DocsCase> {};

TEST_P(CheckDocsTest, MapOfAPlantedTree) {
  const DocsCase& c = GetParam();
  TempDir dir;
  fs::create_directories(fs::path(dir.Path()) / "store");
  std::ofstream(fs::path(dir.Path()) / "store" / "pack.h") << "#pragma once\n";
  if (c.Doc != nullptr) {
    fs::create_directories(fs::path(dir.Path()) / "docs");
    std::ofstream(fs::path(dir.Path()) / "docs" / "ARCHITECTURE.md") << c.Doc;
  }

  const auto [passed, said] = RunDocsCheck(dir.Path());
  if (c.Refusal[0] == '\0') {
    EXPECT_TRUE(passed) << said;
    EXPECT_EQ(said, "docs: every path that docs/ARCHITECTURE.md names exists\n");
  } else {
    EXPECT_FALSE(passed) << said;
    EXPECT_NE(said.find(c.Refusal), std::string::npos) << said;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Maps, CheckDocsTest,
    ::testing::Values(
        DocsCase{"TrueMap", "The store (`store/`) packs in `store/pack.h`.\n", ""},
        DocsCase{"FolderGone", "`store/` and `contacts/`\n",
                 "names the folder contacts/, which does not exist"},
        DocsCase{"FileGone", "`store/pack.h`, `store/pack.cpp`\n",
                 "names store/pack.cpp, which does not exist"},
        DocsCase{"FileNamedAsAFolder", "`store/pack.h/`\n",
                 "names the folder store/pack.h/, which does not exist"},
        DocsCase{"NotPaths",
                 "`make test`, `build/bin/store_tests`, `tests/<name>/`, `fuzz/*_fuzz.cpp`, "
                 "`RunProgram`, `CMakeLists.txt`\n",
                 ""},
        DocsCase{"NoMap", nullptr, "docs/ARCHITECTURE.md is missing"}),
    [](const ::testing::TestParamInfo<DocsCase>& param_info) {
      return std::string(param_info.param.Name);
    });

}  // namespace
}  // namespace qdex::test
