// The version is written once, in the code; the build and the manual pages
// name the same.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "platform/version.h"

namespace qdex::test {
namespace {

std::string FirstLineWith(const std::string& path, const std::string& start) {
  std::ifstream in(path);
  EXPECT_TRUE(in) << path;
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with(start)) return line;
  }
  return {};
}

TEST(Version, TheBuildTakesTheVersionOfTheCode) {
  EXPECT_EQ(
      FirstLineWith(std::string(QDEX_BUILD_DIR) + "/CMakeCache.txt", "CMAKE_PROJECT_VERSION:"),
      "CMAKE_PROJECT_VERSION:STATIC=" + std::string(kQdexVersion));
}

TEST(Version, EveryManualPageNamesIt) {
  for (const char* page : {"qdex.1", "qdxp.1", "qdmerge.1", "qdexinst.1", "quendirex.5"}) {
    const std::string title =
        FirstLineWith(std::string(QDEX_SOURCE_DIR) + "/docs/man/" + page, ".TH ");
    EXPECT_NE(title.find(" \"QUENDIREX " + std::string(kQdexVersion) + "\" "), std::string::npos)
        << page << ": " << title;
  }
}

}  // namespace
}  // namespace qdex::test
