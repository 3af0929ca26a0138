// QDEX in a real terminal dialing through the simulated modem: F8 on a
// card, Enter, a busy line and its redial, the hang-up after NO CARRIER,
// and DTR dropped when QDEX quits.

#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "platform/files.h"
#include "store/card_ops.h"
#include "store/card_record.h"
#include "store/data_file.h"
#include "store/header.h"
#include "tests/support/hayes_modem.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tmux_session.h"

namespace qdex::test {
namespace {

// One card with a number, and the settings with COM1 and a short redial.
void MakeDialableCard(TmuxSession& session) {
  Store store(HostFileSystem());
  CreateStore(store, session.DataFile(kDataFileName), session.DataFile(kIndexFileName));
  CardRecord card = BlankCardRecord();
  card.LastName = "Smith";
  card.FirstName = "Sam";
  card.Phones[0].Number = "555-0123";
  card.Phones[0].Label = "Home";
  AddCard(store, card);
  DataFileHeader settings = store.Header();
  settings.ComPort = 0;
  settings.RedialSeconds = 2;
  WriteHeader(store, EncodeHeader(settings));
  CloseStore(store);
}

// QDEX's clock runs this many times as fast as the real one: its second
// after the initialisation string, its half second per character dialed,
// its half second before it reads an answer and the redial countdown all
// take a fifth of their time. The dialer takes the modem's echo of a
// command as in once the line has been quiet for a tenth of a second of
// its time (20 ms here), within the half second before it flushes the
// stale input (100 ms here): a busy machine keeps to that.
constexpr int kClockRate = 5;

TEST(QdexDialJourney, BusyRedialNoCarrierAndTheHangUpAtQuit) {
  if (TmuxSession::TmuxProgram().empty()) GTEST_SKIP() << "tmux is not installed";
  const std::string qdex = TmuxSession::BuiltProgram("qdex");
  ASSERT_EQ(::access(qdex.c_str(), X_OK), 0) << qdex << " is not built";
  HayesModem modem_sim;
  modem_sim.ScriptDialAnswers({"BUSY", "NO CARRIER"});
  // On QDEX's clock the answer comes after its half second per character
  // dialed (8 here) and its half-second wait before it reads the answer,
  // with a second and a half to spare (300 ms of real time).
  modem_sim.SetProgramClockRate(kClockRate);
  modem_sim.SetDialAnswerDelay(8 * 500 + 500 + 1500);
  auto session = std::make_unique<TmuxSession>();
  TmuxSession& s = *session;
  MakeDialableCard(s);
  s.SetEnv("QDEX_COM1", modem_sim.SlavePath());
  s.SetClockRate(kClockRate);
  s.Start(qdex);

  ASSERT_TRUE(s.WaitForText(11, 2, "Smith"));
  ASSERT_TRUE(modem_sim.WaitForReceived("ATX4 L3 S7=10 S11=55 S6=1\r"));

  s.Press("F8");
  ASSERT_TRUE(s.WaitForText(1, 24, "│ Number to DIAL => 555-0123"));
  EXPECT_TRUE(s.WaitForText(50, 4, "    EXTENDED DIALING CODES   "));
  EXPECT_EQ(s.LastScreen().Attr(11, 10), 0x70) << "the slot highlighted on the card";
  s.Press("Enter");

  // The countdown is on screen for three seconds of QDEX's time only: what
  // QDEX wrote to the terminal shows it, however late the screen is looked
  // at.
  ASSERT_TRUE(s.WaitForOutput("BUSY --"));
  ASSERT_TRUE(s.WaitForOutput("Waiting to redial..."));
  ASSERT_TRUE(s.WaitForAnywhere("Redialing 555-0123..."));
  ASSERT_TRUE(modem_sim.WaitForReceived("ATDT555-0123\r\rATDT555-0123\r"));
  // NO CARRIER: the dialer waits for a key and only then hangs up.
  ASSERT_TRUE(s.WaitForKeyWait());
  ASSERT_TRUE(modem_sim.WaitForLineTaken());
  EXPECT_EQ(modem_sim.Received().find("ATH0"), std::string::npos) << "not before the key";
  s.Press("Enter");
  ASSERT_TRUE(modem_sim.WaitForReceived("ATDT555-0123\r\rATDT555-0123\rATH0\r"));
  // Back on the card screen.
  ASSERT_TRUE(s.WaitUntil([](const Screen& screen) { return screen.Row(24).empty(); },
                          "row 24 blank again"));
  EXPECT_EQ(modem_sim.Hangups(), 0) << "the line is held while QDEX runs";

  s.Press("S-F10");
  EXPECT_EQ(s.WaitForExit(), std::optional<int>(0));
  EXPECT_TRUE(modem_sim.WaitForHangups(1)) << "DTR dropped when QDEX quits";
  EXPECT_EQ(modem_sim.Received(),
            "ATX4 L3 S7=10 S11=55 S6=1\rATDT555-0123\r\rATDT555-0123\rATH0\r");
}

}  // namespace
}  // namespace qdex::test
