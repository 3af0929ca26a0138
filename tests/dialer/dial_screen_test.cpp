// The dial screen: the slots taken from the card, the number field and its
// keys, the codes panel, manual dial, and the number that reaches the
// modem while the card keeps its own.

#include <string>
#include <vector>

#include "console/console_output.h"
#include "dialer/dial_codes.h"
#include "dialer/dial_screen.h"
#include "tests/dialer/dialer_fixture.h"

namespace qdex::test {
namespace {

// Feeds the dial screen scripted keys, then checks the screen cells and the bytes that reached the
// modem. A script that ends in a dial or a quit lets DialScreen return; one that just runs out
// throws ScriptExhausted, which the tests use to stop at a key wait and look at the screen. Every
// further call starts a new dial screen at slot 1, while the console, the card and the header live
// on within a test. The card made here needs its last name, since a card without one offers no
// numbers.
CardRecord CardWithPhones(const std::vector<std::pair<const char*, const char*>>& phones) {
  CardRecord card = BlankCardRecord();
  card.LastName = "Smith";
  for (std::size_t i = 0; i < phones.size(); ++i) {
    card.Phones[i].Number = phones[i].first;
    card.Phones[i].Label = phones[i].second;
  }
  return card;
}

class DialScreenTest : public DialerTest {
 protected:
  // Runs anew for each test, so each starts with an open port and an empty modem log.
  DialScreenTest() {
    OpenPort();
    modem_sim.ScriptDialAnswers({"NO CARRIER"});
  }
  // Runs the dial screen until it waits for a key after the script.
  void RunUntilKeyWait() {
    // The exception is the expected end: a dial screen that returns by itself fails here, with the
    // screen printed.
    EXPECT_THROW(DialScreen(modem, card), ScriptExhausted) << ScreenDump(con);
  }
  // The number starts at column 21 of row 24, after the prompt; the box's right edge is at column
  // 40.
  std::string Field() const { return ScreenText(con, 21, 24, 18); }

