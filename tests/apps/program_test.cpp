// Every way out of a program: its exit code, the report on the last
// screen and after it, and the termination handlers.
#include "runtime/program.h"

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <new>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "browser/browser.h"
#include "console/keyboard.h"
#include "platform/pc_error.h"
#include "tests/support/headless_console.h"
#include "tests/support/temp_dir.h"

namespace qdex::test {
namespace {

// The headless console as the program's device, and what happened to it.
class ProgramTest : public ::testing::Test {
 protected:
  ProgramTest() {
    // The device is made here rather than in OpenDevice so that a test can script keys, errors and
    // signals on it before the program starts. Ownership waits in pending_, and device_ only
    // points to the same console.
    auto device = std::make_unique<WatchedConsole>(destroyed_, last_screen_);
    device_ = device.get();
    pending_ = std::move(device);
    setup_.Name = "qdex";
    // The program takes the console out of pending_, so each run needs one put there first. The
    // constructor supplies the first; a test that runs more than one program fills pending_ again.
    setup_.OpenDevice = [this] { return std::move(pending_); };
    setup_.Out = &out_;
    setup_.Err = &err_;
  }

  // Runs qdex's whole program on the scripted console.
  int RunQdexProgram() {
    return RunProgram(setup_, [](ProgramContext& program) {
      Browser browser(program.CardStore, program.Con);
      return RunQdex(browser);
    });
  }

  // The last screen that reached the terminal, kept when the device goes.
  std::string LastScreenRow(int row) const {
    // Screen rows count from 1 and the vector from 0, so row 25 is element 24. The vector is
    // filled only when a console is destroyed; before that, at() throws.
    return last_screen_.at(static_cast<std::size_t>(row - 1));
  }

  // The run destroys its console, so the test cannot ask it anything afterwards. The destructor
  // therefore leaves what the test needs in the fixture, through references to its members.
  struct WatchedConsole : HeadlessConsole {
    WatchedConsole(bool& destroyed, std::vector<std::string>& rows)
        : destroyed_(destroyed), rows_(rows) {}
    ~WatchedConsole() override {
      destroyed_ = true;
      // The base console is still whole while this body runs, so its rows can be read. Clearing
      // first lets a later console replace the rows of an earlier one instead of adding to them.
      rows_.clear();
      for (int row = 1; row <= kScreenRows; ++row) rows_.push_back(ShownRow(row));
    }
    bool& destroyed_;
    std::vector<std::string>& rows_;
  };

