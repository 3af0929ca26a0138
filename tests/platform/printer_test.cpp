// Print destinations on the host: files opened for appending, commands fed
// through a pipe, and how a command's end is told.

#include "platform/printer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <ostream>
#include <string>
#include <thread>

#include "tests/support/processes.h"
#include "tests/support/temp_dir.h"

namespace qdex::test {
namespace {

// Drives print destinations against real files and real shell commands. A test opens one with
// OpenPrinter, feeds it through Write, which may take only part of the bytes, and reads the
// outcome from Close. HandOn repeats the writes until nothing is left unread, so that what Close
// tells depends on how the command ends and not on bytes still in the pipe. Two parameterized
// suites cover commands that end by themselves and commands that must be ended.
std::span<const std::uint8_t> Bytes(const std::string& text) {
  // The span only views the string's bytes, so the string must outlive it.
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::string FileText(const std::string& path) {
  std::vector<std::uint8_t> bytes = ReadBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

// Hands every byte on and waits until a command has read them all, as the
// print does before it closes; false when that took more than ten seconds.
bool HandOn(PrinterOutput& printer, const std::string& text) {
  std::span<const std::uint8_t> rest = Bytes(text);
  // Both loops below share this one deadline.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!rest.empty() && std::chrono::steady_clock::now() < give_up) {
    std::size_t taken = 0;
    if (printer.Write(rest, &taken) != 0) return false;
    rest = rest.subspan(taken);
    if (!rest.empty()) printer.WaitForRoom(10);
  }
  // Bytes that Write took may still lie unread in the pipe, so an empty rest alone does not show
  // that the command has them.
  while (printer.Unread() > 0 && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return rest.empty() && printer.Unread() == 0;
}

// The process id a command wrote into a file, once it has.
pid_t PidWritten(const std::string& path) {
  for (int i = 0; i < 500; ++i) {
    const std::string text = Exists(path) ? FileText(path) : "";
    // The shell creates the file before echo fills it, so it can be seen empty. The line end shows
    // that the whole number is there.
    if (!text.empty() && text.back() == '\n') return static_cast<pid_t>(std::stol(text));
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return -1;
}

PrintDestination FileAt(const std::string& path) { return {PrintDestination::Kind::File, path}; }
PrintDestination Command(const std::string& line) {
  return {PrintDestination::Kind::Command, line};
}

class PrinterTest : public ::testing::Test {
 protected:
  TempDir dir;
};

TEST_F(PrinterTest, AFileIsCreatedOrAppendedTo) {
  const std::string path = dir.File("out");
  // The first round creates the file and the second finds it there; an open that truncated would
  // leave only "two".
  for (const char* text : {"one", "two"}) {
    // Starts at a value that is not success, so the 0 checked after Close must have been stored by
    // one of the calls.
    int error = -1;
    auto printer = OpenPrinter(FileAt(path), &error);
    ASSERT_NE(printer, nullptr);
    std::size_t taken = 0;
    EXPECT_EQ(printer->Write(Bytes(text), &taken), 0);
    EXPECT_EQ(taken, 3u);
    EXPECT_EQ(printer->Unread(), 0u);
    EXPECT_FALSE(printer->EndedEarly());
    EXPECT_FALSE(printer->Close(&error).Failed());
    EXPECT_EQ(error, 0);
  }
  EXPECT_EQ(FileText(path), "onetwo");
}

TEST_F(PrinterTest, WhatCannotBeOpenedGivesTheHostError) {
  int error = 0;
  // The directory "missing" does not exist, which gives ENOENT; the next case opens a directory
  // for writing, which gives EISDIR.
  EXPECT_EQ(OpenPrinter(FileAt(dir.File("missing/out")), &error), nullptr);
  EXPECT_EQ(error, ENOENT);
  EXPECT_EQ(OpenPrinter(FileAt(dir.Path()), &error), nullptr);
  EXPECT_EQ(error, EISDIR);
  EXPECT_EQ(OpenPrinter({PrintDestination::Kind::Invalid, "x"}, &error), nullptr);
}

TEST_F(PrinterTest, ACommandReadsTheBytesOnItsInput) {
  int error = 0;
  // The command writes to a relative name and the test looks for it in dir, so the command has to
  // run with dir as its working directory.
  auto printer = OpenPrinter(Command("/bin/cat > piped; echo said-nothing"), &error);
  ASSERT_NE(printer, nullptr);
  EXPECT_TRUE(HandOn(*printer, "\x1B@hello\r\n"));
  PrinterStatus status = printer->Close(&error);
  EXPECT_FALSE(status.Failed());
  EXPECT_EQ(FileText(dir.File("piped")), "\x1B@hello\r\n");
}

struct EndCase {
  const char* Name;
  const char* Command;
  PrinterStatus::Kind Kind;
  int ExitCode;
};

// GoogleTest finds this by argument lookup and prints the case's name in messages instead of its
// raw bytes.
void PrintTo(const EndCase& c, std::ostream* os) { *os << c.Name; }

class CommandEndTest : public PrinterTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(CommandEndTest, IsToldAtTheEnd) {
  int error = 0;
  auto printer = OpenPrinter(Command(GetParam().Command), &error);
  ASSERT_NE(printer, nullptr);
  // Much more than a pipe holds, so a command that stops reading is noticed.
  const std::string lots(1 << 20, 'x');
  // Holds for "exit 0" too, which reads nothing: writing to a command that is gone must still
  // return 0 and use up the bytes.
  EXPECT_TRUE(HandOn(*printer, lots));
  PrinterStatus status = printer->Close(&error);
  EXPECT_EQ(status.Type, GetParam().Kind);
  EXPECT_EQ(status.ExitCode, GetParam().ExitCode);
}

// The codes follow the shell: 127 for a command not found, 128 plus the signal number for one
// killed, so kill -9 gives 137. "exit 0" is CommandStopped and not Ok, because it succeeded
// without reading its input.
INSTANTIATE_TEST_SUITE_P(
    Ends, CommandEndTest,
    ::testing::Values(EndCase{"Success", "/bin/cat >/dev/null", PrinterStatus::Kind::Ok, 0},
                      EndCase{"NonZero", "/bin/cat >/dev/null; exit 3",
                              PrinterStatus::Kind::CommandFailed, 3},
                      EndCase{"NotFound", "no-such-qdex-print-command",
                              PrinterStatus::Kind::CommandNotFound, 127},
                      EndCase{"StoppedReading", "exit 0", PrinterStatus::Kind::CommandStopped, 0},
                      EndCase{"Killed", "kill -9 $$", PrinterStatus::Kind::CommandFailed, 137},
                      // Closed input is the end for it, after a while.
                      EndCase{"EndsWithinItsGrace", "/bin/cat >/dev/null; /bin/sleep 0.3",
                              PrinterStatus::Kind::Ok, 0}),
    [](const auto& param_info) { return std::string(param_info.param.Name); });

TEST_F(PrinterTest, ACommandThatFailedIsSeenBeforeTheEnd) {
  int error = 0;
  auto printer = OpenPrinter(Command("exit 4"), &error);
  ASSERT_NE(printer, nullptr);
  std::optional<PrinterStatus> ended;
  for (int i = 0; i < 500 && !ended; ++i) {
    ended = printer->EndedEarly();
    if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(ended);
  EXPECT_EQ(ended->Type, PrinterStatus::Kind::CommandFailed);
  EXPECT_EQ(ended->ExitCode, 4);
  // The status of a process can be collected only once, so Close must repeat what EndedEarly has
  // already told.
  EXPECT_EQ(printer->Close(&error).ExitCode, 4);
}

// A command that never reads takes what its pipe holds and no more, at
// once; its close does not wait for it: it is ended and reaped.
TEST_F(PrinterTest, ACommandThatReadsNothingIsNeverWaitedFor) {
  int error = 0;
  // With exec the sleep replaces the shell, so no second process stands between the printer and
  // the command.
  auto printer = OpenPrinter(Command("exec /bin/sleep 15"), &error);
  ASSERT_NE(printer, nullptr);
  const std::string lots(1 << 20, 'x');
  std::size_t taken = 0;
  EXPECT_EQ(printer->Write(Bytes(lots), &taken), 0);
  EXPECT_GT(taken, 0u);
  EXPECT_LT(taken, lots.size());
  // Nothing is ever read, so all the bytes taken are still unread.
  EXPECT_EQ(printer->Unread(), taken);
  // Starts at 1 so that the 0 below shows Write stored a count even though the pipe was full.
  std::size_t more = 1;
  EXPECT_EQ(printer->Write(Bytes(lots), &more), 0);
  EXPECT_EQ(more, 0u);
  printer->WaitForRoom(20);
  EXPECT_FALSE(printer->EndedEarly());
  const auto start = std::chrono::steady_clock::now();
  PrinterStatus status = printer->Close(&error);
  EXPECT_LT(std::chrono::steady_clock::now() - start,
            std::chrono::milliseconds(kPrintCommandGraceMs));
  EXPECT_EQ(status.Type, PrinterStatus::Kind::CommandStopped);
  EXPECT_EQ(status.ExitCode, 128 + SIGTERM);
  EXPECT_EQ(ChildProcesses(), std::vector<pid_t>{});
}

struct HungCase {
  const char* Name;
  const char* Command;
  int ExitCode;
};

void PrintTo(const HungCase& c, std::ostream* os) { *os << c.Name; }

class HungCommandTest : public PrinterTest, public ::testing::WithParamInterface<HungCase> {};

// One that has read everything but does not end is ended after its grace
// time, with every process of its group, and reaped.
TEST_P(HungCommandTest, IsEndedAfterItsGrace) {
  int error = 0;
  const std::string sleeper = dir.File("sleeper");
  auto printer = OpenPrinter(Command(GetParam().Command), &error);
  ASSERT_NE(printer, nullptr);
  // These are three bytes, just what head -c 3 in the commands waits for before the shell goes on
  // to start its sleep.
  EXPECT_TRUE(HandOn(*printer, "\x1B@\r"));
  // Wait for the id before closing, so that the sleep is known to be running when the group is
  // ended.
  const pid_t sleeping = PidWritten(sleeper);
  ASSERT_GT(sleeping, 0);
  PrinterStatus status = printer->Close(&error);
  EXPECT_EQ(status.Type, PrinterStatus::Kind::CommandHung);
  EXPECT_EQ(status.ExitCode, GetParam().ExitCode);
  EXPECT_EQ(ChildProcesses(), std::vector<pid_t>{});
  bool ended = false;
  // The sleep is the shell's child and not the test's, so the test cannot wait for it and polls
  // for about two seconds.
  for (int i = 0; i < 200 && !ended; ++i) {
    ended = ProcessEnded(sleeping);
    if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(ended) << "the shell's own child";
  // Keeps a failed test from leaving the sleep behind.
  if (!ended) ::kill(sleeping, SIGKILL);
}

// The empty trap makes the second shell ignore SIGTERM, and its sleep inherits that, so only
// SIGKILL ends them: 128 + 9 is 137, against 128 + 15 or 143 for the first.
INSTANTIATE_TEST_SUITE_P(
    Commands, HungCommandTest,
    ::testing::Values(
        HungCase{"Terminated",
                 "/usr/bin/head -c 3 >/dev/null; /bin/sleep 15 & echo $! > sleeper; wait",
                 128 + SIGTERM},
        HungCase{
            "Killed",
            "trap '' TERM; /usr/bin/head -c 3 >/dev/null; /bin/sleep 15 & echo $! > sleeper; wait",
            128 + SIGKILL}),
    [](const auto& param_info) { return std::string(param_info.param.Name); });

}  // namespace
}  // namespace qdex::test
