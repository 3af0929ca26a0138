// The five print selections: which cards reach which pages, what the screen
// reports, and the dates they compare.

#include <ostream>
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

std::string PaddedTo(std::string text, std::size_t n) {
  text.resize(n, ' ');
  return text;
}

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

// The same print as plain text: the initial letters Å and É, and the ö of
// a name, as their UTF-8.
TEST_F(SelectionTest, FullPrintInPlainTextIsTheGoldenWithoutPrinterCodes) {
  Open({MakeCard("Zorn"), MakeCard("\x90lise"), MakeCard("Adams"), MakeCard("\x8Fngstr\x94m"),
        MakeCard("3M")});
  run.PlainText = true;
  device.Key('x');
  FullDirectoryPrint(run);
  EXPECT_PRINTED(GoldenText("full_after_z.txt"), Printed());
}

TEST_F(SelectionTest, FullPrintGoesOnAfterZWithTheGroupsThatHaveCards) {
  // Å and É of the card character set, and ö.
  Open({MakeCard("Zorn"), MakeCard("\x90lise"), MakeCard("Adams"), MakeCard("\x8Fngstr\x94m"),
        MakeCard("3M")});
  device.Key('x');
  FullDirectoryPrint(run);
  EXPECT_PRINTED(GoldenBytes("full_after_z.txt"), Printed());
  const std::vector<std::string> lines = ScreenLines();
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(lines.end() - 4, lines.end()),
            (std::vector<std::string>{"Printing pages for Z... 1 page.",
                                      "Printing pages for \x8F... 1 page.",
                                      "Printing pages for \x90... 1 page.",
                                      "Print job complete.  Press any key to continue..."}));
}

// What the walk from the first card's character through 9 and A to Z does
// not reach comes after Z: each card once, one group per first character in
// key order, only where there are cards.
struct MissedCase {
  const char* Name;
  std::vector<std::string> LastNames;
  std::string LettersAfterZ;  // the page letters after Z's page, in order
};

void PrintTo(const MissedCase& c, std::ostream* os) { *os << c.Name; }

class FullPrintReachTest : public SelectionTest,
                           public ::testing::WithParamInterface<MissedCase> {};

TEST_P(FullPrintReachTest, PrintsEveryCardOnce) {
  const MissedCase& c = GetParam();
  std::vector<CardRecord> cards;
  for (std::size_t i = 0; i < c.LastNames.size(); ++i) {
    cards.push_back(MakeCard(c.LastNames[i], "Card" + std::to_string(i)));
  }
  Open(cards);
  device.Key('x');
  FullDirectoryPrint(run);
  const std::string bytes = Printed();
  for (const CardRecord& card : cards) {
    // A label's first line: the first name, a blank, the last name.
    const std::string label = "       " + card.FirstName.Str() + " " + card.LastName.Str() + "\r\n";
    EXPECT_NE(bytes.find(label), std::string::npos) << card.FirstName.Str() << " not printed";
    EXPECT_EQ(bytes.find(label), bytes.rfind(label)) << card.FirstName.Str() << " printed twice";
  }
  // The letter at each page's top: 64 blanks, BoldOn, ExpandedOn, the letter.
  const std::string top = std::string(64, ' ') + "\x1BG\x0E";
  std::string letters;
  for (std::size_t at = bytes.find(top); at != std::string::npos; at = bytes.find(top, at + 1)) {
    letters.push_back(bytes[at + top.size()]);
  }
  const std::size_t z = letters.find('Z');
  ASSERT_NE(z, std::string::npos) << letters;
  EXPECT_EQ(letters.substr(z + 1), c.LettersAfterZ);
}

INSTANTIATE_TEST_SUITE_P(
    Cards, FullPrintReachTest,
    ::testing::Values(
        // Between the digits and the letters: passed over on the way to A.
        MissedCase{"BetweenNineAndA", {"3M", ":colon", "@home", "Adams"}, ":@"},
        // The first card there: the walk begins at A.
        MissedCase{"FirstCardBetweenNineAndA", {";semi", "<less", "Baker"}, ";<"},
        // Without a last name the key begins with a blank: the walk begins at
        // A and passes over the digits too.
        MissedCase{"NoLastNameFirst", {"", "3M", "Adams"}, " 3"},
        // After Z in the card character set: Å (8F), ß (E1).
        MissedCase{"AfterZ", {"[bracket", "~tilde", "\xE1ta", "\x8Fsa", "Zorn"}, "[~\x8F\xE1"},
        // Nothing missed: nothing after Z.
        MissedCase{"DigitsAndLetters", {"3M", "9lives", "Adams", "Zorn"}, ""}),
    [](const ::testing::TestParamInfo<MissedCase>& param_info) {
      return std::string(param_info.param.Name);
    });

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