  // Slots 1 and 3 can be offered, slot 2 is too short at three characters and slot 4 is empty, so
  // moving through them meets both kinds.
  CardRecord card =
      CardWithPhones({{"301-555-0123", "Home"}, {"555", "Work"}, {"555-012", "Fax"}, {"", ""}});
};

TEST(DialSlotsTest, NumbersOfMoreThanThreeCharactersAreOffered) {
  CardRecord card = CardWithPhones({{"301-555-0123", "Home"},
                                    {"555", "Work"},
                                    {"555-012", "Fax"},
                                    {"123456789012345678901", "Long"}});
  auto slots = DialSlotsOf(card);
  EXPECT_EQ(slots[0], "301-555-0123");
  // Three characters are not more than three, so the slot becomes 14 blanks, the width of a number
  // on the card.
  EXPECT_EQ(slots[1], std::string(14, ' '));
  EXPECT_EQ(slots[2], "555-012");
  EXPECT_EQ(slots[3], "12345678901234567890") << "cut to 20";
  // Without a last name all four slots turn blank, though the numbers are still in the card.
  card.LastName = "";
  for (const std::string& slot : DialSlotsOf(card)) EXPECT_EQ(slot, std::string(14, ' '));
}

TEST_F(DialScreenTest, ScreenShowsTheBoxTheHelpAndTheFirstSlot) {
  RunUntilKeyWait();
  EXPECT_EQ(ScreenRow(con, 24).substr(0, 41), "\xB3 Number to DIAL => 301-555-0123       \xB3 ");
  EXPECT_EQ(ScreenText(con, 43, 24, 36), "\x18\x19 Chg Nbr  PF1 Manual Dial PF2 Quit");
  // The help line has two colors: key names such as the arrows at column 43 and PF1 at column 55
  // stand out from their descriptions, which start at column 46.
  EXPECT_EQ(ScreenAttr(con, 43, 24), AttrData);
  EXPECT_EQ(ScreenAttr(con, 46, 24), AttrFrame);
  EXPECT_EQ(ScreenAttr(con, 55, 24), AttrData);
  EXPECT_EQ(ScreenText(con, 1, 23, 2), "\xDA\xC4");
  EXPECT_EQ(ScreenText(con, 40, 25, 2), "\xD9 ");
  // The slot highlighted on the card.
  EXPECT_EQ(ScreenText(con, 11, 10, 12), "301-555-0123");
  // Slot n is on row 9 + n of the card, so slot 1 is on row 10 and slot 4 on row 13.
  EXPECT_EQ(ScreenAttr(con, 11, 10), AttrInput);
  EXPECT_EQ(ScreenText(con, 28, 10, 4), "Home");
  EXPECT_EQ(ScreenAttr(con, 28, 10), AttrInput);
  // The codes panel, page 1.
  EXPECT_EQ(ScreenText(con, 50, 4, 29), "    EXTENDED DIALING CODES   ");
  EXPECT_EQ(ScreenAttr(con, 50, 4), AttrInput);
  EXPECT_EQ(ScreenText(con, 52, 6, 1), "a");
  // A page holds 13 codes on rows 6 to 18: a to m here, n to z on the second.
  EXPECT_EQ(ScreenText(con, 52, 18, 1), "m");
  EXPECT_EQ(ScreenText(con, 50, 20, 29), "   PGUP/PDGN to switch page  ");
}

// The whole number (up to 20 characters) is offered in the dial field; on
// the card's row the slot stays within the number's 14 cells, before the
// label's "(" at column 27.
TEST_F(DialScreenTest, LongNumberIsOfferedWholeAndCutOnTheCard) {
  card = CardWithPhones({{"+46 8 123 45 67 89 01", "Home"}, {"555-0100", "Work"}});
  RunUntilKeyWait();
  // The number has 21 characters; the field offers the first 20, so the last "1" is gone.
  EXPECT_EQ(ScreenText(con, 21, 24, 20), "+46 8 123 45 67 89 0");
  EXPECT_EQ(ScreenText(con, 11, 10, 17), "+46 8 123 45 6   ");
  EXPECT_EQ(ScreenAttr(con, 11, 10), AttrInput);
  EXPECT_EQ(ScreenText(con, 28, 10, 4), "Home");
  device.Key(kKeyDown);
  RunUntilKeyWait();
  EXPECT_EQ(ScreenText(con, 11, 10, 17), "+46 8 123 45 6   ") << "the slot left";
  EXPECT_EQ(ScreenAttr(con, 11, 10), AttrData);
  // The 'x' is timed to come after the dialing; the hang-up command ATH0 follows it.
  device.Key(kKeyEnter).Key('x', kLater);
  DialScreen(modem, card);
  // The modem gets the 20 characters of the field, not the 14 that fit on the card's row.
  EXPECT_EQ(AllReceived(), "ATDT+46 8 123 45 67 89 0\rATH0\r");
  EXPECT_EQ(ScreenText(con, 11, 10, 17), "+46 8 123 45 6   ");
}

TEST_F(DialScreenTest, EnterDialsTheSlotAndTheCardKeepsItsNumber) {
  // End goes behind the last digit, so the 9 is added to the number and does not replace its first
  // digit.
  device.Key(kKeyEnd).Type("9").Key(kKeyEnter).Key('x', kLater);
  DialScreen(modem, card);
  EXPECT_EQ(AllReceived(), "ATDT301-555-01239\rATH0\r");
  // The edit lives in the dial field and on the screen; the record is not written.
  EXPECT_EQ(card.Phones[0].Number.Str(), "301-555-0123");
  EXPECT_EQ(ScreenText(con, 11, 10, 14), "301-555-01239 ") << "highlight removed";
  EXPECT_EQ(ScreenAttr(con, 11, 10), AttrData);
}

TEST_F(DialScreenTest, UpFromTheFirstSlotSelectsTheFourthAndDownWraps) {
  device.Key(kKeyUp);
  RunUntilKeyWait();
  EXPECT_EQ(Field(), std::string(18, ' ')) << "slot 4 is blank";
  EXPECT_EQ(ScreenAttr(con, 11, 13), AttrInput);
  EXPECT_EQ(ScreenAttr(con, 11, 10), AttrData);
  // Each dial screen starts at slot 1.
  device.Key(kKeyDown).Key(kKeyDown);
  RunUntilKeyWait();
  EXPECT_EQ(Field(), "555-012           ");
  // Four steps from slot 1: 2, 3, 4 and back to 1.
  device.Key(kKeyDown).Key(kKeyDown).Key(kKeyDown).Key(kKeyDown);
  RunUntilKeyWait();
  EXPECT_EQ(Field(), "301-555-0123      ") << "down from slot 4 selects slot 1";
  EXPECT_EQ(ScreenAttr(con, 11, 13), AttrData);
}

TEST_F(DialScreenTest, ShortNumberIsNotOfferedButCanBeTypedOver) {
  // The blanks fill the field: Ins turns insert mode off to type over them.
  device.Key(kKeyDown).Key(kKeyIns).Type("5550100").Key(kKeyEnter).Key('x', kLater);
  DialScreen(modem, card);
  // Seven digits typed over 14 blanks leave seven blanks, and these are sent as well.
  EXPECT_EQ(AllReceived(), "ATDT5550100       \rATH0\r");
  EXPECT_FALSE(con.InsertMode) << "off after the last edit";
}

TEST_F(DialScreenTest, BlankSlotIsDialedAsItsBlanks) {
  device.Key(kKeyUp).Key(kKeyEnter).Key('x', kLater);
  DialScreen(modem, card);
  EXPECT_EQ(AllReceived(), "ATDT" + std::string(14, ' ') + "\rATH0\r");
}

TEST_F(DialScreenTest, EscDropsTheEditsAndKeepsTheField) {
  device.Type("77").Key(kKeyEsc);
  RunUntilKeyWait();
  EXPECT_EQ(Field(), "301-555-0123      ");
  // The first Esc drops the 8. The second has nothing to drop and must not leave the screen, which
  // still waits for a key afterwards.
  device.Type("8").Key(kKeyEsc).Key(kKeyEsc);
  RunUntilKeyWait();
  EXPECT_EQ(Field(), "301-555-0123      ");
  device.Key(kKeyF2);
  DialScreen(modem, card);
  EXPECT_EQ(AllReceived(), "") << "F2 quits without dialing";
}

TEST_F(DialScreenTest, SlashStripsTheAreaCode) {
  // The slash is a command and not a typed character: "301-" goes and "555-0123" stays.
  device.Key('/').Key(kKeyEnter).Key('x', kLater);
  DialScreen(modem, card);
  EXPECT_EQ(AllReceived(), "ATDT555-0123\rATH0\r");
}

TEST_F(DialScreenTest, PageDownAndUpSwitchTheCodesWithoutTheFrame) {
  // Codes are stored from index 0 for a, so index 13 is n, the first row of page 2.
  header.DialCodes[13] = "nn";
  // Sixteen characters fill the code's columns to the last cell.
  header.DialCodes[0] = std::string(16, '9');
  device.Key(kKeyPgDn);
  RunUntilKeyWait();
  EXPECT_EQ(ScreenText(con, 52, 6, 1), "n");
  EXPECT_EQ(ScreenText(con, 56, 6, 16), "nn              ");
  EXPECT_EQ(ScreenText(con, 52, 18, 1), "z");
  // The frame stays as drawn: a mark on it survives the page switch.
  WriteAt(con, 50, 5, AttrFrame, "#");
  device.Key(kKeyPgUp);
  RunUntilKeyWait();
  EXPECT_EQ(ScreenText(con, 50, 5, 1), "#");
  EXPECT_EQ(ScreenText(con, 52, 6, 1), "a");
  EXPECT_EQ(ScreenText(con, 55, 6, 18), " " + std::string(16, '9') + " ") << "columns 56 to 71";
  EXPECT_EQ(ScreenText(con, 78, 6, 1), "\xDB");
}

TEST_F(DialScreenTest, ManualDialWithF2AbortsAndWithTabDials) {
  device.Key(kKeyF1).Type("123").Key(kKeyF2);
  // Returns without a throw, so F2 in manual dial leaves the whole dial screen and not just the
  // number entry.
  DialScreen(modem, card);
  EXPECT_EQ(AllReceived(), "");
  device.Key(kKeyF1);
  RunUntilKeyWait();
  EXPECT_EQ(ScreenText(con, 43, 24, 36), "Enter Number to DIAL (PF2  Aborts)  ");
  // Manual dial starts with an empty field; slot 1's number is not carried over.
  EXPECT_EQ(Field(), std::string(18, ' '));
  device.Key(kKeyF1).Type("9@5551234").Key(kKeyTab).Key(kKeyEnter, kLater).Key('x', kLater);
  DialScreen(modem, card);
  // The '@' splits the number into two dial commands. The ';' after the 9 is the Hayes way to stay
  // in command mode, so the modem can take the second one.
  EXPECT_EQ(AllReceived(), "ATDT9;\rATDT5551234\rATH0\r");
}

TEST_F(DialScreenTest, DisabledDialingOnlySaysSo) {
  header.ComPort = kDialingDisabled;
  // Two keys for one prompt: the 'y' must still be there afterwards, which shows that just one was
  // read.
  device.Key('x').Key('y');
  DialScreen(modem, card);
  EXPECT_EQ(device.KeysLeft(), 1u);
  EXPECT_EQ(ScreenText(con, 9, 23, 61),
            "DIALING DISABLED -- Use QDEXINST to change.  Press any key...");
  // The fixture has opened the port, so the silence comes from the setting and not from a closed
  // line.
  EXPECT_EQ(AllReceived(), "");
}

}  // namespace
}  // namespace qdex::test
