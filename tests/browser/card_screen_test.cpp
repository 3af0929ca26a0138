// The card screen: frame, panel, empty-file banner, fields and their
// blanking, and the name rule.

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "browser/browser.h"
#include "console/console_output.h"
#include "tests/browser/browser_fixture.h"
#include "tests/support/cards.h"
#include "views/card_view.h"

namespace qdex::test {
namespace {

using CardScreenTest = BrowserTest;

// Compares the drawn card screen, cell by cell and in colour, with tables of expected rows and
// field places. Tests open the store, draw, and read the result back with Shown, which takes a
// column, a row and a width counted from 1, and with ScreenAttr. The frame table serves both the
// fresh screen and the screen after its fields are blanked, and the field table serves both
// showing and blanking. Some tests go further and run a card through the form or compare the data
// file byte by byte, and the last one checks the name rule without any screen.
struct ScreenLine {
  int Row;
  std::string Text;
};

// These two must stay above kFrameRows: globals of one source file are initialised in order of
// definition, and the rows are built from them.
const std::string kDouble(38, '\xCD');
const std::string kSingle(38, '\xC4');

// Each text is 41 columns: the border in column 1, 38 columns inside, the border in column 40 and
// a blank in column 41. Since the rows start at 1, kFrameRows[1] is row 2. Rows 17 to 20 are not
// listed.
const std::vector<ScreenLine> kFrameRows = {
    {1, "\xC9" + kDouble + "\xBB "},
    {2, "\xBA L Name:                              \xBA "},
    {3, "\xBA F Name:                              \xBA "},
    {4, "\xBA    c/o                               \xBA "},
    {5, "\xBA Addr 1:                              \xBA "},
    {6, "\xBA Addr 2:                              \xBA "},
    {7, "\xBA   City:                     ST:      \xBA "},
    {8, "\xBA    ZIP:                              \xBA "},
    {9, "\xC7" + kSingle + "\xB6 "},
    {10, "\xBA  Phone:                 (          ) \xBA "},
    {11, "\xBA                         (          ) \xBA "},
    {12, "\xBA                         (          ) \xBA "},
    {13, "\xBA                         (          ) \xBA "},
    {14, "\xC7" + kSingle + "\xB6 "},
    {15, "\xBA  Notes:                              \xBA "},
    {16, "\xBA                                      \xBA "},
    {21, "\xBA                                      \xBA "},
    {22, "\xC8" + kDouble + "\xBC "},
};

// The panel is 29 columns wide, 50 to 78. Rows 2 to 4 are left out because their text and colour
// are checked separately. In row 18 the literal is split after \x18, since a hex escape takes in
// as many hex digits as follow and would swallow "F10".
const std::vector<ScreenLine> kPanelRows = {
    {1, std::string(29, '\xDB')},
    {5, "\xDB" + std::string(27, '\xDF') + "\xDB"},
    {6, "\xDB COMMANDS:                 \xDB"},
    {7, "\xDB                           \xDB"},
    {8, "\xDB F1 -- HELP    F2 -- EDIT  \xDB"},
    {9, "\xDB F3 -- ADD     F4 -- DEL   \xDB"},
    {10, "\xDB F5 -- DOS     F6 -- FIND  \xDB"},
    {11, "\xDB F7 -- PACK    F8 -- CALL  \xDB"},
    {12, "\xDB F9 -- PRINT  F10 -- EXIT  \xDB"},
    {13, "\xDB                           \xDB"},
    {14, "\xDB   TAB   -- SPEED SEARCH   \xDB"},
    {15, "\xDB   \x18\x19    -- Browse Fwd/Bck \xDB"},
    {16, "\xDB   HOME  -- Top of File    \xDB"},
    {17, "\xDB   END   -- Scan File      \xDB"},
    {18,
     "\xDB   \x18"
     "F10  -- Quick Exit     \xDB"},
    {19, "\xDB" + std::string(27, '\xDC') + "\xDB"},
};

TEST_F(CardScreenTest, FrameStandsInColumnsOneToFortyOneInFrameColour) {
  OpenQdex();
  DrawScreen();
  for (const ScreenLine& line : kFrameRows) {
    // Guards the table itself: a row typed with the wrong width stops the test here instead of
    // showing up as a screen error.
    ASSERT_EQ(line.Text.size(), 41u) << "row " << line.Row;
    EXPECT_EQ(Shown(1, line.Row, 41), line.Text) << "row " << line.Row;
    EXPECT_EQ(ScreenAttr(con, 1, line.Row), AttrFrame);
    EXPECT_EQ(ScreenAttr(con, 40, line.Row), AttrFrame);
  }
  for (int row = 23; row <= 25; ++row) EXPECT_EQ(ScreenRow(con, row), Blanks(80)) << row;
}

TEST_F(CardScreenTest, PanelStandsAtColumnFifty) {
  OpenQdex();
  DrawScreen();
  for (const ScreenLine& line : kPanelRows) {
    ASSERT_EQ(line.Text.size(), 29u) << "row " << line.Row;
    EXPECT_EQ(Shown(50, line.Row, 29), line.Text) << "row " << line.Row;
    EXPECT_EQ(ScreenAttr(con, 50, line.Row), AttrFrame) << "row " << line.Row;
    // Columns 79 and 80, right of the panel, stay blank.
    EXPECT_EQ(Shown(79, line.Row, 2), Blanks(2)) << "row " << line.Row;
  }
  EXPECT_EQ(Shown(50, 2, 29), "      >>> QUENDIREX <<<      ");
  EXPECT_EQ(Shown(50, 3, 29), Blanks(29));
  // The first, an inner and the last column of the panel, so the title bar must have its colour
  // over the whole width.
  for (int column : {50, 60, 78}) {
    EXPECT_EQ(ScreenAttr(con, column, 2), AttrInput);
    EXPECT_EQ(ScreenAttr(con, column, 3), AttrInput);
  }
  EXPECT_EQ(Shown(50, 4, 29), Blanks(29));
}

TEST_F(CardScreenTest, EmptyFileBannerOnlyWithoutCards) {
  OpenQdex();
  DrawScreen();
  EXPECT_EQ(Shown(50, 22, 30), "  >>> DATA FILE IS EMPTY <<<  ");
  EXPECT_EQ(ScreenAttr(con, 50, 22), AttrInput);
  EXPECT_EQ(ScreenAttr(con, 79, 22), AttrInput);
  // The bare frame: the blank card writes nothing into it.
  EXPECT_EQ(Shown(1, 2, 41), kFrameRows[1].Text);
}

TEST_F(CardScreenTest, NoBannerOnceTheFileHoldsACard) {
  SeedCards({{"Smith", "Anna"}});
  OpenQdex();
  DrawScreen();
  EXPECT_EQ(Shown(50, 22, 30), Blanks(30));
  // The banner's cells must have the plain text colour too, as blanks in the banner's colour would
  // still show as a bar.
  EXPECT_EQ(ScreenAttr(con, 50, 22), AttrText);
}

CardRecord FullCard() {
  CardRecord card = BlankCardRecord();
  for (int i = 0; i < kTextFieldCount; ++i) {
    // The reference points into the card, so Assign writes straight to the field. Filling it to
    // its capacity with a letter of its own shows whose text is seen where fields meet: index 0
    // gives "A" repeated, index 22 gives "W".
    TextRef field = CardText(card, StoredField(i));
    std::string text(field.Capacity, static_cast<char>('A' + i));
    field.Assign(text);
  }
  return card;
}

// BlankWidth is the number of columns ClearCardFields wipes, which can differ from the length of
// the text: the first note line is wiped over 28 columns but holds 34 characters.
struct FieldPlace {
  CardField Field;
  int Column;
  int Row;
  int BlankWidth;
};

// The widths stop short of the frame's own characters. A number covers columns 11 to 25 and leaves
// the "(" in 27 alone; its label covers 28 to 37, just before the ")" in 38. All the note lines
// end in column 37.
const std::vector<FieldPlace> kFieldPlaces = {
    {CardField::LastName, 11, 2, 27}, {CardField::FirstName, 11, 3, 27},
    {CardField::CareOf, 11, 4, 27},   {CardField::Address1, 11, 5, 27},
    {CardField::Address2, 11, 6, 27}, {CardField::City, 11, 7, 18},
    {CardField::State, 35, 7, 2},     {CardField::Zip, 11, 8, 10},
    {CardField::Number1, 11, 10, 15}, {CardField::Label1, 28, 10, 10},
    {CardField::Number2, 11, 11, 15}, {CardField::Label2, 28, 11, 10},
    {CardField::Number3, 11, 12, 15}, {CardField::Label3, 28, 12, 10},
    {CardField::Number4, 11, 13, 15}, {CardField::Label4, 28, 13, 10},
    {CardField::Note1, 11, 15, 28},   {CardField::Note2, 4, 16, 34},
    {CardField::Note3, 4, 17, 34},    {CardField::Note4, 4, 18, 34},
    {CardField::Note5, 4, 19, 34},    {CardField::Note6, 4, 20, 34},
    {CardField::Note7, 4, 21, 34},
};

TEST_F(CardScreenTest, FieldsStartAtTheirPlacesInDataColour) {
  OpenQdex();
  // One field at a time, so that a long field cannot hide a misplaced one.
  for (const FieldPlace& place : kFieldPlaces) {
    // Redrawing the frame each time removes the text of the field before.
    DrawCardScreen(browser);
    CardRecord one = BlankCardRecord();
    // Two characters are the most that fit in the state, the narrowest field.
    CardText(one, place.Field).Assign("Q7");
    ShowCardFields(browser.Con, one);
    EXPECT_EQ(Shown(place.Column, place.Row, 2), "Q7") << "field " << static_cast<int>(place.Field);
    EXPECT_EQ(ScreenAttr(con, place.Column, place.Row), AttrData)
        << "field " << static_cast<int>(place.Field);
    // Nothing is padded: the frame goes on right after the text.
    EXPECT_EQ(ScreenAttr(con, place.Column + 2, place.Row), AttrFrame)
        << "field " << static_cast<int>(place.Field);
  }
}

TEST_F(CardScreenTest, EmptyLabelShowsBlanksBetweenTheParentheses) {
  SeedCards({{"Smith", ""}});
  OpenQdex();
  DrawScreen();
  EXPECT_EQ(Shown(27, 10, 12), "(          )");
  EXPECT_EQ(Shown(11, 2, 6), "Smith ");
}

TEST_F(CardScreenTest, ClearCardFieldsBlanksExactlyTheBlankWidths) {
  OpenQdex();
  // With "x" in all 80 columns of all 25 rows, a cell wiped by mistake can be told from one left
  // alone.
  for (int row = 1; row <= 25; ++row) WriteAt(con, 1, row, AttrText, std::string(80, 'x'));
  ClearCardFields(browser.Con);
  for (const FieldPlace& place : kFieldPlaces) {
    EXPECT_EQ(Shown(place.Column, place.Row, place.BlankWidth), Blanks(place.BlankWidth))
        << "field " << static_cast<int>(place.Field);
    EXPECT_EQ(ScreenAttr(con, place.Column, place.Row), AttrData)
        << "field " << static_cast<int>(place.Field);
    // The cells just before and just after the field must still hold "x", which pins both ends of
    // the wiped stretch.
    EXPECT_EQ(Shown(place.Column - 1, place.Row, 1), "x")
        << "field " << static_cast<int>(place.Field);
    EXPECT_EQ(Shown(place.Column + place.BlankWidth, place.Row, 1), "x")
        << "field " << static_cast<int>(place.Field);
  }
  EXPECT_EQ(ScreenRow(con, 1), std::string(80, 'x'));
  EXPECT_EQ(ScreenRow(con, 9), std::string(80, 'x'));
  EXPECT_EQ(ScreenRow(con, 22), std::string(80, 'x'));
}

TEST_F(CardScreenTest, FullCardShowsEveryFieldWhole) {
  OpenQdex();
  DrawCardScreen(browser);
  CardRecord card = FullCard();
  ShowCardFields(browser.Con, card);
  EXPECT_EQ(Shown(11, 2, 27), std::string(27, 'A'));
  EXPECT_EQ(Shown(35, 7, 2), "GG");
  // The label comes out whole although the number beside it is filled to its capacity, because the
  // number is cut before it reaches the label.
  EXPECT_EQ(Shown(28, 13, 10), std::string(10, 'P'));
  EXPECT_EQ(Shown(4, 21, 34), std::string(34, 'W'));
  // Each at its own length, even where it runs over the frame.
  EXPECT_EQ(Shown(11, 15, 34), std::string(34, 'Q'));
}

// The pair of a PC file holding one card written by hand: a default header,
// the record at 1024 and its index entry, both byte by byte.
void WriteHandPackedPair(const std::string& record) {
  {
    // The store is closed at the end of this block, so its header is on disk before the record is
    // appended behind it.
    Store seed(HostFileSystem());
    CreateStore(seed, kDataFileName, kIndexFileName);
    CloseStore(seed);
  }
  // The temporary stream closes at the end of the statement, which flushes the record before
  // anything opens the file.
  std::ofstream(kDataFileName, std::ios::binary | std::ios::app) << record;
  std::string entry;
  entry += '\x13';  // key length 19
  // The last name is padded to 15 columns and the first name follows: 15 + 4 = 19, the key length
  // given above.
  entry += "SMITH          ANNA";
  entry += '\0';                                // the key's unused 20th byte
  // The explicit length is needed because the bytes contain zeros, at which a plain literal would
  // end. Low byte first, 00 04 00 00 is 0x400 = 1024.
  entry += std::string("\x00\x04\x00\x00", 4);  // Pos 1024
  entry += std::string("\x64\x00", 2);          // Len 100
  entry += std::string(12, '\0');               // links
  // 1 + 20 + 4 + 2 + 12 = 39 bytes. A failed ASSERT leaves only this helper, not the test that
  // called it.
  ASSERT_EQ(entry.size(), 39u);
  // Truncating replaces whatever index CreateStore wrote, so the entry above is the whole index.
  std::ofstream(kIndexFileName, std::ios::binary | std::ios::trunc) << entry;
}

TEST_F(CardScreenTest, HandPackedTelephonesShowEachNumberBesideItsLabel) {
  WriteHandPackedPair(kFourPhoneRecord);
  OpenQdex();
  DrawScreen();
  // Telephone k stands on row 9 + k, so the four take rows 10 to 13, while the arrays count from
  // 0.
  for (int k = 1; k <= kPhoneCount; ++k) {
    SCOPED_TRACE("telephone " + std::to_string(k));
    const std::string number = kFourPhoneNumbers[k - 1];
    const std::string label = kFourPhoneLabels[k - 1];
    EXPECT_EQ(Shown(11, 9 + k, 15), PaddedTo(number, 15));
    EXPECT_EQ(Shown(27, 9 + k, 1), "(");
    EXPECT_EQ(Shown(28, 9 + k, 10), PaddedTo(label, 10));
    EXPECT_EQ(Shown(38, 9 + k, 1), ")");
  }
}

TEST_F(CardScreenTest, HandPackedCardEditedEncodesBackExactly) {
  WriteHandPackedPair(kFourPhoneRecord);
  OpenQdex();
  DrawScreen();
  // Fourteen TABs lead to the third label in the form; overwrite "fax".
  for (int i = 0; i < 14; ++i) device.Key(kKeyTab);
  device.Type("FAX").Key(kKeyF10);
  EditCurrentCard(browser);
  // Closing comes before reading the file back, so that the bytes compared below are the finished
  // ones.
  CloseStore(store);

  EXPECT_EQ(Shown(28, 12, 3), "FAX");
  std::ifstream in(kDataFileName, std::ios::binary);
  // The extra parentheses around the first argument keep this from being parsed as a function
  // declaration.
  const std::string dat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_EQ(dat.size(), 1024u + 2 * kFourPhoneRecord.size());
  // The old version stays in place as a hole; the new one follows it.
  EXPECT_EQ(dat.substr(1024, 100), kFourPhoneRecord);
  std::string want = kFourPhoneRecord;
  // "FAX" is as long as "fax", so the new record keeps its length and the offsets below still
  // hold.
  want.replace(want.find("fax"), 3, "FAX");
  const std::uint16_t today = TodayPacked().Value;
  // Saving stamps the card with today's date, stored in bytes 96 and 97 with the low byte first.
  // The expected record needs the same change.
  want[96] = static_cast<char>(today & 0xFF);
  want[97] = static_cast<char>(today >> 8);
  EXPECT_EQ(dat.substr(1124, 100), want);
}

class LongNumberTest : public BrowserTest, public ::testing::WithParamInterface<const char*> {};

// A stored number may hold 21 characters, the form's field 14: the card
// shows the number cut at its field, so that the label's "(" and the label
// stay whole, on the screen and through the form, and the card keeps the
// number whole.
TEST_P(LongNumberTest, NumberIsShownCutAtItsField) {
  const std::string whole(GetParam());
  // The border and the caption fill columns 1 to 10. The number, cut to 14 and padded to 16, fills
  // 11 to 26, which puts "(" in column 27. For "+46 8 123 45 67" the row shows "+46 8 123 45 6"
  // and two blanks.
  const std::string row =
      "\xBA  Phone: " + PaddedTo(whole.substr(0, 14), 16) + "(home      ) \xBA ";
  CardRecord card = CardNamed("Smith", "Ann");
  card.Phones[0].Number = whole;
  card.Phones[0].Label = "home";
  test::SeedCards(".", {card});
  OpenQdex();
  DrawScreen();
  EXPECT_EQ(Shown(1, 10, 41), row);
  // Through the form: TAB into the number (the field editor shows an
  // entry text whole while it is edited), then out of it to the next one.
  for (int i = 0; i < 9; ++i) device.Key(kKeyTab);
  // Stops with the form waiting in the second number, so the first has been edited and left but
  // the form has not ended.
  RunUntilKeyWait([&] { EditCurrentCard(browser); });
  EXPECT_EQ(Shown(1, 10, 41), row) << "once the number is left";
  EXPECT_EQ(ScreenAttr(con, 11, 10), AttrData);
  // The "(" must still have the frame colour; a number drawn past its field would have recoloured
  // it.
  EXPECT_EQ(ScreenAttr(con, 27, 10), AttrFrame);
  EXPECT_EQ(ScreenAttr(con, 28, 10), AttrData);
  EXPECT_EQ(ScreenAttr(con, 11, 11), AttrInput) << "the second number is edited";
  // The form is opened a second time with F10 as its one key, which saves the card without
  // touching the number.
  device.Key(kKeyF10);
  EditCurrentCard(browser);
  EXPECT_EQ(Shown(1, 10, 41), row) << "after the form";
  EXPECT_EQ(browser.CurrentCard.Phones[0].Number.Str(), whole);
}

// Lengths of 14, 15 and 21: exactly the field, one character too long, and the most a number may
// hold.
INSTANTIATE_TEST_SUITE_P(Numbers, LongNumberTest,
                         ::testing::Values("+46 8 123 45 6", "+46 8 123 45 67",
                                           "+46 8 123 45 67 89 01"));

// Complements the test on a screen full of "x": here the wiped stretches must hold nothing but
// blanks of the frame, so no caption, parenthesis or border is lost.
TEST_F(CardScreenTest, BlankingTheFieldsLeavesTheFrameWhole) {
  OpenQdex();
  DrawCardScreen(browser);
  ClearCardFields(browser.Con);
  for (const ScreenLine& line : kFrameRows) {
    EXPECT_EQ(Shown(1, line.Row, 41), line.Text) << "row " << line.Row;
  }
}

TEST(ValidNameTest, LastNameMustStartWithAPrintableCharacter) {
  struct Case {
    const char* LastName;
    bool Valid;
  };
  // The bounds are tested closely: a blank and 0x1F fail, while "!", the character right after the
  // blank, passes. The case with 0x82 also catches a comparison on signed char, where that byte
  // would be negative and seem to lie below the blank.
  const Case cases[] = {
      {"", false},        {" Smith", false},  {"\x01Smith", false}, {"\x1F", false},
      {"Smith", true},    {"1st Bank", true}, {"-dash", true},      {"!", true},
      {"\x82mile", true},  // code page 437 letters above 127 count as printable
  };
  for (const Case& c : cases) {
    CardRecord card = CardNamed(c.LastName, "Anna");
    EXPECT_EQ(ValidName(card), c.Valid) << '"' << c.LastName << '"';
  }
  CardRecord only_first = CardNamed("", "Anna");
  EXPECT_FALSE(ValidName(only_first));
}

}  // namespace
}  // namespace qdex::test
