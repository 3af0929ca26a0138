// The built programs run from a script, with no terminal anywhere: the pair
// that QDEX_DIR names (and a QDEX_DIR that names none), and qdmerge with
// option i in a pipe. Rows for a program that is not built are skipped.
// And the programs of the terminal on the pair of a relative QDEX_DIR.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "store/card_record.h"
#include "store/data_file.h"
#include "store/header.h"
#include "tests/support/cards.h"
#include "tests/support/detached_run.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tmux_session.h"

namespace qdex::test {
namespace {

namespace fs = std::filesystem;

bool Built(const std::string& name) { return fs::exists(TmuxSession::BuiltProgram(name)); }

class ScriptRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"qdex", "qdxp", "qdmerge", "qdexinst"}) {
      if (!Built(name)) GTEST_SKIP() << name << " is not built";
    }
    fs::current_path(work);
  }
  void TearDown() override { fs::current_path(scratch.Path()); }

  Finished Run(const std::string& name, const std::vector<std::string>& args,
               const std::vector<std::pair<std::string, std::string>>& env = {}) {
    return RunDetached(TmuxSession::BuiltProgram(name), args, scratch.Path(), env);
  }

  TempDir scratch;
  const std::string work = scratch.MakeDir("work");
};

struct RefusedCase {
  const char* Program;
  std::vector<std::string> Args;
};

// A QDEX_DIR that names no directory stops every program before it opens
// or makes anything: no pair appears in the current directory instead.
TEST_F(ScriptRunTest, QdexDirThatNamesNoDirectoryStopsEveryProgram) {
  std::ofstream(scratch.File("plain")) << "x";
  const RefusedCase cases[] = {
      {"qdex", {}},         {"qdex", {"--find", "x"}},  {"qdxp", {}},
      {"qdmerge", {"OLD"}}, {"qdmerge", {"OLD", "/i"}}, {"qdexinst", {}},
  };
  for (const std::string& bad : {scratch.File("nowhere"), scratch.File("plain")}) {
    const std::string why = bad.ends_with("plain") ? "not a directory" : "no such directory";
    for (const RefusedCase& c : cases) {
      SCOPED_TRACE(std::string(c.Program) + (c.Args.empty() ? "" : " " + c.Args[0]) + " " + bad);
      const Finished done = Run(c.Program, c.Args, {{"QDEX_DIR", bad}});
      EXPECT_EQ(done.Code, 1);
      EXPECT_EQ(done.Err, std::string(c.Program) + ": QDEX_DIR=" + bad + ": " + why + "\n");
      EXPECT_EQ(done.Out, "");
      EXPECT_TRUE(fs::is_empty(work));
    }
  }
}

// qdmerge with option i asks nothing, so it runs in a pipe: into the pair
// of a relative QDEX_DIR, reporting on standard error; qdex then answers
// from the same pair.
TEST_F(ScriptRunTest, MergeWithOptionIRunsInAPipeIntoQdexDir) {
  const std::string cards = scratch.MakeDir("work/cards");
  SeedCards(cards, {MakeCard("Smith", "John", "stored")});
  const std::string old = scratch.MakeDir("work/old");
  SeedCards(old, {MakeCard("Smith", "John", "other"), MakeCard("Adams", "Ann", "new")});
  const Finished merged = Run("qdmerge", {"old/QDEX", "/i"}, {{"QDEX_DIR", "cards"}});
  EXPECT_EQ(merged.Code, 0) << merged.Err;
  EXPECT_EQ(merged.Out, "");
  EXPECT_TRUE(merged.Err.starts_with("QUENDIREX version 2.00      Data File Merge Utility\n"))
      << merged.Err;
  EXPECT_NE(merged.Err.find("\nAdding ADAMS          ANN...\n"), std::string::npos) << merged.Err;
  EXPECT_TRUE(merged.Err.ends_with("\nQDMERGE completed.\n")) << merged.Err;
  EXPECT_FALSE(fs::exists(work + "/" + kDataFileName));

  const Finished found = Run("qdex", {"--find", "e"}, {{"QDEX_DIR", cards}});
  EXPECT_EQ(found.Code, 0) << found.Err;
  EXPECT_EQ(found.Out, "Adams, Ann\nSmith, John\n");
  const Finished kept = Run("qdex", {"--find", "stored"}, {{"QDEX_DIR", cards}});
  EXPECT_EQ(kept.Out, "Smith, John\n") << "the stored card was kept";
}

