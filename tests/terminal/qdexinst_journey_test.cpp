// qdexinst in a real terminal: settings made through its dialogues, and the
// header bytes it leaves in QDEX.DAT read back by offset.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "store/card_record.h"
#include "tests/support/cards.h"
#include "tests/support/hayes_modem.h"
#include "tests/support/tmux_session.h"

namespace qdex::test {
namespace {

std::vector<std::uint8_t> FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::int16_t I16(const std::vector<std::uint8_t>& b, std::size_t at) {
  return static_cast<std::int16_t>(b.at(at) | b.at(at + 1) << 8);
}

// A string field: its length byte, then the counted characters.
std::string Text(const std::vector<std::uint8_t>& b, std::size_t at) {
  return std::string(b.begin() + static_cast<std::ptrdiff_t>(at) + 1,
                     b.begin() + static_cast<std::ptrdiff_t>(at + 1 + b.at(at)));
}

const std::string kModemItem = "     Modem Controls      ";
const std::string kPrintFormatItem = "  Print Format Controls  ";

class QdexinstJourney : public ::testing::Test {
 protected:
  void SetUp() override {
    if (TmuxSession::TmuxProgram().empty()) GTEST_SKIP() << "tmux is not installed";
    program_ = TmuxSession::BuiltProgram("qdexinst");
    ASSERT_EQ(::access(program_.c_str(), X_OK), 0) << program_ << " is not built";
    session_ = std::make_unique<TmuxSession>();
  }
  TmuxSession& S() { return *session_; }

  ::testing::AssertionResult AtMenu() {
    if (auto shown = S().WaitForText(22, 2, "    QUENDIREX Installation Utility     "); !shown) {
      return shown;
    }
    return S().WaitUntil([](const Screen& s) { return s.Attr(29, 12) == 0x70; },
                         "the selector bar on the first item");
  }

