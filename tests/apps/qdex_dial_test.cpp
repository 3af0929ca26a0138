// QDEX with its dialer wired in as main wires it: start-up opens and
// initialises the modem, F8 and a name on the command line dial, and every
// end of the run lets go of the line.

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "browser/browser.h"
#include "dialer/dial_screen.h"
#include "platform/files.h"
#include "store/card_ops.h"
#include "store/data_file.h"
#include "tests/dialer/dialer_fixture.h"

namespace qdex::test {
namespace {

constexpr std::int64_t kLater = 600'000;
// Past start-up's second after the initialisation string, so that the
// first key is not type-ahead that the command loop discards.
constexpr std::int64_t kAfterStartup = 2'000;

class QdexDialTest : public ::testing::Test {
 protected:
  QdexDialTest() {
    Store seed(HostFileSystem());
    OpenStore(seed, kDataFileName, kIndexFileName);
    for (const char* name : {"Adams", "Smith"}) {
      CardRecord card = BlankCardRecord();
      card.LastName = name;
      card.Phones[0].Number = std::string(name) == "Smith" ? "555-0199" : "555-0100";
      AddCard(seed, card);
    }
    DataFileHeader settings = seed.Header();
    settings.ComPort = 0;
    WriteHeader(seed, EncodeHeader(settings));
    CloseStore(seed);
    browser.Dialer.Startup = [&] { ModemStartup(modem); };
    browser.Dialer.Dial = [&](CardRecord& card) { DialScreen(modem, card); };
    browser.Dialer.Quit = [&] { ModemQuit(modem); };
    modem_sim.ScriptDialAnswers({"NO CARRIER", "NO CARRIER"});
    modem_sim.AnswerWhenPolled(device);
  }

  int Run() {
    int code = -1;
    EXPECT_TRUE(RunsToScriptEnd(con, [&] { code = RunQdex(browser); }));
    return code;
  }

  TempDir dir;
  ScopedEnv path{"PATH", ""};
  ScopedEnv vmode{"VMODE", ""};
  HayesModem modem_sim;
  ScopedEnv com1{"QDEX_COM1", modem_sim.SlavePath()};
  HeadlessConsole device;
  Console con{device};
  Store store{HostFileSystem()};
  Browser browser{store, con};
  ComPortTable ports;
  Modem modem{con, browser.Settings, ports};
};

TEST_F(QdexDialTest, F8DialsTheCardShownAndQuitHangsUp) {
  device.Key(kKeyF8, kAfterStartup).Key(kKeyEnter).Key('x', kLater).Key(kKeyShiftF10);
  EXPECT_EQ(Run(), 0);
  EXPECT_TRUE(modem_sim.WaitForHangups(1)) << "DTR dropped at quit";
  EXPECT_FALSE(ComIsOpen(ports, 1));
  EXPECT_EQ(modem_sim.Received(), "ATX4 L3 S7=10 S11=55 S6=1\rATDT555-0100\rATH0\r");
}

TEST_F(QdexDialTest, NameOnTheCommandLineIsDialedBeforeTheFirstCommand) {
  browser.Arguments = {"smith"};
  device.Key('y', kAfterStartup).Key(kKeyEnter).Key('x', kLater).Key(kKeyShiftF10);
  EXPECT_EQ(Run(), 0);
  EXPECT_TRUE(modem_sim.WaitForHangups(1));
  EXPECT_EQ(modem_sim.Received(), "ATX4 L3 S7=10 S11=55 S6=1\rATDT555-0199\rATH0\r");
}

TEST_F(QdexDialTest, SignalEndLetsGoOfTheLine) {
  device.Key(kKeyDown, kAfterStartup).Signal(SIGTERM);
  EXPECT_EQ(Run(), 128 + SIGTERM);
  EXPECT_FALSE(ComIsOpen(ports, 1));
  EXPECT_TRUE(modem_sim.WaitForHangups(1));
}

// After a port that could not be opened, F8 says that dialing is off
// instead of dialing into nothing.
TEST_F(QdexDialTest, F8AfterAFailedOpenSaysDialingIsDisabled) {
  ScopedEnv com1_gone("QDEX_COM1", "/nonexistent/ttyS0");
  device.Key('x', kAfterStartup).Key(kKeyF8).Key(kKeyEnter).Key(kKeyShiftF10);
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(device.KeysLeft(), 0u);
  EXPECT_EQ(modem_sim.Received(), "");
  // The Enter was the dial screen's one key: the screen said so and no
  // dialing ran (it would have taken 4 s for the number and waited for a
  // key of its own).
  EXPECT_LT(device.NowMs(), kAfterStartup + 4 * HeadlessConsole::kDefaultGapMs);
}

TEST_F(QdexDialTest, DialScreenAfterAFailedOpen) {
  ScopedEnv com1_gone("QDEX_COM1", "/nonexistent/ttyS0");
  device.Key('x', kAfterStartup).Key(kKeyF8);
  EXPECT_THROW(RunQdex(browser), ScriptExhausted);
  EXPECT_EQ(ScreenText(con, 9, 23, 61),
            "DIALING DISABLED -- Use QDEXINST to change.  Press any key...")
      << ScreenDump(con);
  EXPECT_EQ(ScreenText(con, 1, 24, 8), std::string(8, ' '));
}

// qdex reads its settings once, when it starts: a child that changes the
// data file meanwhile (qdxp stores its print date in the header) leaves
// dialing as start-up left it, off after a port that could not be opened.
TEST_F(QdexDialTest, ChildThatChangesTheDataFileLeavesTheRunsSettings) {
  ScopedEnv com1_gone("QDEX_COM1", "/nonexistent/ttyS0");
  browser.ProgramDirectory = dir.MakeDir("bin");
  const std::string qdxp = browser.ProgramDirectory + "/qdxp";
  // A byte past the last card (PATH is empty: the shell's own printf).
  std::ofstream(qdxp) << "#!/bin/sh\nprintf x >> QDEX.DAT\n";
  std::filesystem::permissions(qdxp, std::filesystem::perms::owner_all);
  device.Key('x', kAfterStartup).Key(kKeyF9).Key(kKeyF8);
  EXPECT_THROW(RunQdex(browser), ScriptExhausted);
  EXPECT_EQ(ScreenText(con, 9, 23, 61),
            "DIALING DISABLED -- Use QDEXINST to change.  Press any key...")
      << ScreenDump(con);
}

TEST_F(QdexDialTest, SlashTwoOpensCom2ForTheRunOnly) {
  ScopedEnv com2("QDEX_COM2", modem_sim.SlavePath());
  ScopedEnv com1_gone("QDEX_COM1", "/nonexistent/ttyS0");
  browser.Arguments = {"/2"};
  device.Key(kKeyShiftF10, kAfterStartup);
  EXPECT_EQ(Run(), 0);
  EXPECT_TRUE(modem_sim.WaitForHangups(1)) << "COM2 was opened and closed";
  EXPECT_EQ(modem_sim.Received(), "ATX4 L3 S7=10 S11=55 S6=1\r");
}

}  // namespace
}  // namespace qdex::test