// The date of last print as typed into its field (cleared first), against
// cards of both centuries, one letter group each.
struct TypedDateCase {
  const char* Typed;
  const char* Shown;                 // in "Printing all cards modified since "
  std::vector<std::string> Printed;  // last names
};

void PrintTo(const TypedDateCase& c, std::ostream* os) { *os << c.Typed; }

class TypedDateTest : public SelectionTest, public ::testing::WithParamInterface<TypedDateCase> {
 protected:
  void SetUp() override {
    Open({Dated("Able", kMarch14), Dated("Baker", kMarch15), Dated("Cole", kMarch16),
          Dated("Dunn", MakePackedDate(2024, 2, 29)), Dated("Evans", MakePackedDate(2024, 3, 2))});
  }
  void TypeDate(const std::string& text) {
    for (int i = 0; i < 8; ++i) device.Key(kKeyDel);
    device.Type(text).Key(kKeyEnter);
  }
  std::vector<std::string> NamesPrinted() {
    std::vector<std::string> names;
    const std::string bytes = Printed();
    for (const char* name : {"Able", "Baker", "Cole", "Dunn", "Evans"}) {
      if (bytes.find("       " + std::string(name) + "\r\n") != std::string::npos) {
        names.emplace_back(name);
      }
    }
    return names;
  }
};

TEST_P(TypedDateTest, PrintsTheCardsStoredAfterIt) {
  const TypedDateCase& c = GetParam();
  TypeDate(c.Typed);
  device.Key('x');
  DateSensitivePrint(run);
  EXPECT_EQ(NamesPrinted(), c.Printed);
  EXPECT_EQ(ScreenRow(con, 1),
            PaddedTo(std::string("Printing all cards modified since ") + c.Shown, 80))
      << ScreenDump(con);
}

INSTANTIATE_TEST_SUITE_P(
    Dates, TypedDateTest,
    ::testing::Values(
        TypedDateCase{"0/0/0", "0/0/0", {"Able", "Baker", "Cole", "Dunn", "Evans"}},
        TypedDateCase{"1/1/1900", "1/1/0", {"Able", "Baker", "Cole", "Dunn", "Evans"}},
        TypedDateCase{"3/15/89", "3/15/89", {"Cole", "Dunn", "Evans"}},
        TypedDateCase{"3/1/1989", "3/1/89", {"Able", "Baker", "Cole", "Dunn", "Evans"}},
        TypedDateCase{"3/1/2024", "3/1/124", {"Evans"}},
        TypedDateCase{"2/28/124", "2/28/124", {"Dunn", "Evans"}}),
    [](const ::testing::TestParamInfo<TypedDateCase>& param_info) {
      std::string name;
      for (char c : std::string(param_info.param.Typed)) name.push_back(c == '/' ? '_' : c);
      return "Since_" + name;
    });

// A text that is no date is refused with the bell and a word on row 25,
// and the field is edited again.
class RefusedDateTest : public TypedDateTest {};

TEST_P(RefusedDateTest, IsEditedAgain) {
  TypeDate(GetParam().Typed);
  RunUntilKeyWait([&] { DateSensitivePrint(run); });
  EXPECT_EQ(Printed(), "");
  const std::string error = "ERROR: Enter a date as month/day/year, RETURN, or ESC";
  EXPECT_EQ(ScreenRow(con, 25), PaddedTo(std::string(13, ' ') + error, 80)) << ScreenDump(con);
  EXPECT_EQ(ScreenAttr(con, 14, 25), AttrData);
  EXPECT_EQ(ScreenText(con, 20, 19, 34),
            "Enter date of last print: " + PaddedTo(GetParam().Typed, 8));
  EXPECT_EQ(ScreenAttr(con, 46, 19), AttrInput);
  int bells = 0;
  for (const LoggedTone& tone : device.Tones()) bells += tone.Hz == 800 ? 1 : 0;
  EXPECT_EQ(bells, 1);
}

INSTANTIATE_TEST_SUITE_P(Dates, RefusedDateTest,
                         ::testing::Values(TypedDateCase{"13/1/89", "", {}},
                                           TypedDateCase{"x", "", {}},
                                           TypedDateCase{"3/15", "", {}}, TypedDateCase{"", "", {}},
                                           TypedDateCase{"1/1/1899", "", {}},
                                           TypedDateCase{"1/1/2082", "", {}},
                                           TypedDateCase{"0/15/89", "", {}}),
                         [](const ::testing::TestParamInfo<TypedDateCase>& param_info) {
                           std::string name;
                           for (char c : std::string(param_info.param.Typed)) {
                             name.push_back(c == '/' ? '_' : c);
                           }
                           return name.empty() ? std::string("Empty") : "Date_" + name;
                         });

