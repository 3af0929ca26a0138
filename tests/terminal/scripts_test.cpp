// The built programs run from a script, with no terminal anywhere: the pair
// that QDEX_DIR names (and a QDEX_DIR that names none), and qdmerge with
// option i in a pipe. Rows for a program that is not built are skipped.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "store/data_file.h"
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

}  // namespace
}  // namespace qdex::test