  TempDir dir;
  // PATH and VMODE are empty for the length of a test, so that no data file or screen mode of the
  // machine running it has a say.
  ScopedEnv path{"PATH", ""};
  ScopedEnv vmode{"VMODE", ""};
  bool destroyed_ = false;
  // Does not own the console. Valid until the run, or a new value in pending_, destroys it.
  WatchedConsole* device_ = nullptr;
  std::unique_ptr<ConsoleDevice> pending_;
  ProgramSetup setup_;
  std::ostringstream out_;
  std::ostringstream err_;
  std::vector<std::string> last_screen_;
};

TEST_F(ProgramTest, AnyExceptionInTheCommandLoopEndsWithARuntimeErrorReport) {
  struct Case {
    const char* Name;
    std::exception_ptr Error;
    int Code;
    const char* Report;
    const char* Reason;  // the line after the report: the file and why
  };
  // A RuntimeError keeps its own code and place, and other exceptions are given theirs: EACCES
  // from a system_error becomes 5, a plain logic_error 217. When the error carries a path, the
  // reason names the path instead of the place.
  const Case cases[] = {
      {"out of memory", std::make_exception_ptr(std::bad_alloc()), 203,
       "Runtime error 203 at HeapAlloc.", "qdex: HeapAlloc: heap overflow (out of memory)"},
      {"system error from a thread",
       std::make_exception_ptr(std::system_error(EACCES, std::generic_category())), 5,
       "Runtime error 5 at System.", "qdex: System: Permission denied"},
      {"anything else", std::make_exception_ptr(std::logic_error("bug")), 217,
       "Runtime error 217 at Program.", "qdex: Program: unexpected error in the program"},
      {"a run-time error", std::make_exception_ptr(RuntimeError(101, "SaveIndex")), 101,
       "Runtime error 101 at SaveIndex.", "qdex: SaveIndex: disk write error"},
      {"a file's error",
       std::make_exception_ptr(RuntimeError(5, "OpenStore", "/usr/QDEX.DAT", EACCES)), 5,
       "Runtime error 5 at OpenStore.", "qdex: /usr/QDEX.DAT: Permission denied"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    auto device = std::make_unique<WatchedConsole>(destroyed_, last_screen_);
    // The error stands behind an ordinary key in the script, so it is not the first thing the
    // program meets.
    device->Key(kKeyDown).Raise(c.Error);
    pending_ = std::move(device);
    // Must follow the assignment to pending_: in the first round that destroys the constructor's
    // unused console, whose destructor sets destroyed_ to true. Reset earlier, the flag would be
    // true whatever the run did.
    destroyed_ = false;
    err_.str("");
    bool handler_ran = false;
    TerminationHandler handler([&] { handler_ran = true; });

    // The run comes first, since the last screen and destroyed_ are set only when it lets go of
    // the console.
    EXPECT_EQ(RunQdexProgram(), c.Code);
    EXPECT_EQ(LastScreenRow(25), c.Report);
    EXPECT_EQ(err_.str(), std::string(c.Report) + "\n" + c.Reason + "\n");
    EXPECT_TRUE(handler_ran);
    EXPECT_TRUE(destroyed_) << "the terminal is handed back";
  }
}

TEST_F(ProgramTest, ReportStaysOffStandardErrorWhenItIsTheTerminal) {
  setup_.ErrIsSeparate = false;
  device_->Raise(std::make_exception_ptr(std::bad_alloc()));
  EXPECT_EQ(RunQdexProgram(), 203);
  // Only the line that the screen lacks: why.
  EXPECT_EQ(err_.str(), "qdex: HeapAlloc: heap overflow (out of memory)\n");
  EXPECT_EQ(LastScreenRow(25), "Runtime error 203 at HeapAlloc.");
}

// The counterpart of the error cases: a plain quit with Shift-F10 must leave the termination
// handler alone, yet the console is still handed back.
TEST_F(ProgramTest, NormalEndRunsNoHandlerAndReportsNothing) {
  bool handler_ran = false;
  TerminationHandler handler([&] { handler_ran = true; });
  device_->Key(kKeyShiftF10);
  EXPECT_EQ(RunQdexProgram(), 0);
  EXPECT_FALSE(handler_ran);
  EXPECT_EQ(err_.str(), "");
  EXPECT_EQ(out_.str(), "");
  EXPECT_TRUE(destroyed_);
}

TEST_F(ProgramTest, SignalOutsideTheCommandLoopEndsWithItsExitCode) {
  setup_.Name = "qdxp";
  device_->Signal(SIGTERM);
  bool handler_ran = false;
  TerminationHandler handler([&] { handler_ran = true; });
  // The body waits for a key itself, without the browser's command loop, so the exit code has to
  // come from RunProgram. SIGTERM is 15, which makes it 143; the body's own 0 must not win.
  int code = RunProgram(setup_, [](ProgramContext& program) {
    ReadKeyCode(program.Con);
    return 0;
  });
  EXPECT_EQ(code, 128 + SIGTERM);
  EXPECT_TRUE(handler_ran);
}

TEST_F(ProgramTest, MemoryAbortWritesItsMessageAndEndsWithZero) {
  // The body throws at once, so neither a store nor a key is involved. The message goes to
  // standard output here, and the exit code is 0 although the run was cut short.
  int code = RunProgram(setup_, [](ProgramContext&) -> int { throw MemoryAbort(); });
  EXPECT_EQ(code, 0);
  const std::string want = std::string(kMemoryAbortMessage).append("\n");
  EXPECT_EQ(out_.str(), want);
}

// A run without a terminal: the body is given standard error as its log and
// the directory of the pair; its reports go to standard error, standard
// output stays the program's own.
TEST_F(ProgramTest, DetachedRunLogsToStandardErrorOnly) {
  setup_.Detached = true;
  setup_.PairDirectory = "/home/ann/cards";
  int code = RunProgram(setup_, [this](ProgramContext& program) -> int {
    EXPECT_EQ(program.Log, &err_);
    EXPECT_EQ(program.PairDirectory, "/home/ann/cards");
    // Thrown after the checks, so that one run shows both what the body was given and where the
    // report goes. Comparing all of err_ also shows that nothing else was written to the log.
    throw MemoryAbort();
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(out_.str(), "");
  EXPECT_EQ(err_.str(), std::string(kMemoryAbortMessage).append("\n"));
}

TEST_F(ProgramTest, RunOnATerminalHasNoLog) {
  RunProgram(setup_, [](ProgramContext& program) -> int {
    EXPECT_EQ(program.Log, nullptr);
    EXPECT_EQ(program.PairDirectory, "");
    return 0;
  });
}

}  // namespace
}  // namespace qdex::test
