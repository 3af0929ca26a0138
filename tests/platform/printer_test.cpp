// Print destinations on the host: files opened for appending, commands fed
// through a pipe, and how a command's end is told.

#include "platform/printer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "tests/support/temp_dir.h"

namespace qdex::test {
namespace {

std::span<const std::uint8_t> Bytes(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::string FileText(const std::string& path) {
  std::vector<std::uint8_t> bytes = ReadBytes(path);
  return std::string(bytes.begin(), bytes.end());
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
  for (const char* text : {"one", "two"}) {
    int error = -1;
    auto printer = OpenPrinter(FileAt(path), &error);
    ASSERT_NE(printer, nullptr);
    EXPECT_EQ(printer->Write(Bytes(text)), 0);
    EXPECT_FALSE(printer->EndedEarly());
    EXPECT_FALSE(printer->Close(&error).Failed());
    EXPECT_EQ(error, 0);
  }
  EXPECT_EQ(FileText(path), "onetwo");
}

TEST_F(PrinterTest, WhatCannotBeOpenedGivesTheHostError) {
  int error = 0;
  EXPECT_EQ(OpenPrinter(FileAt(dir.File("missing/out")), &error), nullptr);
  EXPECT_EQ(error, ENOENT);
  EXPECT_EQ(OpenPrinter(FileAt(dir.Path()), &error), nullptr);
  EXPECT_EQ(error, EISDIR);
  EXPECT_EQ(OpenPrinter({PrintDestination::Kind::Invalid, "x"}, &error), nullptr);
}

TEST_F(PrinterTest, ACommandReadsTheBytesOnItsInput) {
  int error = 0;
  auto printer = OpenPrinter(Command("/bin/cat > piped; echo said-nothing"), &error);
  ASSERT_NE(printer, nullptr);
  EXPECT_EQ(printer->Write(Bytes("\x1B@hello\r\n")), 0);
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

class CommandEndTest : public PrinterTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(CommandEndTest, IsToldAtTheEnd) {
  int error = 0;
  auto printer = OpenPrinter(Command(GetParam().Command), &error);
  ASSERT_NE(printer, nullptr);
  // Much more than a pipe holds, so a command that stops reading is noticed.
  const std::string lots(1 << 20, 'x');
  EXPECT_EQ(printer->Write(Bytes(lots)), 0);
  PrinterStatus status = printer->Close(&error);
  EXPECT_EQ(status.Type, GetParam().Kind);
  EXPECT_EQ(status.ExitCode, GetParam().ExitCode);
}

INSTANTIATE_TEST_SUITE_P(
    Ends, CommandEndTest,
    ::testing::Values(EndCase{"Success", "/bin/cat >/dev/null", PrinterStatus::Kind::Ok, 0},
                      EndCase{"NonZero", "/bin/cat >/dev/null; exit 3",
                              PrinterStatus::Kind::CommandFailed, 3},
                      EndCase{"NotFound", "no-such-qdex-print-command",
                              PrinterStatus::Kind::CommandNotFound, 127},
                      EndCase{"StoppedReading", "exit 0", PrinterStatus::Kind::CommandStopped, 0},
                      EndCase{"Killed", "kill -9 $$", PrinterStatus::Kind::CommandFailed, 137}),
    [](const auto& info) { return std::string(info.param.Name); });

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
  EXPECT_EQ(printer->Close(&error).ExitCode, 4);
}

}  // namespace
}  // namespace qdex::test
