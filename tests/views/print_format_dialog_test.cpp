// The print options dialogue shared by QDXP and QDEXINST: its form, the
// eight steps, the range checks and both ways out.

#include "views/print_format_dialog.h"

#include <string>

#include "console/keyboard.h"
#include "console/screen.h"
#include "tests/console/console_fixture.h"

namespace qdex::test {
namespace {

std::string TextIn(const CellBuffer& cells, int column, int row, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    const std::size_t cell = static_cast<std::size_t>((row - 1) * 80 + column - 1 + i);
    text.push_back(static_cast<char>(cells.Bytes[2 * cell]));
  }
  return text;
}

std::uint8_t AttrIn(const CellBuffer& cells, int column, int row) {
  return cells.Bytes[2 * static_cast<std::size_t>((row - 1) * 80 + column - 1) + 1];
}

std::string Centred(const std::string& text) {
  // Centred as WriteAt with column -1 places it: column 40 - length / 2.
  return std::string(static_cast<std::size_t>(39 - text.size() / 2), ' ') + text;
}

class PrintFormatDialogTest : public ConsoleTest {
 protected:
  void SetUp() override {
    InitScreen(con);
    header.PrintDevice = "LPT2";
  }

  // Keys for all eight steps, each accepted as it stands.
  void AcceptEverything() {
    device.Key(kKeyEnter).Key(kKeyEnter).Key(kKeyEnter);
    device.Key(kKeyEnter).Key(kKeyEnter).Key(kKeyEnter);
    device.Key(kKeyEnter).Key(kKeyEnter);
  }

  bool Run(std::string_view line = kSessionOnlyClosing) {
    return EditPrintOptions(con, header, {line, [&] { ++stored; }});
  }

