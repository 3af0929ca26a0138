// Print commands that do not take what they are given: the wait keeps the
// keys and the screen live, ESC gives up the job, an ending signal ends the
// program, and every command is ended and reaped. The pipes and commands
// are real; the keys and the clock are the headless console's.

#include <chrono>
#include <csignal>
#include <sstream>
#include <string>
#include <vector>

#include "console/keyboard.h"
#include "runtime/program.h"
#include "store/header.h"
#include "tests/print/print_fixture.h"
#include "tests/support/processes.h"

namespace qdex::test {
namespace {

// A command that never reads. It sleeps long enough for any test and short
// enough that a print which waited for it for good still comes to an end
// (and fails) instead of hanging the test run.
constexpr const char* kStalledCommand = "|exec /bin/sleep 15";

const std::string kWaitNote =
    "Print command of PRN is not taking the output -- ESC cancels the print job";
const std::string kCancelled =
    "Job cancelled -- print command of PRN did not take the output. Press a key";

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// 500 cards under C: an abbreviated print of them is far more than a pipe
// holds, and more than is kept back before it is handed on.
class PrintCommandTest : public PrintTest {
 protected:
  void SetUp() override {
    std::vector<CardRecord> cards;
    for (int i = 0; i < 500; ++i) cards.push_back(MakeCard("Card" + std::to_string(1000 + i)));
    SeedCards(cards);
  }
  void TearDown() override {
    // Whatever a failed test left running ends with it.
    for (pid_t pid : ChildProcesses()) ::kill(pid, SIGKILL);
    run.PrintFile.reset();
  }
};

class StalledCommandTest : public PrintCommandTest {
 protected:
  ScopedEnv prn{"QDEX_PRN", kStalledCommand};
};

TEST_F(StalledCommandTest, EscWhileTheCommandTakesNothingCancelsTheJob) {
  device.Type("a").Key(kKeyEsc, 100);
  EXPECT_THROW(RunQdxp(run), ScriptExhausted) << ScreenDump(con);
  EXPECT_EQ(ScreenRow(con, 25).substr(0, kCancelled.size()), kCancelled) << ScreenDump(con);
  EXPECT_FALSE(Contains(ScreenDump(con), "Print job finished")) << "the job ends at once";
  ASSERT_FALSE(device.Tones().empty()) << "the bell before the message";
  // The stalled command is ended and reaped; a fresh one waits for the
  // following jobs.
  EXPECT_EQ(ChildProcesses().size(), 1u);
  ASSERT_NE(run.PrintFile, nullptr);
}

TEST_F(StalledCommandTest, TheRunEndsThoughItsCommandsTakeNothing) {
  // The job is cancelled; at the end of the run the printer reset waits for
  // the fresh command, and is given up as well.
  device.Type("a").Key(kKeyEsc, 100).Key('x').Key(kKeyEsc).Key(kKeyEsc, 100).Key('y');
  EXPECT_EQ(RunQdxp(run), 0);
  EXPECT_EQ(device.KeysLeft(), 0u);
  EXPECT_EQ(run.PrintFile, nullptr);
  EXPECT_EQ(ChildProcesses(), std::vector<pid_t>{});
  HeaderBlock block{};
  ReadHeader(store, block);
  const std::uint16_t today = TodayPacked().Value;
  EXPECT_EQ(block[header_offset::LastPrintDate], today & 0xFF);
}

TEST_F(StalledCommandTest, AWaitOfASecondSaysThatEscCancels) {
  device.Type("a").Signal(SIGTERM, 1500);
  EXPECT_THROW(RunQdxp(run), TerminateRequest);
  EXPECT_EQ(device.ShownRow(25), kWaitNote);
  EXPECT_EQ(ScreenRow(con, 25), std::string(80, ' ')) << "the row is given back";
  // The command had bytes it never read: it is not waited for.
  run.PrintFile.reset();
  EXPECT_EQ(ChildProcesses(), std::vector<pid_t>{});
}

// A device chosen while the print command holds bytes it never read: the
// wait for it is given up with ESC as well, and the new device takes over.
TEST_F(StalledCommandTest, EscGivesUpTheOldCommandAtADeviceChange) {
  ScopedEnv lpt1("QDEX_LPT1", dir.File("lpt1.out"));
  // A page for X (it has no cards), then the options: LPT1, and ESC at
  // the format step.
  device.Type("sX").Key(kKeyEnter).Key('x').Type("c ").Key(kKeyEnter).Key(kKeyEsc);
  device.Key(kKeyEsc, 100);
  EXPECT_THROW(RunQdxp(run), ScriptExhausted);
  EXPECT_EQ(ScreenRow(con, 25).substr(0, kCancelled.size()), kCancelled) << ScreenDump(con);
  EXPECT_EQ(run.PrintFileDevice, "LPT1");
  EXPECT_EQ(ChildProcesses(), std::vector<pid_t>{});
}

// As qdxp's main runs it: the signal ends the program with its exit code,
// and the command is ended and reaped on the way out.
TEST_F(StalledCommandTest, AnEndingSignalEndsTheProgram) {
  auto owned = std::make_unique<HeadlessConsole>();
  HeadlessConsole& program_device = *owned;
  program_device.Type("a").Signal(SIGTERM, 100);
  ProgramSetup setup;
  setup.Name = "qdxp";
  setup.OpenDevice = [&] { return std::move(owned); };
  std::ostringstream out;
  std::ostringstream err;
  setup.Out = &out;
  setup.Err = &err;
  const auto start = std::chrono::steady_clock::now();
  const int code = RunProgram(setup, [](ProgramContext& program) {
    PrintRun program_run(program.CardStore, program.Con);
    return RunQdxp(program_run);
  });
  EXPECT_EQ(code, 128 + SIGTERM);
  // Far below the command's own end: the program did not wait for it.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_EQ(ChildProcesses(), std::vector<pid_t>{});
}

// A command that starts reading late is waited for, and gets every byte.
TEST_F(PrintCommandTest, ACommandThatIsSlowToReadGetsEverything) {
  ScopedEnv prn("QDEX_PRN", "|/bin/sleep 1; exec /bin/cat > piped.out");
  constexpr std::int64_t kLater = 600'000;
  device.Type("a").Key('x', kLater).Key(kKeyEsc, kLater);
  EXPECT_EQ(RunQdxp(run), 0) << ScreenDump(con);
  std::vector<std::uint8_t> bytes = ReadBytes(dir.File("piped.out"));
  const std::string text(bytes.begin(), bytes.end());
  EXPECT_GT(text.size(), 300'000u);
  EXPECT_TRUE(Contains(text, "CARD1000")) << "the first card";
  EXPECT_TRUE(Contains(text, "CARD1499")) << "the last card";
  EXPECT_EQ(text.substr(text.size() - 3), "\x1B@\r");
  EXPECT_EQ(ChildProcesses(), std::vector<pid_t>{});
}

// One that reads everything and then does not end is stopped after a
// short grace time, and the user is told.
TEST_F(PrintCommandTest, ACommandThatDoesNotEndIsStoppedAndSaidSo) {
  ScopedEnv prn("QDEX_PRN", "|/usr/bin/head -c 3 >/dev/null; exec /bin/sleep 15");
  device.Key(kKeyEsc);
  EXPECT_THROW(RunQdxp(run), ScriptExhausted);
  EXPECT_EQ(ScreenRow(con, 25).substr(0, 72),
            "ERROR: print command of PRN did not end and was stopped -- press a key  ");
  EXPECT_EQ(ChildProcesses(), std::vector<pid_t>{});
}

}  // namespace
}  // namespace qdex::test
