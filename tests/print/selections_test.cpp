// The five print selections: which cards reach which pages, what the screen
// reports, and the dates they compare.

#include <string>
#include <vector>

#include "console/console_output.h"
#include "console/keyboard.h"
#include "tests/print/print_fixture.h"

namespace qdex::test {
namespace {

class SelectionTest : public PrintTest {
 protected:
  void Open(const std::vector<CardRecord>& cards, int cards_per_page = 1) {
    SeedCards(cards);
    OpenPrint();
    CompactOptions(cards_per_page);
  }
  std::vector<std::string> ScreenLines() const {
    std::vector<std::string> lines;
    for (int row = 1; row <= 25; ++row) {
      std::string text = ScreenRow(con, row);
      text.erase(text.find_last_not_of(' ') + 1);
      if (!text.empty()) lines.push_back(text);
    }
    return lines;
  }
};

const std::vector<CardRecord> kBrownSmith = {MakeCard("Smith"), MakeCard("Brown")};

TEST_F(SelectionTest, FullPrintGivesEveryLetterAPage) {
  Open(kBrownSmith);
  device.Key('x');
  FullDirectoryPrint(run);
  EXPECT_PRINTED(GoldenBytes("full_brown_smith.txt"), Printed());
  EXPECT_EQ(device.KeysLeft(), 0u);
  // The screen scrolls: the last lines are the last letters' reports.
  const std::vector<std::string> lines = ScreenLines();
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[lines.size() - 2], "Printing pages for Z... 1 page.");
  EXPECT_EQ(lines.back(), "Print job complete.  Press any key to continue...");
}

TEST_F(SelectionTest, FullPrintStartsAtADigitAndSkipsToA) {
  Open({MakeCard("3M"), MakeCard("Brown")});
  device.Key('x');
  FullDirectoryPrint(run);
  const std::string bytes = Printed();
  // Pages for 3 to 9 only where there are cards: the 3M card's page, then A.
  const std::string codes =
      "\x1B@\x0F\x1B"
      "0";
  const std::string letter3 = std::string(64, ' ') +
                              "\x1BG\x0E"
                              "3\x1BH";
  const std::string letter_a = std::string(64, ' ') +
                               "\x1BG\x0E"
                               "A\x1BH";
  // Seven groups 3..9: one page for 3, none for 4..9; then A..Z.
  ASSERT_EQ(bytes.find(codes + "\r\n" + letter3), 0u) << Readable(bytes);
  EXPECT_LT(bytes.find(letter3), bytes.find(letter_a));
  EXPECT_EQ(bytes.find(std::string(64, ' ') + "\x1BG\x0E"
                                              ":"),
            std::string::npos);
  EXPECT_NE(bytes.find("       3M\r\n"), std::string::npos);
  std::size_t groups = 0;
  for (std::size_t at = bytes.find(codes); at != std::string::npos;
       at = bytes.find(codes, at + 1)) {
    ++groups;
  }
  EXPECT_EQ(groups, 7u + 26u);  // 3 to 9, then A to Z
}

TEST_F(SelectionTest, AbbreviatedPrintOnlyTheLettersWithCards) {
  Open(kBrownSmith);
  device.Key('x');
  AbbreviatedPrint(run);
  EXPECT_PRINTED(GoldenBytes("abbreviated_brown_smith.txt"), Printed());
  EXPECT_EQ(ScreenLines(), (std::vector<std::string>{"Printing pages for B... 1 page.",
                                                     "Printing pages for S... 1 page.",
                                                     "Print job finished -- press any key..."}));
}

TEST_F(SelectionTest, GroupsOfOneLetterEndAfterTheirLastCard) {
  Open({MakeCard("Sa"), MakeCard("Sb"), MakeCard("Sc"), MakeCard("Sd")}, 3);
  device.Key('x');
  AbbreviatedPrint(run);
  const std::string bytes = Printed();
  for (const char* name : {"Sa", "Sb", "Sc", "Sd"}) {
    const std::string label = "       " + std::string(name) + "\r\n";
    EXPECT_NE(bytes.find(label), std::string::npos) << name;
    EXPECT_EQ(bytes.find(label), bytes.rfind(label)) << name << " printed twice";
  }
  EXPECT_EQ(ScreenLines()[0], "Printing pages for S... 2 pages.");
}

TEST_F(SelectionTest, SelectivePrintInTheOrderTypedThenAFormFeed) {
  Open(kBrownSmith);
  device.Type("s").Type("b").Type("s").Key(kKeyEnter).Key('x');
  SelectivePrint(run);
  EXPECT_PRINTED(GoldenBytes("selective_sbs.txt"), Printed());
  EXPECT_EQ(ScreenLines().back(), "Print job finished -- press any key...");
}

TEST_F(SelectionTest, SelectiveLetterEntry) {
  Open(kBrownSmith);
  // Backspace at once rings the bell; after two letters it takes the
  // second back; other characters are ignored.
  device.Key(kKeyBackspace).Type("a1c").Key(kKeyBackspace);
  RunUntilKeyWait([&] { SelectivePrint(run); });
  EXPECT_EQ(ScreenText(con, 20, 21, 27), "Enter up to 25 letters: A, ");
  EXPECT_EQ(ScreenText(con, 47, 21, 3), "   ");
  ASSERT_FALSE(device.Tones().empty());
}

TEST_F(SelectionTest, SelectiveListHoldsTwentyFiveLetters) {
  Open(kBrownSmith);
  device.Type(std::string(26, 'b')).Key(kKeyEnter).Key('x');
  SelectivePrint(run);
  const std::string bytes = Printed();
  std::size_t pages = 0;
  for (std::size_t at = bytes.find("Brown"); at != std::string::npos;
       at = bytes.find("Brown", at + 1)) {
    ++pages;
  }
  EXPECT_EQ(pages, 25u);
}

TEST_F(SelectionTest, SelectiveEscapePrintsNothingAndLeavesNoKeyBehind) {
  Open(kBrownSmith);
  device.Type("b").Key(kKeyLeft);  // an extended key acts as ESC
  SelectivePrint(run);
  EXPECT_EQ(Printed(), "");
  EXPECT_FALSE(KeyWaiting(con));
}

TEST_F(SelectionTest, SelectiveWithNoLettersPrintsOnlyTheFormFeed) {
  Open(kBrownSmith);
  device.Key(kKeyEnter).Key('x');
  SelectivePrint(run);
  EXPECT_EQ(Printed(), "\f\r\n");
}

constexpr PackedDate kMarch14{89 * 360 + 3 * 32 + 14};
constexpr PackedDate kMarch15{89 * 360 + 3 * 32 + 15};
constexpr PackedDate kMarch16{89 * 360 + 3 * 32 + 16};

CardRecord Dated(const std::string& last, PackedDate date) {
  CardRecord card = MakeCard(last);
  card.Date = date;
  return card;
}

TEST_F(SelectionTest, DateSensitivePrintTakesOnlyLaterCards) {
  Open({Dated("Able", kMarch14), Dated("Baker", kMarch15), Dated("Cole", kMarch16)});
  // LastPrintDate 0 is offered as 0/0/0; typed over (overwrite mode).
  device.Type("3/15/89").Key(kKeyEnter).Key('x');
  DateSensitivePrint(run);
  EXPECT_PRINTED(GoldenBytes("date_sensitive.txt"), Printed());
  EXPECT_EQ(ScreenLines(),
            (std::vector<std::string>{
                "Printing all cards modified since 3/15/89", "Printing updates for A... 0 pages.",
                "Printing updates for B... 0 pages.", "Printing updates for C... 1 page.",
                "Print job complete -- press any key ..."}));
}

TEST_F(SelectionTest, DateSensitiveOffersTheLastPrintDate) {
  Open({Dated("Able", kMarch14)});
  HeaderBlock block{};
  ReadHeader(store, block);
  block[header_offset::LastPrintDate] = kMarch15.Value & 0xFF;
  block[header_offset::LastPrintDate + 1] = kMarch15.Value >> 8;
  WriteHeader(store, block);
  RunUntilKeyWait([&] { DateSensitivePrint(run); });
  EXPECT_EQ(ScreenText(con, 20, 19, 34), "Enter date of last print: 3/15/89 ");
  EXPECT_FALSE(con.InsertMode);
}

TEST_F(SelectionTest, DateSensitiveEscapePrintsNothing) {
  Open({Dated("Able", kMarch14)});
  device.Key(kKeyEsc);
  DateSensitivePrint(run);
  EXPECT_EQ(Printed(), "");
}

TEST_F(SelectionTest, KeySearchWithALowerCaseTag) {
  Open({MakeCard("Brown", "", "GOLF club"), MakeCard("Jones", "", "chess"),
        MakeCard("Smith", "", "golf")},
       3);
  device.Type("golf").Key(kKeyEnter);
  KeySearchPrint(run);
  EXPECT_PRINTED(GoldenBytes("key_search_golf.txt"), Printed());
  EXPECT_EQ(ScreenText(con, 1, 19, 80).find("  Printing Brown, "), 30u);
  EXPECT_EQ(ScreenAttr(con, 40, 19), AttrAlert);
}

TEST_F(SelectionTest, KeySearchWithAnEmptyTagPrintsEveryCard) {
  Open({MakeCard("Brown", "", "GOLF club"), MakeCard("Jones", "", "chess"),
        MakeCard("Smith", "", "golf")},
       3);
  device.Key(kKeyEnter);
  KeySearchPrint(run);
  EXPECT_PRINTED(GoldenBytes("key_search_empty.txt"), Printed());
}

TEST_F(SelectionTest, KeySearchLooksAtNamesCityAndNotesOnly) {
  CardRecord city = MakeCard("Ames");
  city.City = "Zurich";
  CardRecord address = MakeCard("Bell");
  address.Address1 = "Zurich Road";
  CardRecord note7 = MakeCard("Cole");
  note7.Notes[6] = "near zurich";
  CardRecord across = MakeCard("Dunn", "Rich");  // "DUNN;RICH;" holds "N;R"
  Open({city, address, note7, across}, 12);
  device.Type("zurich").Key(kKeyEnter);
  KeySearchPrint(run);
  std::string bytes = Printed();
  EXPECT_NE(bytes.find("Ames"), std::string::npos);
  EXPECT_EQ(bytes.find("Bell"), std::string::npos);
  EXPECT_NE(bytes.find("Cole"), std::string::npos);
  printed.clear();
  device.Type("n;r").Key(kKeyEnter);
  KeySearchPrint(run);
  bytes = Printed();
  EXPECT_NE(bytes.find("Rich Dunn"), std::string::npos) << Readable(bytes);
  EXPECT_EQ(bytes.find("Ames"), std::string::npos);
}

// Letters compare without case and without their accents.
TEST_F(SelectionTest, KeySearchFoldsCaseAndAccents) {
  CardRecord zurich = MakeCard("Adams", "", "\x8Fngstr\x94m");
  zurich.City = "Z\x81rich";
  Open({MakeCard("M\x81ller", "Ren\x82"), MakeCard("Mueller", "Al"), zurich}, 12);
  struct Case {
    const char* Tag;  // as typed, code page 437
    bool Muller;
    bool Mueller;
    bool Adams;
  };
  const Case cases[] = {
      {"M\x9ALLER", true, false, false},
      {"m\x81ller", true, false, false},
      {"Muller", true, false, false},
      {"LLER;REN\x90;", true, false, false},
      {"mue", false, true, false},
      {"ZURICH;ANGSTR", false, false, true},
      {"\x86ngstr\x99m", false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Tag);
    printed.clear();
    device.Type(c.Tag).Key(kKeyEnter);
    KeySearchPrint(run);
    const std::string bytes = Printed();
    EXPECT_EQ(bytes.find("M\x81ller") != std::string::npos, c.Muller) << Readable(bytes);
    EXPECT_EQ(bytes.find("Mueller") != std::string::npos, c.Mueller);
    EXPECT_EQ(bytes.find("Adams") != std::string::npos, c.Adams);
  }
}

TEST_F(SelectionTest, DeletedCardsAreNeverPrinted) {
  Open({MakeCard("Brown"), MakeCard("Baker")});
  CardRecord card;
  ASSERT_TRUE(FindCard(store, card, "BROWN"));
  DeleteCard(store, card);  // a hole with Brown's bytes
  device.Key(kKeyEnter);
  KeySearchPrint(run);
  EXPECT_EQ(Printed().find("Brown"), std::string::npos);
  printed.clear();
  PrintLetterGroup(run, ' ');
  EXPECT_EQ(Printed().find("Brown"), std::string::npos);
}

struct DateCase {
  const char* Text;
  std::uint16_t Value;
};

TEST(PackedDateTest, ParsesMonthDayYear) {
  const DateCase cases[] = {
      {"3/15/89", 89 * 360 + 3 * 32 + 15},
      {"1/1/90", 90 * 360 + 32 + 1},
      {"0/0/0", 0},
      {"12/31/100", 100 * 360 + 12 * 32 + 31},
      {"3/15/1989", (1989 * 360 + 3 * 32 + 15) & 0xFFFF},  // wraps in 16 bits
      {"x/15/89", 89 * 360 + 15},                          // a part that is no number is 0
      {"3", 3 * 32},
      {"", 0},
  };
  for (const DateCase& c : cases) EXPECT_EQ(ParsePackedDate(c.Text).Value, c.Value) << c.Text;
}

TEST(PackedDateTest, TextSplitsByThreeHundredSixty) {
  EXPECT_EQ(PackedDateText(kMarch15), "3/15/89");
  EXPECT_EQ(PackedDateText(PackedDate{0}), "0/0/0");
  // The day is taken from the value within its year: 12/31/89 reads back as
  // the month and day that value splits into.
  EXPECT_EQ(PackedDateText(PackedDate{89 * 360 + 12 * 32 + 31}), "1/23/90");
  EXPECT_EQ(PackedDateText(PackedDate{90 * 360 + 1 * 32 + 1}), "1/1/90");
}

}  // namespace
}  // namespace qdex::test