  DataFileHeader header;
  int stored = 0;
};

TEST_F(PrintFormatDialogTest, DrawsTheFormWithTheCurrentValues) {
  header.PrintOptions = PrintOptionSet{3, 12, 0, 2, 0, 7, 1};
  device.Key(kKeyEsc);
  Run();
  const CellBuffer& form = device.SeenAtKeys().at(0);
  EXPECT_EQ(TextIn(form, 1, 1, 80),
            Centred("C H A N G E   P R I N T   O P T I O N S") +
                std::string(80 - Centred("C H A N G E   P R I N T   O P T I O N S").size(), ' '));
  EXPECT_EQ(AttrIn(form, 1, 1), AttrInput);
  EXPECT_EQ(AttrIn(form, 80, 1), AttrInput);
  EXPECT_EQ(TextIn(form, 1, 3, 14), "Print device: ");
  // The device step begins on PRN, shown in the input colour.
  EXPECT_EQ(TextIn(form, 15, 3, 5), "PRN  ");
  EXPECT_EQ(AttrIn(form, 15, 3), AttrInput);
  EXPECT_EQ(TextIn(form, 1, 4, 19), "Print format: LABEL");
  EXPECT_EQ(TextIn(form, 1, 6, 27), "Empty card treatment: SPACE");
  EXPECT_EQ(TextIn(form, 1, 8, 35), "Number of cards per page [1-12]: 12");
  EXPECT_EQ(TextIn(form, 1, 10, 35), "Number of pages per form [0-99]:  0");
  EXPECT_EQ(TextIn(form, 1, 12, 45), "Number of blank lines between pages [0-99]: 7");
  EXPECT_EQ(TextIn(form, 1, 14, 32), "Print dividing lines? [Y/N]:   N");
  EXPECT_EQ(TextIn(form, 1, 16, 38), "Initial letter at page top? [Y/N]:   Y");
  EXPECT_EQ(AttrIn(form, 1, 16), AttrFrame);
  EXPECT_EQ(AttrIn(form, 38, 16), AttrData);
  EXPECT_EQ(TextIn(form, 1, 25, 80).find("Space bar to change, RETURN to accept & continue"), 15u);
}

TEST_F(PrintFormatDialogTest, EnterAtOnceSetsPrnWhateverWasSet) {
  AcceptEverything();
  device.Key('x');
  EXPECT_TRUE(Run());
  EXPECT_EQ(header.PrintDevice.View(), "PRN");
  EXPECT_EQ(stored, 1);
}

TEST_F(PrintFormatDialogTest, EscInTheFourthStepKeepsTheFirstThree) {
  device.Type("  ").Key(kKeyEnter);  // LPT2
  device.Type(" ").Key(kKeyEnter);   // CARD
  device.Type("  ").Key(kKeyEnter);  // NOTHING
  device.Key(kKeyEsc);
  EXPECT_FALSE(Run());
  EXPECT_EQ(header.PrintDevice.View(), "LPT2");
  EXPECT_EQ(header.PrintOptions.PrintFormat, 2);
  EXPECT_EQ(header.PrintOptions.EmptyCardTreatment, 3);
  EXPECT_EQ(header.PrintOptions.CardsPerPage, 3);
  EXPECT_EQ(stored, 0);
  EXPECT_EQ(ScreenRow(con, 1), std::string(80, ' '));
}

TEST_F(PrintFormatDialogTest, SpaceGoesRoundTheNames) {
  device.Type("        ").Key(kKeyEnter);  // eight devices: back to PRN
  device.Type("   ").Key(kKeyEnter);       // three formats from BOOK: BOOK
  device.Type("x").Key(kKeyEsc);           // a refused key beeps
  Run();
  EXPECT_EQ(header.PrintDevice.View(), "PRN");
  EXPECT_EQ(header.PrintOptions.PrintFormat, 1);
  EXPECT_EQ(Beeps(), 1);
}

TEST_F(PrintFormatDialogTest, CardsPerPageOutOfRangeIsRefused) {
  device.Key(kKeyEnter).Key(kKeyEnter).Key(kKeyEnter);
  device.Key(kKeyDel).Type("0").Key(kKeyEnter);  // 0
  device.Type("13").Key(kKeyEnter);              // 13
  device.Type("x").Key(kKeyEnter);               // "x3": no number, 0
  device.Type("12").Key(kKeyEnter);
  device.Key(kKeyEsc);  // in the pages step
  Run();
  EXPECT_EQ(header.PrintOptions.CardsPerPage, 12);
  // The screen at the second try: the error on row 25.
  const CellBuffer& second = device.SeenAtKeys().at(6);
  const std::string error = Centred("ERROR: Enter a number from 1 to 12, RETURN, or ESC");
  EXPECT_EQ(TextIn(second, 1, 25, 80).substr(0, error.size()), error);
  const CellBuffer& pages = device.SeenAtKeys().back();
  EXPECT_EQ(TextIn(pages, 34, 8, 2), "12");
  EXPECT_EQ(AttrIn(pages, 34, 8), AttrData);
  const std::string hint = Centred("Enter a number from 0 to 99, RETURN, or ESC");
  EXPECT_EQ(TextIn(pages, 1, 25, 80).substr(0, hint.size()), hint);
  // The bell three times (typing the last cell of the field beeps as well).
  EXPECT_EQ(static_cast<int>(device.Tones().size()) - Beeps(), 3);
}

TEST_F(PrintFormatDialogTest, PagesPerFormThatIsNoNumberIsZero) {
  device.Key(kKeyEnter).Key(kKeyEnter).Key(kKeyEnter).Key(kKeyEnter);
  device.Type("ab").Key(kKeyEnter).Key(kKeyEsc);
  Run();
  EXPECT_EQ(header.PrintOptions.PagesPerForm, 0);
}

TEST_F(PrintFormatDialogTest, YesNoSteps) {
  header.PrintOptions.DividingLines = 1;
  header.PrintOptions.InitialLetterAtTop = 1;
  for (int i = 0; i < 6; ++i) device.Key(kKeyEnter);
  device.Key(kKeyEnter);       // dividing lines: kept, shown Y
  device.Type("q").Type("n");  // q beeps; n stores 0, shown n
  device.Key('x');             // the closing key
  EXPECT_TRUE(Run(kRecordedClosing));
  EXPECT_EQ(header.PrintOptions.DividingLines, 1);
  EXPECT_EQ(header.PrintOptions.InitialLetterAtTop, 0);
  const CellBuffer& closing = device.SeenAtKeys().back();
  EXPECT_EQ(TextIn(closing, 32, 14, 1), "Y");
  EXPECT_EQ(TextIn(closing, 38, 16, 1), "n");
  EXPECT_EQ(TextIn(closing, 10, 19, 32), "Changes recorded -- press ENTER:");
  EXPECT_EQ(TextIn(closing, 1, 25, 80), std::string(80, ' '));
  EXPECT_EQ(Beeps(), 1);
  EXPECT_EQ(ScreenRow(con, 19), std::string(80, ' '));  // cleared after the key
}

TEST_F(PrintFormatDialogTest, AnExtendedKeyInAYesNoStepLeavesNothingBehind) {
  for (int i = 0; i < 6; ++i) device.Key(kKeyEnter);
  device.Key(kKeyLeft);  // ESC and its scan code, read as characters
  EXPECT_FALSE(Run());
  EXPECT_FALSE(KeyWaiting(con));
}

}  // namespace
}  // namespace qdex::test
