// The programs as Unix commands: the shared flags answer before any file is
// opened or the terminal is taken, and without a terminal a program says so
// and ends. Rows for a program whose binary is not built are skipped.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/detached_run.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tmux_session.h"

namespace qdex::test {
namespace {

namespace fs = std::filesystem;

enum class Stream { None, Out, Err };

struct CommandCase {
  const char* Program;
  std::vector<std::string> Args;
  int Code;
  Stream Written;      // the one stream that is written to
  std::string Begins;  // what that stream begins with ("" for the usage line)
};

std::ostream& operator<<(std::ostream& os, const CommandCase& c) {
  os << c.Program;
  for (const std::string& a : c.Args) os << ' ' << a;
  return os;
}

class CommandLineTest : public ::testing::TestWithParam<CommandCase> {};

TEST_P(CommandLineTest, AnswersWithoutTouchingAFile) {
  const CommandCase& c = GetParam();
  const std::string program = TmuxSession::BuiltProgram(c.Program);
  if (!fs::exists(program)) GTEST_SKIP() << program << " is not built";
  TempDir scratch;
  const std::string work = scratch.MakeDir("work");
  fs::current_path(work);
  Finished done = RunDetached(program, c.Args, scratch.Path());
  fs::current_path(scratch.Path());

  EXPECT_EQ(done.Code, c.Code) << "out: " << done.Out << "\nerr: " << done.Err;
  const std::string begins = c.Begins.empty() ? "Usage: " + std::string(c.Program) : c.Begins;
  switch (c.Written) {
    case Stream::Out:
      EXPECT_TRUE(done.Out.starts_with(begins)) << done.Out;
      EXPECT_EQ(done.Err, "");
      break;
    case Stream::Err:
      EXPECT_TRUE(done.Err.starts_with(begins)) << done.Err;
      EXPECT_EQ(done.Out, "");
      break;
    case Stream::None:
      break;
  }
  // No QDEX.DAT, QDEX.IDX or anything else was made.
  EXPECT_TRUE(fs::is_empty(work)) << fs::directory_iterator(work)->path();
}

std::vector<CommandCase> Cases() {
  std::vector<CommandCase> cases;
  for (const char* p : {"qdex", "qdxp", "qdmerge", "qdexinst"}) {
    const std::string name = p;
    const std::string version = name + " (QUENDIREX) 2.11\n";
    cases.push_back({p, {"--help"}, 0, Stream::Out, ""});
    cases.push_back({p, {"-h"}, 0, Stream::Out, ""});
    cases.push_back({p, {"--version"}, 0, Stream::Out, version});
    cases.push_back({p, {"-V"}, 0, Stream::Out, version});
    cases.push_back({p, {"SMITH", "-V"}, 0, Stream::Out, version});
    cases.push_back({p, {"--colour"}, 2, Stream::Err, name + ": unknown option '--colour'\n"});
    cases.push_back({p, {"--"}, 2, Stream::Err, name + ": unknown option '--'\n"});
    // What would otherwise run needs a terminal, and says so.
    const std::vector<std::string> run_args =
        name == "qdmerge" ? std::vector<std::string>{"OLD"} : std::vector<std::string>{};
    cases.push_back({p, run_args, 1, Stream::Err,
                     name + ": standard input is not a terminal; a terminal of at least 80 x 25 "
                            "is needed\n"});
  }
  return cases;
}

std::string CaseName(const ::testing::TestParamInfo<CommandCase>& info) {
  std::string name = info.param.Program;
  for (const std::string& arg : info.param.Args) {
    name += '_';
    for (char c : arg) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  }
  return name + "_" + std::to_string(info.index);
}

INSTANTIATE_TEST_SUITE_P(Programs, CommandLineTest, ::testing::ValuesIn(Cases()), CaseName);

}  // namespace
}  // namespace qdex::test
