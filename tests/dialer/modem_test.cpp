// The modem dialogue through the simulated modem: the exact bytes of
// start-up, dialing, pauses, code expansion, the 40-character cut, busy
// redial and hang-up, in both the driver and the BIOS-services mode.

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "console/console_output.h"
#include "tests/dialer/dialer_fixture.h"

namespace qdex::test {
namespace {

// A key gap that ends the wait for an answer that never comes: the key
// arrives one poll step after the dialer has waited half a second per
// character of the number and half a second more, and flushed the line.
// (While the dialer polls, the console's time passes as the real one does.)
constexpr std::int64_t AfterTheFlush(std::int64_t characters) {
  return characters * 500 + 2 + 500 + 10;
}

TEST_F(DialerTest, StartupChecksOpensAndSendsTheInitialisationString) {
  ModemStartup(modem);
  EXPECT_EQ(Row(1).substr(0, 29), "Checking COM port 1 ... Done ");
  EXPECT_EQ(Row(2).substr(0, 27), "Initializing modem...Done. ");
  EXPECT_TRUE(ComIsOpen(ports, 1));
  EXPECT_EQ(AllReceived(), "ATX4 L3 S7=10 S11=55 S6=1\r");
  EXPECT_EQ(device.NowMs(), 1000) << "the wait after the initialisation string";
  ModemQuit(modem);
  EXPECT_FALSE(ComIsOpen(ports, 1));
  EXPECT_TRUE(modem_sim.WaitForHangups(1)) << "DTR dropped at quit";
}

TEST_F(DialerTest, DisabledPortIsNeitherCheckedNorOpened) {
  header.ComPort = kDialingDisabled;
  ModemStartup(modem);
  EXPECT_EQ(Row(1).substr(0, 45), "Dialing DISABLED -- COM port check bypassed. ");
  EXPECT_EQ(device.NowMs(), 100);
  EXPECT_FALSE(ComIsOpen(ports, 1));
  ModemQuit(modem);
  EXPECT_EQ(AllReceived(), "");
}

TEST_F(DialerTest, InitialisationStringOfFortyCharactersLosesItsCarriageReturn) {
  const std::string init(40, 'Z');
  header.ModemInit = "AT" + init.substr(2);
  ModemStartup(modem);
  EXPECT_EQ(AllReceived(), "AT" + init.substr(2));
}

struct DialCase {
  const char* Name;
  const char* Number;
  std::vector<std::pair<char, const char*>> Codes;
  std::vector<std::string> Answers;
  int Keys;  // keys the dialogue takes
  const char* Bytes;
  // When a key comes: the last one ends a silent wait soon after it began.
  std::int64_t LastKeyGap = kLater;
  // A key that ends the wait at the handset prompt stays unread.
  std::size_t KeysLeft = 0;
};

void PrintTo(const DialCase& c, std::ostream* os) { *os << c.Name; }

class DialNumberTest : public DialerTest, public ::testing::WithParamInterface<DialCase> {};

TEST_P(DialNumberTest, ExactBytesToTheModem) {
  const DialCase& c = GetParam();
  for (const auto& [letter, code] : c.Codes) {
    header.DialCodes[static_cast<std::size_t>(letter - 'a')] = code;
  }
  OpenPort();
  modem_sim.ScriptDialAnswers(c.Answers);
  for (int i = 0; i < c.Keys; ++i) device.Key(kKeyEnter, i + 1 == c.Keys ? c.LastKeyGap : kLater);
  DialNumber(modem, c.Number);
  EXPECT_EQ(device.KeysLeft(), c.KeysLeft);
  EXPECT_EQ(AllReceived(), c.Bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Numbers, DialNumberTest,
    ::testing::Values(
        DialCase{"OneCommand", "555", {}, {"NO CARRIER"}, 1, "ATDT555\rATH0\r"},
        DialCase{"PauseAtSign", "9@555", {}, {"NO CARRIER"}, 2, "ATDT9;\rATDT555\rATH0\r"},
        DialCase{"TwoPauses", "1@2@3", {}, {"NO CARRIER"}, 3, "ATDT1;\rATDT2;\rATDT3\rATH0\r"},
        DialCase{"CodeExpanded", "a555", {{'a', "9,"}}, {"NO CARRIER"}, 1, "ATDT9,555\rATH0\r"},
        DialCase{"EmptyCodeDropsItsLetter", "b555", {}, {"NO CARRIER"}, 1, "ATDT555\rATH0\r"},
        DialCase{"CodeTextNotExpandedAgain",
                 "a1",
                 {{'a', "xy"}, {'x', "77"}},
                 {"NO CARRIER"},
                 1,
                 "ATDTxy1\rATH0\r"},
        DialCase{"CapitalsAndSignsPassUnchanged",
                 "W*70,A#",
                 {},
                 {"NO CARRIER"},
                 1,
                 "ATDTW*70,A#\rATH0\r"},
        // The code pushes the command past 40 characters: the cut takes
        // its end and the carriage return, and then the letter goes. The
        // modem hears nothing until the lone return after the key.
        DialCase{"CutAtFortyCharacters",
                 "123456789012345678901234567890c",
                 {{'c', "ABCDEFGH"}},
                 {"NO CARRIER"},
                 1,
                 "ATDT123456789012345678901234567890ABCDE\r",
                 AfterTheFlush(31),
                 1},
        DialCase{"OkAnswerHangsUpToo", "555", {}, {"OK"}, 1, "ATDT555\rATH0\r"}),
    [](const ::testing::TestParamInfo<DialCase>& param_info) {
      return std::string(param_info.param.Name);
    });

// Records the countdown as it stands at each second's wait.
class CountdownConsole : public HeadlessConsole {
 public:
  void Delay(int ms) override {
    if (ms == 1000 && con != nullptr) {
      std::string shown = ScreenText(*con, 55, 24, 3);
      while (!shown.empty() && shown.back() == ' ') shown.pop_back();
      counts.push_back(shown);
    }
    HeadlessConsole::Delay(ms);
  }
  Console* con = nullptr;
  std::vector<std::string> counts;
};

TEST(DialBusyTest, BusyCountsDownInVirtualTimeAndRedials) {
  HayesModem modem_sim;
  ScopedEnv com1("QDEX_COM1", modem_sim.SlavePath());
  CountdownConsole device;
  Console con(device);
  device.con = &con;
  InitScreen(con);
  DataFileHeader header = DefaultHeaderOnCom1();
  ComPortTable ports;
  Modem modem(con, header, ports);
  modem_sim.AnswerWhenPolled(device);
  OpenModemPort(modem, 0);
  modem_sim.ScriptDialAnswers({"BUSY", "NO CARRIER"});
  device.Key(kKeyEnter, kLater);
  DialNumber(modem, "555");

  std::vector<std::string> expected;
  for (int n = 15; n >= 0; --n) expected.push_back(std::to_string(n));
  EXPECT_EQ(device.counts, expected) << "16 seconds from 15 down to 0";
  EXPECT_EQ(ScreenRow(con, 24), Centred("Redialing 555..."));
  EXPECT_EQ(AllReceivedThrough(ports, modem_sim), "ATDT555\r\rATDT555\rATH0\r");
}

// A console on a slow or busy machine: the wait per character dialed
// takes a while in real time too, longer than a real modem would take to
// answer.
class SlowConsole : public HeadlessConsole {
 public:
  void Delay(int ms) override {
    if (ms > 1000) std::this_thread::sleep_for(std::chrono::milliseconds(500));
    HeadlessConsole::Delay(ms);
  }
};

// However late the dialer comes to flush the stale input, the modem's
// answer comes after the flush and is read. (A lost answer would leave the
// dialer waiting until the key, and then send a lone return.)
TEST(DialAnswerTest, AnswerComesAfterTheFlushHoweverLateTheDialer) {
  HayesModem modem_sim;
  ScopedEnv com1("QDEX_COM1", modem_sim.SlavePath());
  SlowConsole device;
  Console con(device);
  InitScreen(con);
  DataFileHeader header = DefaultHeaderOnCom1();
  ComPortTable ports;
  Modem modem(con, header, ports);
  modem_sim.AnswerWhenPolled(device);
  OpenModemPort(modem, 0);
  modem_sim.ScriptDialAnswers({"NO CARRIER"});
  device.Key('x', AfterTheFlush(3) + 5'000);
  DialNumber(modem, "555");
  EXPECT_EQ(device.KeysLeft(), 0u) << "the key came after the answer";
  EXPECT_EQ(AllReceivedThrough(ports, modem_sim), "ATDT555\rATH0\r");
}

TEST_F(DialerTest, EveryBusyAnswerIsRedialed) {
  header.RedialSeconds = 2;
  OpenPort();
  modem_sim.ScriptDialAnswers({"BUSY", "BUSY", "NO CARRIER"});
  device.Key('x', kLater);
  DialNumber(modem, "555");
  EXPECT_EQ(AllReceived(), "ATDT555\r\rATDT555\r\rATDT555\rATH0\r");
  EXPECT_EQ(device.KeysLeft(), 0u);
}

TEST_F(DialerTest, KeyDuringTheCountdownEndsWithoutHangingUp) {
  OpenPort();
  modem_sim.ScriptDialAnswers({"BUSY"});
  // Well inside the 16 seconds of the countdown.
  device.Key('x', 10'000);
  DialNumber(modem, "555");
  EXPECT_EQ(device.KeysLeft(), 1u) << "the key stays unread";
  EXPECT_EQ(Row(24), std::string(80, ' '));
  EXPECT_TRUE(ComIsOpen(ports, 1)) << "the port stays as it was";
  EXPECT_EQ(AllReceived(), "ATDT555\r\r");
}

TEST_F(DialerTest, KeyAtTheHandsetPromptSendsALoneReturn) {
  OpenPort();
  modem_sim.ScriptDialAnswers({""});
  device.Key('x', AfterTheFlush(3));
  DialNumber(modem, "555");
  EXPECT_EQ(Row(24), Centred("DIALING COMPLETE -- LIFT HANDSET, PRESS ANY KEY"));
  EXPECT_EQ(ScreenAttr(con, 17, 24), AttrAlert);
  EXPECT_EQ(device.KeysLeft(), 1u) << "the key stays unread";
  EXPECT_EQ(AllReceived(), "ATDT555\r\r");
}

TEST_F(DialerTest, DialingScreenAndTheWaitPerCharacter) {
  OpenPort();
  modem_sim.ScriptDialAnswers({""});
  WriteAt(con, 1, 23, AttrText, "old");
  WriteAt(con, 1, 25, AttrText, "old");
  // The key arrives just after the number's 3 x 500 + 2 ms and the 500 ms
  // before the answer is read: it ends the wait for the answer.
  device.Key('x', 2'003);
  DialNumber(modem, "555");
  EXPECT_EQ(Row(23), std::string(80, ' '));
  EXPECT_EQ(Row(25), std::string(80, ' '));
  EXPECT_GE(device.NowMs(), 2'003);
  EXPECT_LT(device.NowMs(), 2'003 + 50) << "the key ended the wait at once";
}

TEST_F(DialerTest, PauseShowsItsPromptAndTheRest) {
  OpenPort();
  modem_sim.ScriptDialAnswers({""});
  // Enter resumes; the second key ends the silent wait after the rest.
  device.Key(kKeyEnter, kLater).Key('x', AfterTheFlush(3));
  DialNumber(modem, "9@555");
  EXPECT_EQ(AllReceived(), "ATDT9;\rATDT555\r\r");
}

TEST_F(DialerTest, PausePromptBlinksUntilEnter) {
  OpenPort();
  // The modem answers the first part; the prompt then waits for a key.
  EXPECT_THROW(DialNumber(modem, "9@555"), ScriptExhausted);
  EXPECT_EQ(Row(24), Centred("Dialing paused -- press ENTER to resume"));
  EXPECT_EQ(ScreenAttr(con, 21, 24), AttrText + AttrBlink);
}

// A port that cannot be opened turns dialing off for the run, as a failed
// check does: the reason stays on row 24, the start-up says so and waits
// for a key (left for the command loop), and nothing is ever sent.
TEST_F(DialerTest, FailedOpenDisablesDialingForTheRun) {
  ScopedEnv missing("QDEX_COM1", "/nonexistent/ttyS0");
  device.Key('x');
  ModemStartup(modem);
  EXPECT_EQ(Row(24).substr(0, 53), "COMM OPEN ERROR -- /nonexistent/ttyS0 does not exist ");
  EXPECT_EQ(ScreenAttr(con, 1, 24), AttrInput);
  EXPECT_EQ(Row(2).substr(0, 22), "Initializing modem... ");
  EXPECT_EQ(Row(3).substr(0, 35), "CALL function will be unavailable. ");
  EXPECT_EQ(Row(4).substr(0, 17), "Press any key... ");
  EXPECT_EQ(header.ComPort, kDialingDisabled);
  EXPECT_EQ(device.KeysLeft(), 1u) << "the key is waited for, not read";
  EXPECT_FALSE(ComIsOpen(ports, 1));
  ModemQuit(modem);
}

TEST_F(DialerTest, LineHeldByAnotherProgramIsLeftAlone) {
  int fd = ::open(modem_sim.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
  device.Key('x');
  ModemStartup(modem);
  EXPECT_EQ(Row(24), PaddedRow("COMM OPEN ERROR -- " + modem_sim.SlavePath() +
                               " is in use by another program"));
  EXPECT_EQ(header.ComPort, kDialingDisabled);
  EXPECT_EQ(AllReceived(), "");
  ::close(fd);
}

// ---- BIOS serial services ---------------------------------------------

TEST_F(DialerTest, BiosModeStartsDialsAndHangsUpThroughTheSameLine) {
  header.UseBiosSerial = 1;
  ModemStartup(modem);
  // The check leaves the cursor on row 25, so the lines that follow scroll.
  EXPECT_EQ(Row(23).substr(0, 5), "Done ");
  EXPECT_EQ(Row(24).substr(0, 27), "Initializing modem...Done. ");
  EXPECT_FALSE(ComIsOpen(ports, 1)) << "the driver is never opened";
  EXPECT_TRUE(modem_sim.WaitForReceived("ATX4 L3 S7=10 S11=55 S6=1\r"));
  modem_sim.ScriptDialAnswers({"BUSY", "NO CARRIER"});
  header.RedialSeconds = 1;
  device.Key(kKeyEnter, kLater);
  DialNumber(modem, "555");
  EXPECT_EQ(device.KeysLeft(), 0u);
  EXPECT_EQ(AllReceived(), "ATX4 L3 S7=10 S11=55 S6=1\rATDT555\r\rATDT555\rATH0\r");
  ModemQuit(modem);
}

struct BiosCheckCase {
  const char* Name;
  std::int16_t Port;
  bool Passes;
};

class BiosCheckTest : public DialerTest, public ::testing::WithParamInterface<BiosCheckCase> {};

TEST_P(BiosCheckTest, OnlyTheFirstTwoPortsThatExistPass) {
  const BiosCheckCase& c = GetParam();
  ScopedEnv com2("QDEX_COM2", "/nonexistent/ttyS1");
  ScopedEnv com3("QDEX_COM3", modem_sim.SlavePath());
  ScopedEnv com4("QDEX_COM4", modem_sim.SlavePath());
  header.UseBiosSerial = 1;
  header.ComPort = c.Port;
  device.Key('x');
  ModemStartup(modem);
  EXPECT_EQ(header.ComPort, c.Passes ? c.Port : kDialingDisabled);
  if (!c.Passes) {
    EXPECT_EQ(device.KeysLeft(), 1u) << "the key is left waiting";
    EXPECT_EQ(AllReceived(), "");
  } else {
    EXPECT_TRUE(modem_sim.WaitForReceived("ATX4"));
  }
}

INSTANTIATE_TEST_SUITE_P(Ports, BiosCheckTest,
                         ::testing::Values(BiosCheckCase{"Com1", 0, true},
                                           BiosCheckCase{"Com2Missing", 1, false},
                                           BiosCheckCase{"Com3", 2, false},
                                           BiosCheckCase{"Com4", 3, false}),
                         [](const ::testing::TestParamInfo<BiosCheckCase>& param_info) {
                           return std::string(param_info.param.Name);
                         });

TEST(ExpandDialCodesTest, BackwardsWalkWithTheFortyCharacterCut) {
  DialCodeTable codes{};
  codes[0] = "9,";
  codes[1] = "bb";
  codes[25] = std::string(16, '7');
  EXPECT_EQ(ExpandDialCodes(codes, "a555"), "9,555");
  EXPECT_EQ(ExpandDialCodes(codes, "ab"), "9,bb");
  EXPECT_EQ(ExpandDialCodes(codes, "c1c"), "1");
  // Each insertion is cut at 40 before its letter goes.
  EXPECT_EQ(ExpandDialCodes(codes, "zzz"), std::string(39, '7'));
  // The insertion is cut before the letter goes: a letter at position 40
  // takes its code with it and leaves 39 characters.
  EXPECT_EQ(ExpandDialCodes(codes, std::string(39, '1') + "a"), std::string(39, '1'));
  EXPECT_EQ(ExpandDialCodes(codes, std::string(45, '1')), std::string(40, '1'));
}

}  // namespace
}  // namespace qdex::test
