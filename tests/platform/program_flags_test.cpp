// The flags every program shares: which argument wins, what goes to which
// stream, and the exit code; and the usage texts of the four programs.

#include "platform/program_flags.h"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace qdex::test {
namespace {

constexpr std::string_view kUsage = "Usage: demo [NAME]\n";

struct FlagCase {
  std::vector<const char*> Args;  // after the program's own name
  std::optional<int> Code;        // nothing: the program goes on
  std::string Out;
  std::string Err;
};

class ProgramFlagsTest : public ::testing::TestWithParam<FlagCase> {};

TEST_P(ProgramFlagsTest, AnswersOrPassesOn) {
  const FlagCase& c = GetParam();
  std::vector<const char*> argv = {"demo"};
  argv.insert(argv.end(), c.Args.begin(), c.Args.end());
  std::ostringstream out;
  std::ostringstream err;
  std::optional<int> code = ParseProgramFlags({"demo", "2.11", kUsage},
                                              static_cast<int>(argv.size()), argv.data(), out, err);
  EXPECT_EQ(code, c.Code);
  EXPECT_EQ(out.str(), c.Out);
  EXPECT_EQ(err.str(), c.Err);
}

const std::string kUsageText(kUsage);
const std::string kVersionLine = "demo (QUENDIREX) 2.11\n";

INSTANTIATE_TEST_SUITE_P(
    Arguments, ProgramFlagsTest,
    ::testing::Values(
        FlagCase{{}, std::nullopt, "", ""}, FlagCase{{"-h"}, 0, kUsageText, ""},
        FlagCase{{"--help"}, 0, kUsageText, ""}, FlagCase{{"-V"}, 0, kVersionLine, ""},
        FlagCase{{"--version"}, 0, kVersionLine, ""},
        // Names, the slash switches and single-dash words keep their meaning.
        FlagCase{{"SMITH", "/2", "/B", "/b", "-", "-x", "/d=3/15/89"}, std::nullopt, "", ""},
        FlagCase{{"--frobnicate"}, 2, "", "demo: unknown option '--frobnicate'\n" + kUsageText},
        FlagCase{{"--"}, 2, "", "demo: unknown option '--'\n" + kUsageText},
        FlagCase{{"--help=all"}, 2, "", "demo: unknown option '--help=all'\n" + kUsageText},
        // The first flag decides, wherever it stands.
        FlagCase{{"SMITH", "--version", "--help"}, 0, kVersionLine, ""},
        FlagCase{{"--bad", "--help"}, 2, "", "demo: unknown option '--bad'\n" + kUsageText},
        FlagCase{{"-h", "--bad"}, 0, kUsageText, ""}));

TEST(UsageTextTest, EachProgramHasItsOwnUsage) {
  for (const char* name : {"qdex", "qdxp", "qdmerge", "qdexinst"}) {
    const std::string text = UsageText(name);
    EXPECT_TRUE(text.starts_with(std::string("Usage: ") + name)) << text;
    EXPECT_NE(text.find("--help"), std::string::npos) << name;
    EXPECT_NE(text.find("--version"), std::string::npos) << name;
    EXPECT_EQ(text.back(), '\n') << name;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
      EXPECT_LE(line.size(), 79u) << name << ": " << line;
    }
  }
  EXPECT_NE(UsageText("qdex").find("/2"), std::string::npos);
  EXPECT_NE(UsageText("qdxp").find("/b"), std::string::npos);
  EXPECT_NE(UsageText("qdmerge").find("NAME [OPTIONS]"), std::string::npos);
  // The programs that end with a failing code say which.
  EXPECT_NE(UsageText("qdmerge").find("Exit code: 0 after a merge; 1 when nothing was merged"),
            std::string::npos);
  EXPECT_NE(UsageText("qdxp").find("1 when the print\ndevice cannot be opened"), std::string::npos);
}

TEST(UsageTextTest, VersionIsTheProjectsOwn) { EXPECT_EQ(ProgramVersion(), "2.11"); }

}  // namespace
}  // namespace qdex::test