struct FailedMergeCase {
  const char* Name;
  std::vector<std::string> Args;
  std::string Said;
};

TEST_F(ScriptRunTest, MergeInAPipeThatCannotMergeFails) {
  const FailedMergeCase cases[] = {
      {"NoSource", {"GONE", "/i"}, "ERROR -- Cannot open GONE.IDX\nAborting!\n"},
      {"NoContacts", {"gone.vcf", "i"}, "Aborting!\n"},
  };
  for (const FailedMergeCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const Finished done = Run("qdmerge", c.Args);
    EXPECT_EQ(done.Code, 1);
    EXPECT_TRUE(done.Err.ends_with(c.Said)) << done.Err;
  }
}

struct TerminalProgramCase {
  const char* Name;
  const char* Program;
  int Column, Row;    // 0: anywhere on the screen
  const char* Shown;  // once up
  std::vector<const char*> Keys;
  // The header's LastPrintDate is today afterwards: qdxp ran on the pair.
  bool Printed;
  // A card in the pair before the start (F9 needs one); else none is there.
  bool Seeded = false;
};

void PrintTo(const TerminalProgramCase& c, std::ostream* os) { *os << c.Name; }

class DataDirJourney : public ::testing::TestWithParam<TerminalProgramCase> {};

// Each program of the terminal makes its pair in QDEX_DIR, given relative to
// where it starts; qdxp started by qdex's F9, in the data directory, finds
// the same pair there.
TEST_P(DataDirJourney, PairIsInQdexDir) {
  if (TmuxSession::TmuxProgram().empty()) GTEST_SKIP() << "tmux is not installed";
  const TerminalProgramCase& c = GetParam();
  TmuxSession session;
  fs::create_directory(session.DataFile("cards"));
  if (c.Seeded) SeedCards(session.DataFile("cards"), {MakeCard("Adams")});
  session.SetEnv("QDEX_DIR", "cards");
  session.SetEnv("QDEX_PRN", session.DataFile("printed.txt"));
  session.Start(TmuxSession::BuiltProgram(c.Program));
  ASSERT_TRUE(c.Column == 0 ? session.WaitForAnywhere(c.Shown)
                            : session.WaitForText(c.Column, c.Row, c.Shown));
  for (const char* key : c.Keys) {
    session.Press(key);
    if (std::string(key) == "F9") {
      ASSERT_TRUE(session.WaitForText(20, 2, "      QUENDIREX Printing Utility"));
    }
  }
  EXPECT_EQ(session.WaitForExit(), 0);
  EXPECT_FALSE(fs::exists(session.DataFile(kDataFileName)));
  EXPECT_FALSE(fs::exists(session.DataFile("cards/cards")));
  const std::string data = Slurp(session.DataFile("cards/QDEX.DAT"));
  ASSERT_GE(data.size(), kHeaderSize);
  EXPECT_TRUE(fs::exists(session.DataFile("cards/QDEX.IDX")));
  const std::uint16_t today = TodayPacked().Value;
  const auto last_print = static_cast<std::uint16_t>(
      static_cast<std::uint8_t>(data[header_offset::LastPrintDate]) |
      static_cast<std::uint8_t>(data[header_offset::LastPrintDate + 1]) << 8);
  EXPECT_EQ(last_print == today, c.Printed);
}

INSTANTIATE_TEST_SUITE_P(
    Programs, DataDirJourney,
    ::testing::Values(
        TerminalProgramCase{"Qdex", "qdex", 0, 0, "DATA FILE IS EMPTY", {"S-F10"}, false},
        TerminalProgramCase{
            "QdexThenQdxp", "qdex", 3, 2, "L Name: Adams", {"F9", "Escape", "S-F10"}, true, true},
        TerminalProgramCase{
            "Qdxp", "qdxp", 20, 2, "      QUENDIREX Printing Utility", {"Escape"}, true},
        TerminalProgramCase{"Qdexinst",
                            "qdexinst",
                            22,
                            2,
                            "    QUENDIREX Installation Utility",
                            {"Escape"},
                            false}),
    [](const auto& case_info) { return std::string(case_info.param.Name); });

}  // namespace
}  // namespace qdex::test
