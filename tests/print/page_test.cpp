// The entry layouts and the page around them, against bytes written out by
// hand in golden/.

#include <algorithm>
#include <array>
#include <ostream>
#include <string>

#include "store/card_walk.h"
#include "tests/print/print_fixture.h"

namespace qdex::test {
namespace {

// Prints entries, pages and a letter group from three seeded cards and compares the exact bytes
// with golden files or with text built up in the test. Options() and run.Codes change the state
// that the print functions read, so they are set before printing. Output gathers in the fixture's
// printed buffer, which tests that print repeatedly clear before each round. The last tests repeat
// the golden pages with run.PlainText set and check the conversion from code page bytes to UTF-8.
class PageTest : public PrintTest {
 protected:
  void SetUp() override {
    SeedCards(LayoutCards());
    OpenPrint();
  }

  // The seeded cards in key order: SANDERS, SMITH, STONE.
  PageSlots CardsInKeyOrder() {
    // Slots beyond the cards found stay as constructed, which PrintPage is given as empty places.
    PageSlots slots;
    CardWalk walk(store);
    int i = 0;
    // Both walk calls return whether they stand on a card, so an empty store would skip the loop
    // and fail the count below.
    for (bool more = WalkToFirstCard(walk); more; more = WalkToNextCard(walk)) {
      ReadWalkCard(walk, slots[static_cast<std::size_t>(i++)]);
    }
    EXPECT_EQ(i, 3);
    return slots;
  }
};

TEST_F(PageTest, BookGroupOfThreeCardsWithFrameAndLetter) {
  EXPECT_EQ(PrintLetterGroup(run, 'S'), 1);
  const std::string bytes = Printed();
  EXPECT_PRINTED(GoldenBytes("book_group_s.txt"), bytes);
  // A book page of three cards with frame and letter is 41 lines.
  EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\n'), 41);
  // Counts the pages on the current form; nothing was fed, so the one page printed is still on it.
  EXPECT_EQ(run.PageOnForm, 1);
}

TEST_F(PageTest, CardLayoutPageEndsWithFormFeedOnFormsOfOnePage) {
  // Format 2 is the card layout and 3 the label layout; the book layout is printed where a test
  // leaves the format alone.
  Options().PrintFormat = 2;
  Options().DividingLines = 0;
  Options().InitialLetterAtTop = 0;
  // With one page per form the first page already fills it: a form feed follows and PageOnForm
  // goes back to 0.
  Options().PagesPerForm = 1;
  PrintPage(run, CardsInKeyOrder(), 'S', 3);
  EXPECT_PRINTED(GoldenBytes("card_page.txt"), Printed());
  EXPECT_EQ(run.PageOnForm, 0);
}

TEST_F(PageTest, LabelPageHasNoDateAndBlankLinesBetweenPages) {
  Options().PrintFormat = 3;
  Options().BlankLinesBetweenPages = 2;
  PrintPage(run, CardsInKeyOrder(), 'S', 3);
  EXPECT_PRINTED(GoldenBytes("label_page.txt"), Printed());
}

// Treatment says how an unused place on a page is printed: 1 with lines, 2 as blank space, 3 as
// next to nothing.
struct TreatmentCase {
  const char* Name;
  int Treatment;
  const char* Golden;
};

void PrintTo(const TreatmentCase& c, std::ostream* os) { *os << c.Name; }

class EmptySlotTest : public PageTest, public ::testing::WithParamInterface<TreatmentCase> {};

TEST_P(EmptySlotTest, PrintsTheTreatmentItsNameSays) {
  // The initializer goes by position: format, cards per page, then the treatment in fourth place,
  // pages per form in fifth and blank lines between pages in sixth. A new field in PrintOptionSet
  // would shift these values.
  Options() = PrintOptionSet{2, 2, 0, static_cast<std::int16_t>(GetParam().Treatment), 0, 0, 0};
  // The count decides, not the slots: three are filled, but with a count of 1 on a page of two the
  // second place must come out empty.
  PrintPage(run, CardsInKeyOrder(), 'S', 1);
  EXPECT_PRINTED(GoldenBytes(GetParam().Golden), Printed());
}

INSTANTIATE_TEST_SUITE_P(Treatments, EmptySlotTest,
                         ::testing::Values(TreatmentCase{"Lines", 1, "empty_lines.txt"},
                                           TreatmentCase{"Space", 2, "empty_space.txt"},
                                           TreatmentCase{"Nothing", 3, "empty_nothing.txt"},
                                           // a damaged header's value prints the form
                                           TreatmentCase{"Other", 9, "empty_lines.txt"}),
                         [](const auto& param_info) { return std::string(param_info.param.Name); });

// A page of one empty slot printed as nothing, in the label layout without
// frame or letter: an empty line, the slot's empty line before and after.
constexpr const char* kBarePage = "\r\n\r\n\r\n";

// PagesPerForm 0 turns form feeds off. Expected covers all three pages, with whatever follows the
// last one.
struct FeedCase {
  const char* Name;
  int PagesPerForm;
  int BlankLines;
  std::string Expected;  // three pages
};

void PrintTo(const FeedCase& c, std::ostream* os) { *os << c.Name; }

class FormFeedTest : public PageTest, public ::testing::WithParamInterface<FeedCase> {};

TEST_P(FormFeedTest, FeedsAfterEveryFullForm) {
  const FeedCase& c = GetParam();
  Options() = PrintOptionSet{3,
                             1,
                             0,
                             3,
                             static_cast<std::int16_t>(c.PagesPerForm),
                             static_cast<std::int16_t>(c.BlankLines),
                             0};
  PageSlots slots;
  // The same empty page goes out three times with one run, so the count of pages on the form
  // carries over from call to call.
  for (int i = 0; i < 3; ++i) PrintPage(run, slots, 'A', 0);
  EXPECT_PRINTED(c.Expected, Printed());
}

// A std::string, because the expected texts are joined with + and two character pointers cannot be
// added.
const std::string kBare = kBarePage;
const std::string kFeed = "\f\r\n";
// A feed takes the place of the blank lines: with one page per form and one blank line, just
// "\f\r\n" follows each page. With two pages per form the feed comes after page 2, and page 3
// begins a new form that is not yet full. Without feeds the blank line also follows the last page.
INSTANTIATE_TEST_SUITE_P(
    Forms, FormFeedTest,
    ::testing::Values(
        FeedCase{"ZeroNeverFeeds", 0, 1, kBare + "\r\n" + kBare + "\r\n" + kBare + "\r\n"},
        FeedCase{"OneFeedsEveryPage", 1, 1, kBare + kFeed + kBare + kFeed + kBare + kFeed},
        FeedCase{"TwoFeedsEverySecond", 2, 0, kBare + kBare + kFeed + kBare}),
    [](const auto& param_info) { return std::string(param_info.param.Name); });

TEST_F(PageTest, PageWithoutCardsPrintsEveryPlaceEmpty) {
  Options() = PrintOptionSet{3, 4, 0, 2, 0, 0, 0};
  PageSlots slots;
  PrintPage(run, slots, 'Q', 0);
  // An empty line, then four slots of an empty line, 5 empty lines (SPACE)
  // and an empty line.
  std::string lines;
  // That makes 1 + 4 * 7 = 29 line ends.
  for (int i = 0; i < 1 + 4 * 7; ++i) lines += "\r\n";
  EXPECT_PRINTED(lines, Printed());
}

TEST_F(PageTest, LongTextsArePrintedWholeAndLabelsAlwaysFiveLines) {
  CardRecord card = MakeCard("Li");  // no first name: the label starts with the last name
  card.Phones[0].Number = "1-800-555-0199 x12345";  // 21: pushes "(" right
  card.CareOf = "";
  card.Address2 = "";
  Options().PrintFormat = 2;
  PrintCardEntry(run, card);
  Options().PrintFormat = 3;
  PrintLabelEntry(run, card);
  const std::string bytes = Printed();
  // A number longer than its 16 columns is not cut, so the parenthesis follows at once; the empty
  // label still takes its 10 columns.
  EXPECT_NE(bytes.find(" | 1-800-555-0199 x12345(" + std::string(10, ' ') + ")\r\n"),
            std::string::npos)
      << Readable(bytes);
  // The five lines are the name, an empty one, one of just the margin, the city line with its
  // comma but no city, and a last empty one. Leaving out a line for a missing part would move
  // every label after it.
  EXPECT_NE(bytes.find("\r\n       Li\r\n\r\n       \r\n       ,    \r\n\r\n"), std::string::npos)
      << Readable(bytes);
}

// The book entry's pieces (padded, right-aligned, upper-cased, plain) at
// every length from empty to longer than their columns, each piece of
// different letters so that a misplaced byte shows, against the entry put
// together with plain string operations.
TEST_F(PageTest, BookEntryPiecesOfEveryLengthAgainstPlainPadding) {
  // The codes are taken from the run, so the expected text holds whatever the fixture has set.
  const std::string on(run.Codes[static_cast<std::size_t>(BoldOn)].View());
  const std::string off(run.Codes[static_cast<std::size_t>(BoldOff)].View());
  const std::string margin(7, ' ');
  // Like the print functions, pad and right never cut: a text at or over the width comes back as
  // it is.
  auto pad = [](std::string text, std::size_t width) {
    if (text.size() < width) text.append(width - text.size(), ' ');
    return text;
  };
  auto right = [](const std::string& text, std::size_t width) {
    return text.size() < width ? std::string(width - text.size(), ' ') + text : text;
  };
  // 0 to 40 passes below, at and above each column width in the entry: 10, 16, 20 and 27.
  for (std::size_t length = 0; length <= 40; ++length) {
    SCOPED_TRACE(length);
    std::array<std::string, kTextFieldCount> texts;
    PackedFields card{};
    for (std::size_t f = 0; f < texts.size(); ++f) {
      for (std::size_t i = 0; i < length; ++i) {
        // Each field starts 7 letters after the one before, modulo 26: field 0 at 'a', field 1 at
        // 'h', field 4 at 'c', since 28 % 26 is 2.
        texts[f].push_back(static_cast<char>('a' + (f * 7 + i) % 26));
      }
      card.Texts[f] = texts[f];
    }
    auto text = [&](CardField field) { return texts[static_cast<std::size_t>(field)]; };
    std::string upper = text(CardField::LastName);
    // Plain arithmetic is enough because the texts hold nothing but 'a' to 'z'.
    for (char& c : upper) c = static_cast<char>(c - 'a' + 'A');
    // The name is padded inside the bold codes, so the blanks are bold too and the codes do not
    // count towards the 27 columns.
    std::string expected = margin + on + pad(upper, 27) + off + " | " + on + "Notes: " + off +
                           right(text(NoteField(0)), 20) + "\r\n";
    const CardField left[] = {CardField::FirstName, CardField::CareOf, CardField::Address1,
                              CardField::Address2};
    for (int i = 0; i < 4; ++i) {
      expected += margin + pad(text(left[i]), 27) + " | " + text(NoteField(i + 1)) + "\r\n";
    }
    // City, comma and state are padded as one piece; with both empty that is ", " and 25 blanks.
    expected += margin + pad(text(CardField::City) + ", " + text(CardField::State), 27) + " | " +
                text(NoteField(5)) + "\r\n";
    expected += margin + right(text(CardField::Zip), 27) + " | " + text(NoteField(6)) + "\r\n";
    auto phone = [&](int k) {
      // 16 columns of number, the parenthesis and 10 of label make 27; the closing parenthesis is
      // added by the caller, with the gap only after the left phone.
      return pad(text(PhoneNumberField(k)), 16) + "(" + pad(text(PhoneLabelField(k)), 10);
    };
    // Phones run down the columns: 0 and 2 share the first row, 1 and 3 the second.
    for (int first : {0, 1}) {
      expected += margin + phone(first) + ")   " + phone(first + 2) + ")\r\n";
    }
    expected += "\r\n";
    // Without this the entries of the shorter lengths would still stand in front of the one
    // compared.
    printed.clear();
    PrintBookEntry(run, card);
    EXPECT_PRINTED(expected, Printed());
  }
}

// A printer code of every length its header field holds, from none to
// full, goes out as exactly its own bytes.
TEST_F(PageTest, PrinterCodesOfEveryLengthGoOutWhole) {
  const CardRecord card = MakeCard("Lee", "Al");
  for (std::size_t length = 0; length <= 24; ++length) {
    SCOPED_TRACE(length);
    std::string on;
    for (std::size_t i = 0; i < length; ++i) on.push_back(static_cast<char>('A' + i));
    // The two codes have opposite lengths, so one is empty while the other is full, and a length
    // mistaken for the other's shows. '~' does not occur in the first code, which runs from 'A' to
    // at most 'X'.
    const std::string off(24 - length, '~');
    run.Codes[static_cast<std::size_t>(BoldOn)] = on;
    run.Codes[static_cast<std::size_t>(BoldOff)] = off;
    printed.clear();
    PrintBookEntry(run, card);
    // The first line has both codes twice. LEE and 24 blanks fill the 27 name columns; the empty
    // first note fills 20.
    EXPECT_EQ(Printed().substr(0, Printed().find("\r\n")),
              "       " + on + "LEE" + std::string(24, ' ') + off + " | " + on + "Notes: " + off +
                  std::string(20, ' '))
        << Readable(Printed());
  }
}

// Upper-casing gives a letter its capital where the code page has one and
// leaves the others (â, ß) as they are.
TEST_F(PageTest, UpperCasedNamesAndInitialsKeepTheirAccents) {
  struct Case {
    const char* Last;
    const char* Upper;
  };
  // The bytes are code page 437, for example 0x81 for ü and 0x9A for Ü. Some literals are split
  // because a hex escape takes in all hex digits that follow: "\x87a" would be read as one escape.
  const Case cases[] = {
      {"M\x81ller", "M\x9ALLER"},
      {"\x86str\x94m", "\x8FSTR\x99M"},
      {"\x87"
       "a\xA4o",
       "\x80"
       "A\xA5O"},
      {"\x82mile", "\x90MILE"},
      {"\x91"
       "ble",
       "\x92"
       "BLE"},
      {"\x83ge Stra\xE1"
       "e",
       "\x83GE STRA\xE1"
       "E"},
  };
  const std::string bold_on(run.Codes[static_cast<std::size_t>(BoldOn)].View());
  const std::string bold_off(run.Codes[static_cast<std::size_t>(BoldOff)].View());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Upper);
    const CardRecord card = MakeCard(c.Last, "Al");
    printed.clear();
    PrintBookEntry(run, card);
    const std::string upper(c.Upper);
    // Margin 7, then the name in 27 columns between the codes. Every accented letter is one byte,
    // so size() is also its width.
    EXPECT_EQ(Printed().substr(0, 7 + bold_on.size() + 27 + bold_off.size()),
              "       " + bold_on + upper + std::string(27 - upper.size(), ' ') + bold_off)
        << Readable(Printed());
    printed.clear();
    PrintCardEntry(run, card);
    // The card layout does not pad the name: bold ends right after it and the first name follows.
    EXPECT_EQ(Printed().substr(0, Printed().find("\r\n")),
              "       " + bold_on + upper + bold_off + ", Al");
    // The page's initial letter.
    printed.clear();
    PageSlots slots;
    slots[0] = card;
    // The letter is passed as it stands in the card, in lower case for some names, so the capital
    // has to come from the printing.
    PrintPage(run, slots, c.Last[0], 1);
    const std::string expanded(run.Codes[static_cast<std::size_t>(ExpandedOn)].View());
    EXPECT_NE(Printed().find(std::string(64, ' ') + bold_on + expanded + upper[0]),
              std::string::npos)
        << Readable(Printed());
  }
}