TEST_F(TypedDateTest, RefusedThenMendedPrints) {
  TypeDate("13/15/89");
  TypeDate("3/15/89");
  device.Key('x');
  DateSensitivePrint(run);
  EXPECT_EQ(NamesPrinted(), (std::vector<std::string>{"Cole", "Dunn", "Evans"}));
}

TEST_F(TypedDateTest, EscapeAfterARefusalPrintsNothing) {
  TypeDate("13/15/89");
  device.Key(kKeyEsc);
  DateSensitivePrint(run);
  EXPECT_EQ(Printed(), "");
}

// The date of last print accepted as offered is that very date, also where
// its text does not read back as a date: cut to the field's 8 cells, or
// with the month 0 that a late-autumn day splits into.
struct OfferedCase {
  const char* Offered;
  PackedDate LastPrint;
  std::vector<std::string> Printed;  // last names
};

void PrintTo(const OfferedCase& c, std::ostream* os) { *os << c.Offered; }

class OfferedDateTest : public SelectionTest, public ::testing::WithParamInterface<OfferedCase> {};

TEST_P(OfferedDateTest, AcceptedAsOfferedIsTheDateOfLastPrint) {
  const OfferedCase& c = GetParam();
  Open({Dated("Early", MakePackedDate(1989, 11, 8)), Dated("Middle", MakePackedDate(2000, 1, 1)),
        Dated("Late", MakePackedDate(2024, 10, 16))});
  HeaderBlock block{};
  ReadHeader(store, block);
  block[header_offset::LastPrintDate] = static_cast<std::uint8_t>(c.LastPrint.Value & 0xFF);
  block[header_offset::LastPrintDate + 1] = static_cast<std::uint8_t>(c.LastPrint.Value >> 8);
  WriteHeader(store, block);
  RunUntilKeyWait([&] { DateSensitivePrint(run); });
  EXPECT_EQ(ScreenText(con, 46, 19, 8), PaddedTo(c.Offered, 8));

  device.Key(kKeyEnter).Key('x');
  DateSensitivePrint(run);
  EXPECT_EQ(ScreenRow(con, 1),
            PaddedTo("Printing all cards modified since " + PackedDateText(c.LastPrint), 80));
  const std::string bytes = Printed();
  std::vector<std::string> names;
  for (const char* name : {"Early", "Middle", "Late"}) {
    if (bytes.find("       " + std::string(name) + "\r\n") != std::string::npos) {
      names.emplace_back(name);
    }
  }
  EXPECT_EQ(names, c.Printed);
}

INSTANTIATE_TEST_SUITE_P(
    Offered, OfferedDateTest,
    ::testing::Values(OfferedCase{"10/15/12", MakePackedDate(2024, 10, 15), {"Late"}},
                      OfferedCase{"0/0/90", MakePackedDate(1989, 11, 8), {"Middle", "Late"}},
                      OfferedCase{"3/15/89", kMarch15, {"Early", "Middle", "Late"}}),
    [](const ::testing::TestParamInfo<OfferedCase>& param_info) {
      std::string name;
      for (char c : std::string(param_info.param.Offered)) name.push_back(c == '/' ? '_' : c);
      return "Offered_" + name;
    });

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

// The progress row once the search is over: after a full last page the
// search's own text is back; a short last page leaves its report standing.
struct SearchEndCase {
  int CardsPerPage;
  const char* Row;
  std::uint8_t Attr;
};

class KeySearchEndTest : public SelectionTest,
                         public ::testing::WithParamInterface<SearchEndCase> {};

TEST_P(KeySearchEndTest, ProgressRowShowsHowTheSearchEnded) {
  Open({MakeCard("Brown"), MakeCard("Jones"), MakeCard("Smith"), MakeCard("Stone")},
       GetParam().CardsPerPage);
  device.Key(kKeyEnter);
  KeySearchPrint(run);
  std::string row = ScreenText(con, 1, 19, 80);
  row.erase(row.find_last_not_of(' ') + 1);
  EXPECT_EQ(row.substr(row.find_first_not_of(' ')), GetParam().Row);
  EXPECT_EQ(ScreenAttr(con, 40, 19), GetParam().Attr);
}

INSTANTIATE_TEST_SUITE_P(Pages, KeySearchEndTest,
                         ::testing::Values(SearchEndCase{1, "Searching...", AttrText},
                                           SearchEndCase{2, "Searching...", AttrText},
                                           SearchEndCase{3, "Printing Stone,", AttrAlert}));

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
