// The printer control codes: the editor's order and rows, the reading of
// typed numbers, the 24-byte limit and the header bytes on disk.

#include <string>
#include <vector>

#include "console/console_output.h"
#include "console/keyboard.h"
#include "tests/install/install_fixture.h"

namespace qdex::test {
namespace {

// Header entries in the editor's order of questions.
constexpr int kReset = 2, kInit = 1, kCondensed = 7, kEightLpi = 8;
// These count from 1, as off::PrinterCode expects: entry 3 lies 2 x 25 bytes after the start of
// the codes, at 0x22C.
constexpr int kBoldOn = 3, kBoldOff = 4, kExpandedOn = 5, kExpandedOff = 6;

// Each test queues answers, runs the printer code editor and then looks at the screen or at the
// file. The editor asks in another order than the header stores, so answers go by question while
// expected bytes go by the entry constants above.
class PrinterCodesTest : public InstallTest {
 protected:
  void SetUp() override {
    SeedPair();
    OpenInstaller();
  }
  // One answer per question, in the editor's order; the final key.
  void Answer(const std::vector<std::string>& answers) {
    // An empty answer sends Enter alone, which keeps the code. The editor asks eight questions, so
    // a shorter list would shift the final blank into an answer and leave the run waiting for
    // keys.
    for (const std::string& a : answers) device.Type(a).Key(kKeyEnter);
    device.Key(' ');
  }
};

TEST_F(PrinterCodesTest, AsksInItsOwnOrderThreeRowsEach) {
  std::vector<std::string> first_screen, second_screen;
  // The second set of questions is copied at the message, the last moment before the screen is
  // cleared.
  device.OnKeyRead = [&] {
    if (Line(24) == "Changes recorded.  Press any key...") {
      for (int row = 1; row <= 25; ++row) second_screen.push_back(Line(row));
    }
  };
  // Stop at the fourth answer to see the first screen whole.
  device.Key(kKeyEnter).Key(kKeyEnter).Key(kKeyEnter);
  RunUntilKeyWait([&] { EditPrinterCodes(inst); });
  const std::string title = " P R I N T E R   C O N T R O L   C O D E S ";
  // The title is 43 characters long, so it starts at column 40 - 21 = 19.
  const int length = static_cast<int>(title.size());
  EXPECT_EQ(Shown(40 - length / 2, 1, length), title);
  EXPECT_EQ(ScreenAttr(con, 1, 1), 0x70);
  EXPECT_EQ(ScreenAttr(con, 80, 1), 0x70);
  EXPECT_EQ(Line(3), "Enter the printer control codes as decimal ASCII numbers,");
  EXPECT_EQ(Line(4), "putting a blank space between each one.");
  EXPECT_EQ(Line(5), "");
  EXPECT_EQ(Line(6), "RESET        : 27 64");
  // Line drops trailing blanks; the check of row 16 reads a fixed width instead, to see the blank
  // before the input field.
  EXPECT_EQ(Line(7), "New code     :");
  EXPECT_EQ(Line(8), "");
  EXPECT_EQ(Line(9), "PRINTER INIT : 27 64");
  EXPECT_EQ(Line(12), "CONDENSED ON : 15");
  EXPECT_EQ(Line(15), "EIGHT LPI ON : 27 48");
  EXPECT_EQ(Shown(1, 16, 15), "New code     : ");
  EXPECT_EQ(WhereX(con), 16);
  EXPECT_EQ(WhereY(con), 16);

  // The run above ended at the fourth question, and the editor begins again with the first, so all
  // eight answers are needed.
  Answer({"", "", "", "", "", "", "", ""});
  RunDialogue(EditPrinterCodes);
  // Exactly 25 rows mean the message was met at one key read only; it also guards the indexing
  // below, where index 5 is row 6.
  ASSERT_EQ(second_screen.size(), 25u);
  EXPECT_EQ(second_screen[5], "BOLDFACE ON  : 27 71");
  EXPECT_EQ(second_screen[8], "BOLDFACE OFF : 27 72");
  EXPECT_EQ(second_screen[11], "EXPANDED ON  : 14");
  EXPECT_EQ(second_screen[14], "EXPANDED OFF :");
  EXPECT_EQ(second_screen[4], "") << "rows 5 on were blanked";
  EXPECT_EQ(second_screen[2], "Enter the printer control codes as decimal ASCII numbers,");
  EXPECT_TRUE(ScreenBlank());
}

TEST_F(PrinterCodesTest, EnterEverywhereKeepsTheCodesAndStillWrites) {
  const Bytes seeded = DataBytes();
  Bytes changed = seeded;
  PutI16(changed, off::SwapDisabled, 9);  // changed behind the installer's back
  WriteBytes(kDataFileName, changed);
  Answer({"", "", "", "", "", "", "", ""});
  bool message = false;
  device.OnKeyRead = [&] {
    // The flag keeps its value once set, so a later key read with another screen can't clear it.
    message = message || Line(24) == "Changes recorded.  Press any key...";
  };
  RunDialogue(EditPrinterCodes);
  EXPECT_EQ(DataBytes(), seeded);
  EXPECT_TRUE(message);
}

TEST_F(PrinterCodesTest, AnswersBecomeTheCodesAndNoOtherByteChanges) {
  const Bytes before = DataBytes();
  // reset, init, condensed, eight lpi, bold on, bold off, expanded on, off
  Answer({"27  69", "", "300", "abc 5 x -1", "27 71", " ", "$1B 14", "1 2 3"});
  Bytes at_message;
  device.OnKeyRead = [&] {
    if (Line(24) == "Changes recorded.  Press any key...") at_message = DataBytes();
  };
  RunDialogue(EditPrinterCodes);
  Bytes expected = before;
  PutText(expected, off::PrinterCode(kReset), "\x1B\x45");
  // Only the low eight bits of a number are kept: 300 - 256 = 44, or 0x2C.
  PutText(expected, off::PrinterCode(kCondensed), "\x2C");
  // From "abc 5 x -1" the words that are no numbers are skipped, and -1 becomes the byte 0xFF.
  PutText(expected, off::PrinterCode(kEightLpi), std::string("\x05\xFF"));
  PutText(expected, off::PrinterCode(kBoldOn), "\x1B\x47");
  // A single blank is an answer without numbers and empties the code, whereas Enter alone would
  // have kept it.
  PutText(expected, off::PrinterCode(kBoldOff), "");
  PutText(expected, off::PrinterCode(kExpandedOn), "\x1B\x0E");
  PutText(expected, off::PrinterCode(kExpandedOff), std::string("\x01\x02\x03"));
  EXPECT_EQ(DataBytes(), expected);
  EXPECT_EQ(at_message, expected) << "written before the message";
  EXPECT_EQ(TextAt(expected, off::PrinterCode(kInit)), "\x1B\x40") << "kept by Enter";
}

TEST_F(PrinterCodesTest, NumbersBeyondTheTwentyFourthAreDropped) {
  const Bytes before = DataBytes();
  // 30 numbers for the reset code, whose neighbour in the header is the
  // bold-on code; then 30 for expanded off, followed by condensed on.
  std::string thirty, first24, nines;
  // The first 24 numbers run 1 to 9 over and over; the six added after them are all larger, so one
  // that slipped in would be told apart.
  for (int i = 0; i < 24; ++i) {
    thirty += std::to_string(i % 9 + 1) + " ";
    first24.push_back(static_cast<char>(i % 9 + 1));
  }
  thirty += "77 66 55 44 33 22";
  std::string hundreds(24, '\x09');
  for (int i = 0; i < 30; ++i) nines += "9 ";
  Answer({thirty, "", "", "", "", "", "", nines});
  RunDialogue(EditPrinterCodes);
  const Bytes b = DataBytes();
  EXPECT_EQ(TextAt(b, off::PrinterCode(kReset)), first24);
  EXPECT_EQ(TextAt(b, off::PrinterCode(kExpandedOff)), hundreds);
  // An entry is a length byte and 24 characters, so a 25th stored number would fall on the length
  // byte of the next entry. Comparing the whole image catches that.
  Bytes expected = before;
  PutText(expected, off::PrinterCode(kReset), first24);
  PutText(expected, off::PrinterCode(kExpandedOff), hundreds);
  EXPECT_EQ(b, expected) << "the next codes stay as they were";
}

TEST_F(PrinterCodesTest, ALongCodeShowsItsFirstTwentyBytes) {
  std::string code;
  for (int i = 1; i <= 24; ++i) code.push_back(static_cast<char>(i));
  // Put into the settings directly, since only the display is tested; the script is empty, so the
  // editor stops at its first question with row 6 drawn.
  inst.Settings.PrinterCodes[PrinterReset].Assign(code);
  RunUntilKeyWait([&] { EditPrinterCodes(inst); });
  std::string shown = "RESET        : ";
  for (int i = 1; i <= 20; ++i) shown += std::to_string(i) + " ";
  // The last blank is cut from the expected text because Line strips trailing blanks.
  EXPECT_EQ(Line(6), shown.substr(0, shown.size() - 1));
}

struct ParseCase {
  const char* Name;
  const char* Line;
  std::vector<int> Bytes;
};

class ParseCodeBytesTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseCodeBytesTest, ReadsTheNumbers) {
  PrinterCodeText code;
  // The old text has to be gone afterwards, also for lines of blanks, which should give an empty
  // code.
  code.Assign("old");
  ParseCodeBytes(GetParam().Line, code);
  std::vector<int> got;
  // Without the cast a byte such as 0xFF could come out negative where char is signed, and would
  // not match 255.
  for (char c : code.View()) got.push_back(static_cast<std::uint8_t>(c));
  EXPECT_EQ(got, GetParam().Bytes);
}

// A word is cut to six characters before it is read, so "0000279" becomes "000027" and gives 27.
// "71x" is dropped whole, not read as 71, and 99999 is dropped because it does not fit sixteen
// bits, unlike 300, which fits and loses its high bits.
INSTANTIATE_TEST_SUITE_P(
    Lines, ParseCodeBytesTest,
    ::testing::Values(ParseCase{"Two", "27 64", {27, 64}},
                      ParseCase{"TwoBlanksReadAsOne", "27  64", {27, 64}},
                      ParseCase{"BlankAlone", " ", {}}, ParseCase{"BlanksAlone", "    ", {}},
                      ParseCase{"LowEightBits", "300", {44}}, ParseCase{"Negative", "-1", {255}},
                      ParseCase{"Hexadecimal", "$1B $40", {27, 64}},
                      ParseCase{"NotNumbersSkipped", "ESC 27 G 71x 71", {27, 71}},
                      ParseCase{"TokenCutToSixCharacters", "0000279", {27}},
                      ParseCase{"TooLargeForSixteenBits", "99999 7", {7}},
                      ParseCase{"LeadingBlank", " 12 ", {12}}),
    [](const auto& param_info) { return std::string(param_info.param.Name); });

}  // namespace
}  // namespace qdex::test
