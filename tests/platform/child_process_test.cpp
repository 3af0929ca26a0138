// Child programs: their directory, their arguments untouched by any shell,
// the terminal handed over and back, the result code, and the signals of
// both sides.

#include "platform/child_process.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/headless_console.h"
#include "tests/support/temp_dir.h"

namespace qdex::test {
namespace {

// A shell script that finds the usual tools whatever PATH the test has.
void WriteScript(const std::string& path, const std::string& body) {
  // The script sets its own PATH because some tests replace the caller's with directories that
  // hold no system tools.
  std::ofstream out(path);
  out << "#!/bin/sh\nPATH=/usr/bin:/bin\n" << body;
  // Closing flushes the text before the script runs; Linux can also refuse to execute a file still
  // open for writing.
  out.close();
  ::chmod(path.c_str(), 0755);
}

// A file that cannot be opened gives an empty list, so a script that never ran shows up as missing
// lines.
std::vector<std::string> Lines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Symbolic links are resolved so that two spellings of one directory compare equal; a path that
// does not exist throws.
std::string Canonical(const std::string& path) { return std::filesystem::canonical(path).string(); }

// The signals a process ignores, from the SigIgn line of its status.
unsigned long long IgnoredMask(const std::string& status_line) {
  // The mask follows the colon as hexadecimal digits without a prefix.
  std::istringstream in(status_line.substr(status_line.find(':') + 1));
  unsigned long long mask = 0;
  in >> std::hex >> mask;
  return mask;
}

// Signal n has bit n - 1: SIGINT is 2, so a mask of 0x2 means it is ignored.
bool Ignores(unsigned long long mask, int signal) { return (mask >> (signal - 1)) & 1; }

// Puts a disposition in place for a test and the old one back afterwards.
class ScopedSignal {
 public:
  ScopedSignal(int signal, void (*handler)(int)) : signal_(signal) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a wait is interrupted
    sigaction(signal_, &action, &old_);
  }
  ~ScopedSignal() { sigaction(signal_, &old_, nullptr); }
  // A copy would put the old disposition back a second time, perhaps over a newer one.
  ScopedSignal(const ScopedSignal&) = delete;
  ScopedSignal& operator=(const ScopedSignal&) = delete;

 private:
  int signal_;
  struct sigaction old_ {};
};

// Passing no new action makes sigaction only report the current one.
void (*HandlerOf(int signal))(int) {
  struct sigaction now {};
  sigaction(signal, nullptr, &now);
  return now.sa_handler;
}

// A handler may interrupt any statement, so the counter has the type the language allows it to
// write.
volatile std::sig_atomic_t usr1_count = 0;
extern "C" void CountUsr1(int) { usr1_count = usr1_count + 1; }
// Does nothing; its address only has to differ from SIG_DFL and SIG_IGN so that its return can be
// recognised.
extern "C" void TestInterruptHandler(int) {}

class ChildProcessTest : public ::testing::Test {
 protected:
  std::string Script(const std::string& name, const std::string& body) {
    std::string path = dir.File(name);
    WriteScript(path, body);
    return path;
  }

