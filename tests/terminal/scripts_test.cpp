// The built programs run from a script, with no terminal anywhere: the pair
// that QDEX_DIR names (and a QDEX_DIR that names none), and qdmerge with
// option i in a pipe. Rows for a program that is not built are skipped.
// And the programs of the terminal on the pair of a relative QDEX_DIR.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "store/card_record.h"
#include "store/data_file.h"
#include "store/header.h"
#include "tests/support/cards.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tmux_session.h"

extern char** environ;

namespace qdex::test {
namespace {

namespace fs = std::filesystem;

struct Finished {
  int Code = -1;
  std::string Out;
  std::string Err;
};

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs a built program in the current directory with the environment and
// these variables set (an empty value unsets one): standard input is an
// empty pipe, both outputs go into files of scratch.
Finished RunBuilt(const std::string& name, std::vector<std::string> args,
                  const std::vector<std::pair<std::string, std::string>>& env,
                  const std::string& scratch) {
  const std::string program = TmuxSession::BuiltProgram(name);
  std::vector<std::string> environment;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    bool replaced = false;
    for (const auto& [variable, value] : env) replaced |= entry.starts_with(variable + "=");
    if (!replaced) environment.push_back(entry);
  }
  for (const auto& [variable, value] : env) {
    if (!value.empty()) environment.push_back(variable + "=" + value);
  }
  std::vector<char*> envp;
  for (std::string& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  args.insert(args.begin(), program);
  std::vector<char*> argp;
  for (std::string& a : args) argp.push_back(a.data());
  argp.push_back(nullptr);

  int input[2];
  if (::pipe(input) != 0) return {};
  const std::string out_path = scratch + "/stdout";
  const std::string err_path = scratch + "/stderr";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, input[0], 0);
  posix_spawn_file_actions_addclose(&actions, input[1]);
  posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  pid_t pid = -1;
  const int spawned =
      posix_spawn(&pid, program.c_str(), &actions, nullptr, argp.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(input[0]);
  ::close(input[1]);
  Finished done;
  if (spawned != 0) return done;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  done.Code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  done.Out = Slurp(out_path);
  done.Err = Slurp(err_path);
  return done;
}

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
    return RunBuilt(name, args, env, scratch.Path());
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