  std::string program_;
  std::unique_ptr<TmuxSession> session_;
};

TEST_F(QdexinstJourney, SettingsReachTheHeaderThenQdexDialsAndQdxpPrintsWithThem) {
  S().Start(program_);
  ASSERT_TRUE(AtMenu());
  ASSERT_TRUE(S().WaitForText(22, 10, "╔══════  INSTALLATION OPTIONS  ═══════╗"));
  EXPECT_TRUE(S().WaitForText(29, 12, kModemItem));

  // Modem controls: the dial command kept, COM1, the BIOS answer kept.
  S().Press("Enter");
  ASSERT_TRUE(S().WaitForText(1, 6, "DIAL command: ATDT"));
  S().Press("Enter");
  S().Press("Enter");
  S().Press("Enter");
  ASSERT_TRUE(S().WaitForText(1, 13, "Default COM Port [1..4,0]: 0"));
  S().Type("1");
  ASSERT_TRUE(S().WaitForText(1, 18, "Do you want to use the BIOS dialing routines? N"));
  S().Press("Enter");
  ASSERT_TRUE(S().WaitForText(1, 20, "Changes recorded.  Press any key..."));
  EXPECT_EQ(I16(FileBytes(S().DataFile("QDEX.DAT")), 0x038), 0) << "COM1 stored";
  S().Press("Space");

  // Extended dialing codes: "a" becomes 9, then F10.
  ASSERT_TRUE(AtMenu());
  S().Press("Down");
  S().Press("Enter");
  ASSERT_TRUE(S().WaitForText(18, 4, "a = "));
  S().Type("9,");
  S().Press("F10");

  // Print format controls: LPT1, CARD, the rest kept but no dividing lines.
  ASSERT_TRUE(AtMenu());
  for (int i = 0; i < 3; ++i) S().Press("Down");
  ASSERT_TRUE(S().WaitUntil([](const Screen& s) { return s.Attr(29, 15) == 0x70; },
                            "the selector bar on print format"));
  EXPECT_EQ(S().LastScreen().Text(29, 15, 25), kPrintFormatItem);
  S().Press("Enter");
  ASSERT_TRUE(S().WaitForText(1, 3, "Print device: PRN"));
  S().Press("Space");
  ASSERT_TRUE(S().WaitForText(15, 3, "LPT1"));
  S().Press("Enter");
  S().Press("Space");
  ASSERT_TRUE(S().WaitForText(15, 4, "CARD"));
  S().Press("Enter");
  S().Press("Enter");
  S().Press("Enter");
  S().Press("Enter");
  S().Press("Enter");
  ASSERT_TRUE(S().WaitForAnywhere("Enter Y, N, or ESC"));
  S().Type("n");
  ASSERT_TRUE(S().WaitForText(32, 14, "n"));
  S().Press("Enter");
  ASSERT_TRUE(S().WaitForText(10, 19, "Changes recorded -- press ENTER:"));
  S().Press("Enter");

  ASSERT_TRUE(AtMenu());
  S().Press("Escape");
  ASSERT_EQ(S().WaitForExit(), 0);

  const std::vector<std::uint8_t> b = FileBytes(S().DataFile("QDEX.DAT"));
  ASSERT_EQ(b.size(), 1024u);
  EXPECT_EQ(Text(b, 0x02F), "ATDT");
  EXPECT_EQ(I16(b, 0x038), 0);
  EXPECT_EQ(I16(b, 0x1F4), 15);
  EXPECT_EQ(Text(b, 0x03A), "9,");
  EXPECT_EQ(Text(b, 0x03A + 17), "");
  EXPECT_EQ(Text(b, 0x2C2), "LPT1");
  const std::int16_t options[] = {2, 3, 0, 1, 2, 0, 1};
  for (std::size_t k = 0; k < 7; ++k) EXPECT_EQ(I16(b, 0x2C8 + 2 * k), options[k]) << k;
  EXPECT_TRUE(FileBytes(S().DataFile("QDEX.IDX")).empty()) << "the new index stays empty";
  EXPECT_TRUE(S().WaitForText(1, 1, std::string(TmuxSession::kEndMarker)))
      << "the screen was left cleared";

  // qdex dials through COM1 with the code set above: "a" becomes "9,".
  CardRecord card = BlankCardRecord();
  card.LastName = "Smith";
  card.FirstName = "Sam";
  card.Phones[0].Number = "a555";
  card.Phones[0].Label = "office";
  SeedCards(S().DataDir(), {card});
  // qdex runs its clock five times as fast: its waits for the modem take a
  // fifth of their time. On its clock the answer comes after its half
  // second per character dialed (4 here) and its half second before it
  // reads the answer, with a second and a half to spare.
  constexpr int kClockRate = 5;
  HayesModem modem;
  modem.ScriptDialAnswers({"NO CARRIER"});
  modem.SetProgramClockRate(kClockRate);
  modem.SetDialAnswerDelay(4 * 500 + 500 + 1500);
  S().SetEnv("QDEX_COM1", modem.SlavePath());
  S().SetEnv("QDEX_LPT1", S().DataFile("printed.txt"));
  S().SetClockRate(kClockRate);
  S().Start(TmuxSession::BuiltProgram("qdex"));
  ASSERT_TRUE(S().WaitForText(11, 2, "Smith"));
  ASSERT_TRUE(modem.WaitForReceived("ATX4 L3 S7=10 S11=55 S6=1\r"));
  S().Press("F8");
  ASSERT_TRUE(S().WaitForAnywhere("Number to DIAL => a555"));
  S().Press("Enter");
  ASSERT_TRUE(modem.WaitForReceived("ATDT9,555\r"));
  // NO CARRIER takes the handset prompt away (it stood for a moment only,
  // which what qdex wrote to the terminal shows); the dialer then waits
  // for a key before it hangs up.
  ASSERT_TRUE(S().WaitForOutput("DIALING COMPLETE -- LIFT HANDSET, PRESS ANY KEY"));
  ASSERT_TRUE(S().WaitUntil([](const Screen& screen) { return screen.Row(24).empty(); },
                            "the handset prompt gone after NO CARRIER"));
  S().Press("Enter");
  ASSERT_TRUE(modem.WaitForReceived("ATH0\r"));
  S().Press("S-F10");
  ASSERT_EQ(S().WaitForExit(), 0);
  EXPECT_EQ(modem.Received(), "ATX4 L3 S7=10 S11=55 S6=1\rATDT9,555\rATH0\r");
  S().SetClockRate(1);

  // qdxp prints to LPT1 in the card layout, without dividing lines.
  S().Start(TmuxSession::BuiltProgram("qdxp"));
  ASSERT_TRUE(S().WaitForText(28, 11, "  Full Directory Print  "));
  S().Press("a");
  ASSERT_TRUE(S().WaitForAnywhere("Print job finished -- press any key..."));
  S().Press("x");
  ASSERT_TRUE(S().WaitForText(28, 11, "  Full Directory Print  "));
  S().Press("Escape");
  ASSERT_EQ(S().WaitForExit(), 0);
  const std::vector<std::uint8_t> printed = FileBytes(S().DataFile("printed.txt"));
  const std::string text(printed.begin(), printed.end());
  EXPECT_NE(text.find("       \x1BGSMITH\x1BH, Sam"), std::string::npos) << text;
  // The card layout: the first line of the address beside telephone 1.
  EXPECT_NE(text.find(std::string(34, ' ') + " | a555            (office    )"), std::string::npos)
      << text;
}

}  // namespace
}  // namespace qdex::test