TEST(PadRightTest, FillsToTheWidthAndKeepsLongerTexts) {
  EXPECT_EQ(PadRight("ab", 5), "ab   ");
  EXPECT_EQ(PadRight("abcdef", 3), "abcdef");
  EXPECT_EQ(PadRight("", 2), "  ");
}

TEST(TodayTextTest, IsMonthDayAndFourDigitYearWithoutLeadingZeros) {
  std::string line = TodayLine();
  EXPECT_EQ(TodayText(), line.substr(line.find_first_not_of(' ')));
  // "/0" would be a zero in front of the day; the check of the first character does the same for
  // the month.
  EXPECT_EQ(TodayText().find("/0"), std::string::npos);
  EXPECT_NE(TodayText()[0], '0');
}

// QDEX_PRINT_TEXT=utf-8: the same pages as the goldens, as plain text.
enum class PlainPrint { BookGroup, CardPage, LabelPage };

struct PlainPageCase {
  const char* Name;
  const char* Golden;
  PlainPrint What;  // printed as the golden's test prints it
};

class PlainPageTest : public PageTest, public ::testing::WithParamInterface<PlainPageCase> {};

TEST_P(PlainPageTest, IsTheGoldenWithoutPrinterCodes) {
  // Set before anything is printed, as it governs how the bytes go out.
  run.PlainText = true;
  switch (GetParam().What) {
    case PlainPrint::BookGroup:
      PrintLetterGroup(run, 'S');
      break;
    case PlainPrint::CardPage:
      // These options must match those of the test that compares the same golden file as bytes, or
      // the pages would differ in more than their codes.
      Options().PrintFormat = 2;
      Options().DividingLines = 0;
      Options().InitialLetterAtTop = 0;
      Options().PagesPerForm = 1;
      PrintPage(run, CardsInKeyOrder(), 'S', 3);
      break;
    case PlainPrint::LabelPage:
      Options().PrintFormat = 3;
      Options().BlankLinesBetweenPages = 2;
      PrintPage(run, CardsInKeyOrder(), 'S', 3);
      break;
  }
  const std::string text = Printed();
  EXPECT_PRINTED(GoldenText(GetParam().Golden), text);
  EXPECT_EQ(text.find_first_of("\x1B\x0E\x0F"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, PlainPageTest,
    ::testing::Values(PlainPageCase{"Book", "book_group_s.txt", PlainPrint::BookGroup},
                      PlainPageCase{"CardWithFormFeed", "card_page.txt", PlainPrint::CardPage},
                      PlainPageCase{"Label", "label_page.txt", PlainPrint::LabelPage}),
    [](const auto& case_info) { return std::string(case_info.param.Name); });

// A card's glyphs reach the text as their characters (frames, letters,
// symbols); its control bytes, which would drive a printer, do not.
TEST_F(PageTest, PlainTextKeepsGlyphsAndDropsControlBytes) {
  run.PlainText = true;
  // The name is printed in capitals, so é (0x82) must arrive as É, which is C3 89 in UTF-8.
  CardRecord card = MakeCard("Caf\x82");
  card.Notes[1] = "\xC9\xCD\xBB \xB3\xDB\xB1 \x9C\xE1\xF8\xFF.";
  // Only the control byte itself goes: after ESC is dropped, "[2J" stays as harmless text, and the
  // tab vanishes without a blank in its place.
  card.Notes[2] = "bell\x07 esc\x1B[2J tab\x09 del\x7F end";
  PrintBookEntry(run, card);
  const std::string text = Printed();
  EXPECT_NE(text.find("CAF\xC3\x89"), std::string::npos) << text;
  EXPECT_NE(text.find("\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97 \xE2\x94\x82\xE2\x96\x88\xE2\x96\x92 "
                      "\xC2\xA3\xC3\x9F\xC2\xB0\xC2\xA0.\r\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("bell esc[2J tab del end\r\n"), std::string::npos) << text;
  for (const char c : text) {
    // Where char is signed, the bytes of a UTF-8 character are negative and would pass for control
    // bytes; the cast prevents that.
    const auto byte = static_cast<unsigned char>(c);
    EXPECT_FALSE(byte < 0x20 && byte != '\r' && byte != '\n') << "control byte " << int{byte};
  }
}

TEST(PlainPrintText, OnlyLineEndsAndFormFeedsOfTheControlsStay) {
  std::string every;
  // Built byte by byte because the first one is NUL, which would end a string made from a plain
  // literal.
  for (int b = 0; b < 0x20; ++b) every.push_back(static_cast<char>(b));
  every += "A\x7F";
  // Line feed, form feed and carriage return keep their order; the tab and DEL (0x7F) are dropped
  // with the rest.
  EXPECT_EQ(PlainPrintText(every), "\n\f\rA");
  EXPECT_EQ(PlainPrintText(""), "");
}

}  // namespace
}  // namespace qdex::test
