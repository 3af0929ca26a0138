// Print format controls: the print options dialogue on the installer's
// header image, the header written at its end, nothing written on Esc.

#include <string>

#include "console/console_output.h"
#include "console/keyboard.h"
#include "tests/install/install_fixture.h"

namespace qdex::test {
namespace {

class PrintFormatTest : public InstallTest {
 protected:
  void SetUp() override {
    SeedPair();
    Bytes b = DataBytes();
    PutText(b, off::PrintDevice, "LPT2");
    b.at(off::PrintDevice + 5) = 0x77;  // behind the name
    WriteBytes(kDataFileName, b);
    OpenInstaller();
  }
};

TEST_F(PrintFormatTest, StoresEveryStepAndWritesTheHeader) {
  const Bytes before = DataBytes();
  // Device: PRN, Space twice: LPT2... once: LPT1. Format: CARD. Treatment
  // kept. Cards 5, pages kept, blank lines 3, dividing lines no, letter yes.
  device.Key(' ').Key(kKeyEnter);
  device.Key(' ').Key(kKeyEnter);
  device.Key(kKeyEnter);
  device.Key(kKeyDel).Key(kKeyDel).Type("5").Key(kKeyEnter);
  device.Key(kKeyEnter);
  device.Key(kKeyDel).Key(kKeyDel).Type("3").Key(kKeyEnter);
  device.Type("n").Type("Y");
  Bytes at_message;
  device.OnKeyRead = [&] {
    if (Shown(10, 19, 32) == "Changes recorded -- press ENTER:") at_message = DataBytes();
  };
  device.Key(kKeyEsc);  // any key ends it
  RunDialogue(EditPrintFormat);

  Bytes expected = before;
  PutText(expected, off::PrintDevice, "LPT1");
  PutI16(expected, off::PrintOptions + 0, 2);   // format CARD
  PutI16(expected, off::PrintOptions + 2, 5);   // cards per page
  PutI16(expected, off::PrintOptions + 4, 0);   // dividing lines
  PutI16(expected, off::PrintOptions + 6, 1);   // empty card treatment
  PutI16(expected, off::PrintOptions + 8, 2);   // pages per form
  PutI16(expected, off::PrintOptions + 10, 3);  // blank lines
  PutI16(expected, off::PrintOptions + 12, 1);  // initial letter
  EXPECT_EQ(DataBytes(), expected);
  EXPECT_EQ(DataBytes().at(off::PrintDevice + 5), 0x77) << "the byte behind the name stays";
  EXPECT_EQ(at_message, expected) << "written before the message";
  EXPECT_TRUE(ScreenBlank());
}

TEST_F(PrintFormatTest, ShowsTheFormInTheFixedAttributes) {
  RunUntilKeyWait([&] { EditPrintFormat(inst); });
  const std::string title = "C H A N G E   P R I N T   O P T I O N S";
  EXPECT_EQ(Shown(40 - static_cast<int>(title.size()) / 2, 1, static_cast<int>(title.size())),
            title);
  EXPECT_EQ(ScreenAttr(con, 1, 1), 0x70);
  EXPECT_EQ(Shown(1, 3, 18), "Print device: PRN ");
  EXPECT_EQ(ScreenAttr(con, 1, 3), 7);
  EXPECT_EQ(ScreenAttr(con, 15, 3), 0x70) << "the device being chosen";
  EXPECT_EQ(Shown(15, 4, 4), "BOOK");
  EXPECT_EQ(ScreenAttr(con, 15, 4), 15);
}

TEST_F(PrintFormatTest, EscapeWritesNothingButKeepsTheAcceptedSteps) {
  AgeFile(kDataFileName);
  const FileStamp before = StampOf(kDataFileName);
  const Bytes bytes_before = DataBytes();
  device.Key(kKeyEnter).Key(' ').Key(' ').Key(kKeyEnter).Key(kKeyEnter).Key(kKeyEsc);
  RunDialogue(EditPrintFormat);
  EXPECT_TRUE(StampOf(kDataFileName) == before) << "Esc in a number step wrote the file";
  EXPECT_TRUE(ScreenBlank());

  // The next dialogue that writes the header takes them along.
  device.Key(kKeyEnter).Key(' ');
  RunDialogue(MiscParametersDialog);
  Bytes expected = bytes_before;
  PutText(expected, off::PrintDevice, "PRN");
  PutI16(expected, off::PrintOptions + 0, 3);  // LABEL
  EXPECT_EQ(DataBytes(), expected);
}

}  // namespace
}  // namespace qdex::test