  TempDir dir;
  HeadlessConsole device;
};

TEST_F(ChildProcessTest, RunsInItsDirectoryWithTheArgumentsAsTheyStand) {
  const std::string out = dir.File("out");
  // The first redirection starts the file afresh and the loop appends. The quoted "$@" keeps each
  // argument whole, and the brackets make an empty one visible as [].
  const std::string program = Script(
      "child", "pwd > " + out + "\nfor a in \"$@\"; do echo \"[$a]\" >> " + out + "; done\n");
  const std::string data = dir.MakeDir("data");
  // A shell in between would split, expand or drop these: a blank, a variable with a second
  // command, a wildcard and an empty string.
  const std::vector<std::string> arguments = {"/b", "two words", "$HOME;echo no", "*", ""};

  EXPECT_EQ(RunChildProgram(device, program, arguments, data), 0);

  EXPECT_EQ(Lines(out), (std::vector<std::string>{Canonical(data), "[/b]", "[two words]",
                                                  "[$HOME;echo no]", "[*]", "[]"}));
  EXPECT_EQ(Canonical("."), Canonical(dir.Path())) << "the caller's directory must not change";
  EXPECT_EQ(device.Suspends(), 1);
  EXPECT_EQ(device.Resumes(), 1);
}

TEST_F(ChildProcessTest, EmptyDirectoryKeepsTheCurrentOne) {
  const std::string out = dir.File("out");
  const std::string program = Script("child", "pwd > " + out + "\n");
  EXPECT_EQ(RunChildProgram(device, program, {}, ""), 0);
  EXPECT_EQ(Lines(out), std::vector<std::string>{Canonical(dir.Path())});
}

// The script exits with 3, yet the caller gets 0: the result tells whether the program started,
// not how it ended.
TEST_F(ChildProcessTest, ChildThatRanGivesZeroWhateverItReturns) {
  const std::string program = Script("child", "exit 3\n");
  EXPECT_EQ(RunChildProgram(device, program, {}, dir.Path()), 0);
}

TEST_F(ChildProcessTest, ProgramThatCannotStartGivesItsErrorNumberAndTheTerminalBack) {
  std::ofstream(dir.File("not-executable")) << "#!/bin/sh\n";
  ::chmod(dir.File("not-executable").c_str(), 0644);
  const std::string subdirectory = dir.MakeDir("sub");
  // PATH holds just the test's own directory, so the bare name cannot match a program installed on
  // the machine.
  ScopedEnv path("PATH", dir.Path());
  struct Case {
    std::string Program;
    int Result;
  };
  const std::vector<Case> cases = {
      {dir.File("missing"), 2},         // no such file
      {"no-such-program-anywhere", 2},  // looked up along PATH in vain
      {dir.File("not-executable"), 5}, {subdirectory, 5}, {"", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Program);
    EXPECT_EQ(RunChildProgram(device, c.Program, {"x"}, dir.Path()), c.Result);
    // The cases share one device, so the counts are compared with each other: each hand-over must
    // be matched by a return, even after a failed start.
    EXPECT_EQ(device.Suspends(), device.Resumes());
  }
}

TEST_F(ChildProcessTest, NameWithoutSlashIsFoundAlongPath) {
  const std::string bin = dir.MakeDir("bin");
  const std::string out = dir.File("out");
  WriteScript(bin + "/tool", "echo ran > " + out + "\n");
  // The search must go on past a directory that does not exist.
  ScopedEnv path("PATH", "/nonexistent:" + bin);
  EXPECT_EQ(RunChildProgram(device, "tool", {}, dir.MakeDir("data")), 0);
  EXPECT_EQ(Lines(out), std::vector<std::string>{"ran"});
}

TEST_F(ChildProcessTest, CallerIgnoresInterruptAndQuitOnlyWhileTheChildRuns) {
  // What the caller had before: its own interrupt handler, an ignored
  // broken pipe.
  ScopedSignal interrupt(SIGINT, TestInterruptHandler);
  // Set explicitly, so the check at the end does not depend on what the test runner inherited.
  ScopedSignal quit(SIGQUIT, SIG_DFL);
  ScopedSignal pipe(SIGPIPE, SIG_IGN);
  const std::string parent = dir.File("parent");
  const std::string child = dir.File("child");
  // The script reads its parent's status while the caller waits. /proc/self there is grep itself,
  // which inherits the ignored signals of the script that started it.
  const std::string program =
      Script("child", "grep SigIgn /proc/$PPID/status > " + parent +
                          "\ngrep SigIgn /proc/self/status > " + child + "\n");

  ASSERT_EQ(RunChildProgram(device, program, {}, dir.Path()), 0);

  // Stops here if a line is missing, since the code below takes element 0.
  ASSERT_EQ(Lines(parent).size(), 1u);
  ASSERT_EQ(Lines(child).size(), 1u);
  unsigned long long parent_mask = IgnoredMask(Lines(parent)[0]);
  unsigned long long child_mask = IgnoredMask(Lines(child)[0]);
  EXPECT_TRUE(Ignores(parent_mask, SIGINT));
  EXPECT_TRUE(Ignores(parent_mask, SIGQUIT));
  // Ignored signals stay ignored across exec, so the child has to reset SIGPIPE too, which the
  // caller ignored beforehand.
  for (int signal : {SIGINT, SIGQUIT, SIGPIPE}) {
    EXPECT_FALSE(Ignores(child_mask, signal)) << "signal " << signal << " ignored in the child";
  }
  EXPECT_EQ(HandlerOf(SIGINT), TestInterruptHandler);
  EXPECT_EQ(HandlerOf(SIGQUIT), SIG_DFL);
  EXPECT_EQ(HandlerOf(SIGPIPE), SIG_IGN);
}

TEST_F(ChildProcessTest, SignalToTheCallerDoesNotEndTheWait) {
  usr1_count = 0;
  ScopedSignal usr1(SIGUSR1, CountUsr1);
  const std::string out = dir.File("out");
  // The signal goes out before the file is written. As ScopedSignal sets no SA_RESTART, a wait in
  // progress is interrupted; a caller that gave up then could return before "done" is there.
  const std::string program = Script("child", "kill -USR1 $PPID\necho done > " + out + "\n");

  EXPECT_EQ(RunChildProgram(device, program, {}, dir.Path()), 0);

  EXPECT_EQ(usr1_count, 1);
  EXPECT_EQ(Lines(out), std::vector<std::string>{"done"});
  // The child has been waited for: nothing is left to reap.
  errno = 0;
  // With WNOHANG, 0 would mean a child still running and a positive number one just reaped; -1
  // with ECHILD means there is none.
  EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

}  // namespace
}  // namespace qdex::test
