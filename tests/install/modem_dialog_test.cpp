// The modem controls and the miscellaneous parameters: what each question
// stores, the redial number's reading, the single-key questions, the screen
// and the header bytes on disk.

#include <optional>
#include <string>
#include <vector>

#include "console/console_output.h"
#include "console/keyboard.h"
#include "tests/install/install_fixture.h"

namespace qdex::test {
namespace {

// Scripts the keys for the modem and miscellaneous dialogues, runs each one to its end or to an
// unanswered key wait, and compares header bytes, screen text, cursor and beeps with what the
// answers should give. SetUp seeds the file and loads its header into the installer, so a kept
// answer means a seeded value. AnswerFields queues the three text fields of the modem form; the
// tests add the port key, the BIOS key and the key that ends the message, in that order. Keys have
// to be queued before the dialogue runs, because a read past the script's end stops it.
class ModemDialogTest : public InstallTest {
 protected:
  void SetUp() override {
    // Seeding comes first: OpenInstaller copies the header from the file into the settings, so a
    // later seed would not reach the dialogue.
    SeedPair();
    OpenInstaller();
  }
  // Keys for the dial command, redial interval and initialisation string
  // fields as seeded ("ATDP", "  30", the default init string): each is
  // emptied and typed anew, or kept when nothing is given.
  void AnswerFields(const std::optional<std::string>& dial,
                    const std::optional<std::string>& redial,
                    const std::optional<std::string>& init) {
    // No value leaves the field to Enter alone, which keeps it; an empty string still sends the
    // deletions and so clears the field.
    if (dial) {
      DeleteChars(4);
      device.Type(*dial);
    }
    device.Key(kKeyEnter);
    if (redial) {
      // The number stands right-aligned in four cells, so "  30" takes four deletions, its two
      // blanks included.
      DeleteChars(4);
      device.Type(*redial);
    }
    device.Key(kKeyEnter);
    if (init) {
      // The default initialisation string is 25 characters long; another default would need
      // another count here, or old characters would be left behind the typed ones.
      DeleteChars(25);
      device.Type(*init);
    }
    device.Key(kKeyEnter);
  }
};

TEST_F(ModemDialogTest, StoresEveryAnswerAndNoOtherByte) {
  const Bytes before = DataBytes();
  AnswerFields("atdt9", "-5", "atz");
  // The port question stores the digit less one, so '4' becomes 3; 'y' becomes 1, and the blank
  // answers the wait at the message.
  device.Key('4').Key('y').Key(' ');
  Bytes at_message;
  // The hook runs before each key is handed over, so it sees the file while the message is still
  // waiting. Should the message not appear, at_message stays empty and the comparison below fails.
  device.OnKeyRead = [&] {
    if (Line(20) == "Changes recorded.  Press any key...") at_message = DataBytes();
  };
  RunDialogue(ModemControlsDialog);

  // Starting from the whole earlier image makes a stray write anywhere show. PutText leaves the
  // tail alone: after "ATZ" the other 22 characters of the old string are still expected in the
  // field.
  Bytes expected = before;
  PutText(expected, off::DialCommand, "ATDT9");
  PutI16(expected, off::RedialSeconds, -5);
  PutText(expected, off::ModemInit, "ATZ");
  PutI16(expected, off::ComPort, 3);
  PutI16(expected, off::UseBiosSerial, 1);
  EXPECT_EQ(DataBytes(), expected) << "cards, reserved bytes and the bytes behind each "
                                      "string's length stay as they were";
  EXPECT_EQ(at_message, expected) << "the header is on disk before the message";
  EXPECT_EQ(TextAt(expected, off::ModemInit), "ATZ");
  EXPECT_TRUE(ScreenBlank());
}

TEST_F(ModemDialogTest, ShowsTheFormWithTheStoredValues) {
  AnswerFields(std::nullopt, std::nullopt, std::nullopt);
  // Enter keeps the port and nothing is queued for the BIOS question, so the dialogue stops there
  // with the form still on the screen.
  device.Key(kKeyEnter);
  RunUntilKeyWait([&] { ModemControlsDialog(inst); });
  EXPECT_EQ(Shown(1, 1, 80),
            std::string(26, ' ') + "M O D E M   C O N T R O L S" + std::string(27, ' '));
  for (int column : {1, 40, 80}) EXPECT_EQ(ScreenAttr(con, column, 1), 112) << column;
  EXPECT_EQ(Line(3), "Enter the modem commands exactly as your modem expects");
  EXPECT_EQ(Line(4), "to see them.");
  EXPECT_EQ(Shown(1, 6, 22), "DIAL command: ATDP    ");
  EXPECT_EQ(Shown(30, 6, 31), "Redial interval (seconds):   30");
  EXPECT_EQ(Shown(1, 8, 23), "Initialization String: ");
  EXPECT_EQ(Shown(24, 8, 25), "ATX4 L3 S7=10 S11=55 S6=1");
  EXPECT_EQ(Line(10), "Select the correct COM port for your modem, or ZERO to disable dialing.");
  EXPECT_EQ(Line(11),
            "NOTE: Some COM3 or COM4 ports use non-standard interrupts which may not work.");
  // The seed stores port 2, and the form shows it one higher, as 3.
  EXPECT_EQ(Shown(1, 13, 28), "Default COM Port [1..4,0]: 3");
  EXPECT_EQ(ScreenAttr(con, 28, 13), 112);
  EXPECT_EQ(Line(15), "If your serial port is not strictly IBM compatible, the standard");
  EXPECT_EQ(Line(16), "dialing routines will not work -- you must use the BIOS instead.");
  // Waiting at the BIOS question, its answer under the cursor.
  EXPECT_EQ(Shown(1, 18, 47), "Do you want to use the BIOS dialing routines? N");
  EXPECT_EQ(ScreenAttr(con, 47, 18), 112);
  EXPECT_EQ(WhereX(con), 47);
  EXPECT_EQ(WhereY(con), 18);
}

TEST_F(ModemDialogTest, WritesTheHeaderAlsoWhenNothingChanged) {
  AnswerFields(std::nullopt, std::nullopt, std::nullopt);
  device.Key(kKeyEnter).Key(kKeyEnter).Key(' ');
  const Bytes seeded = DataBytes();
  // Another program changes the file behind the installer's back: the
  // image written at the end puts the header back as the installer holds it.
  Bytes changed = seeded;
  // The installer loaded its header before this change, so the 7 can only disappear from the file
  // if the dialogue writes without having a changed answer.
  PutI16(changed, off::SwapDisabled, 7);
  WriteBytes(kDataFileName, changed);
  RunDialogue(ModemControlsDialog);
  EXPECT_EQ(DataBytes(), seeded);
  EXPECT_EQ(Line(20), "") << "the screen is cleared after the key";
}

// Typed fits the field's four cells, so the editor cuts nothing before the number is read.
struct RedialCase {
  const char* Name;
  const char* Typed;
  std::int16_t Stored;
};

class RedialTest : public ModemDialogTest, public ::testing::WithParamInterface<RedialCase> {};

TEST_P(RedialTest, ReadsTheTypedNumber) {
  // The seed holds 30, so a stored 15 comes from the fallback for unreadable text and not from a
  // kept value.
  AnswerFields(std::nullopt, std::string(GetParam().Typed), std::nullopt);
  device.Key(kKeyEnter).Key(kKeyEnter).Key(' ');
  RunDialogue(ModemControlsDialog);
  EXPECT_EQ(I16At(DataBytes(), off::RedialSeconds), GetParam().Stored);
}

// Blanks may lead, then one sign, then digits or a dollar sign with hexadecimal digits: "-$10"
// gives -16. A blank anywhere later spoils the whole text, so "12 " falls back to 15 and not to
// 12.
INSTANTIATE_TEST_SUITE_P(
    Texts, RedialTest,
    ::testing::Values(
        RedialCase{"Digits", "45", 45}, RedialCase{"LeadingBlanks", "  20", 20},
        RedialCase{"Plus", "+7", 7}, RedialCase{"Minus", "-5", -5},
        RedialCase{"Hexadecimal", "$1F", 31}, RedialCase{"HexadecimalLowerCase", "$ff", 255},
        RedialCase{"NegativeHexadecimal", "-$10", -16}, RedialCase{"BlankBeforeSign", " -9", -9},
        RedialCase{"Empty", "", 15}, RedialCase{"BlanksOnly", "    ", 15},
        RedialCase{"Letters", "abc", 15}, RedialCase{"BlankAfterDigits", "12 ", 15},
        RedialCase{"BlankInside", "1 2", 15}, RedialCase{"SignOnly", "-", 15},
        RedialCase{"DollarOnly", "$", 15}, RedialCase{"NotHexadecimal", "$FG", 15},
        RedialCase{"SignAfterBlank", "+ 5", 15}, RedialCase{"HexadecimalWithoutDollar", "1F", 15}),
    [](const auto& param_info) { return std::string(param_info.param.Name); });

TEST(ReadIntegerTest, KeepsToSixteenBits) {
  EXPECT_EQ(ReadInteger("32767"), 32767);
  EXPECT_EQ(ReadInteger("-32768"), -32768);
  EXPECT_EQ(ReadInteger("32768"), std::nullopt);
  EXPECT_EQ(ReadInteger("-32769"), std::nullopt);
  EXPECT_EQ(ReadInteger("000015"), 15);
  // Hexadecimal is taken as a 16-bit pattern, so $FFFF is -1, while decimal 32768 is refused for
  // lying above the signed range. $10000 needs a seventeenth bit and is refused too.
  EXPECT_EQ(ReadInteger("$FFFF"), -1);
  EXPECT_EQ(ReadInteger("$10000"), std::nullopt);
  EXPECT_EQ(ReadInteger("99999999999999999999"), std::nullopt);
  // ReadInteger reports failure as no value; this function is where the failure turns into 15
  // seconds.
  EXPECT_EQ(RedialSecondsFromText("x"), 15);
}

struct PortCase {
  const char* Name;
  std::vector<int> Keys;
  std::int16_t Stored;
  std::string Shown;
  int Beeps;
};

class ComPortTest : public ModemDialogTest, public ::testing::WithParamInterface<PortCase> {};

TEST_P(ComPortTest, StoresTheDigitLessOne) {
  const PortCase& c = GetParam();
  AnswerFields(std::nullopt, std::nullopt, std::nullopt);
  for (int key : c.Keys) device.Key(key);
  // Stop at the BIOS question to see the answer shown.
  RunUntilKeyWait([&] { ModemControlsDialog(inst); });
  // The run stops before the closing write, so the answer is looked up in the installer's settings
  // and not in the file.
  EXPECT_EQ(inst.Settings.ComPort, c.Stored);
  EXPECT_EQ(Shown(28, 13, 1), c.Shown);
  EXPECT_EQ(ScreenAttr(con, 28, 13), 112);
  EXPECT_EQ(Beeps(), c.Beeps);
}

// In the last case '5', 'x', Up and Esc each beep and leave the question open, so Esc does not
// quit here; '2' then answers it and stores 1.
INSTANTIATE_TEST_SUITE_P(
    Keys, ComPortTest,
    ::testing::Values(PortCase{"ZeroDisablesDialing", {'0'}, -1, "0", 0},
                      PortCase{"One", {'1'}, 0, "1", 0}, PortCase{"Four", {'4'}, 3, "4", 0},
                      PortCase{"EnterKeepsThePort", {kKeyEnter}, 2, "3", 0},
                      PortCase{"OtherKeysBeep", {'5', 'x', kKeyUp, kKeyEsc, '2'}, 1, "2", 4}),
    [](const auto& param_info) { return std::string(param_info.param.Name); });

TEST_F(ModemDialogTest, ZeroAtThePortQuestionStoresMinusOne) {
  AnswerFields(std::nullopt, std::nullopt, std::nullopt);
  device.Key('0').Key(kKeyEnter).Key(' ');
  RunDialogue(ModemControlsDialog);
  const Bytes b = DataBytes();
  // Minus one fills both bytes of the word, so a write of the low byte alone would be caught.
  EXPECT_EQ(b[off::ComPort], 0xFF);
  EXPECT_EQ(b[off::ComPort + 1], 0xFF);
}

// Stored is the setting before the question, Result the word expected on disk after it.
struct YesNoCase {
  const char* Name;
  std::int16_t Stored;
  std::vector<int> Keys;
  std::int16_t Result;
  char Shown;
  int Beeps;
};

class BiosQuestionTest : public ModemDialogTest, public ::testing::WithParamInterface<YesNoCase> {};

TEST_P(BiosQuestionTest, StoresTheAnswer) {
  const YesNoCase& c = GetParam();
  // Set in memory only: the dialogue shows and keeps the installer's copy, so Enter on a 1 has to
  // bring that 1 to the file.
  inst.Settings.UseBiosSerial = c.Stored;
  AnswerFields(std::nullopt, std::nullopt, std::nullopt);
  device.Key(kKeyEnter);
  for (int key : c.Keys) device.Key(key);
  Bytes at_message;
  char shown = 0;
  // The answer is picked up at the message because the screen is cleared once the last key is
  // read.
  device.OnKeyRead = [&] {
    if (Line(20).rfind("Changes recorded.", 0) == 0) shown = Shown(47, 18, 1)[0];
  };
  device.Key(' ');
  RunDialogue(ModemControlsDialog);
  EXPECT_EQ(I16At(DataBytes(), off::UseBiosSerial), c.Result);
  EXPECT_EQ(shown, c.Shown);
  EXPECT_EQ(Beeps(), c.Beeps);
}

// Both cases of a letter show as a capital. Keys other than Y, N and Enter beep once each and the
// question waits on, which gives three beeps before the final 'N'.
INSTANTIATE_TEST_SUITE_P(
    Keys, BiosQuestionTest,
    ::testing::Values(YesNoCase{"UpperY", 0, {'Y'}, 1, 'Y', 0},
                      YesNoCase{"LowerY", 0, {'y'}, 1, 'Y', 0},
                      YesNoCase{"LowerN", 1, {'n'}, 0, 'N', 0},
                      YesNoCase{"EnterKeepsYes", 1, {kKeyEnter}, 1, 'Y', 0},
                      YesNoCase{"EnterKeepsNo", 0, {kKeyEnter}, 0, 'N', 0},
                      YesNoCase{"OtherKeysBeep", 0, {'x', '1', kKeyF10, 'N'}, 0, 'N', 3}),
    [](const auto& param_info) { return std::string(param_info.param.Name); });

TEST_F(ModemDialogTest, DialCommandAndInitStringAreCutToTheirFields) {
  // The field editor takes no more than its width; in overwrite mode each
  // character past the end replaces the last one.
  AnswerFields("atdt12345", std::nullopt, std::string(45, 'q'));
  device.Key(kKeyEnter).Key(kKeyEnter).Key(' ');
  RunDialogue(ModemControlsDialog);
  const Bytes b = DataBytes();
  // Eight cells fill with "ATDT1234"; the ninth character, '5', then replaces the '4'.
  EXPECT_EQ(TextAt(b, off::DialCommand), "ATDT1235");
  EXPECT_EQ(TextAt(b, off::ModemInit), std::string(40, 'Q'));
}

class MiscDialogTest : public ModemDialogTest {};

TEST_F(MiscDialogTest, ShowsTheQuestionAndStoresTheAnswer) {
  const Bytes before = DataBytes();
  // The 'x' is refused with the one beep counted below, and 'y' then answers the question.
  device.Key('x').Key('y');
  Bytes at_message;
  std::string screen_at_message;
  device.OnKeyRead = [&] {
    // This message stands on row 16 and has a blank before its dots, unlike the modem dialogue's,
    // so the two texts can't be shared.
    if (Line(16) == "Changes recorded.  Press any key ...") {
      at_message = DataBytes();
      screen_at_message = ScreenDump(con);
      EXPECT_EQ(Shown(41, 6, 1), "Y");
    }
  };
  device.Key(' ');
  RunDialogue(MiscParametersDialog);
  Bytes expected = before;
  PutI16(expected, off::SwapDisabled, 1);
  EXPECT_EQ(DataBytes(), expected);
  EXPECT_EQ(at_message, expected) << "written before the message";
  EXPECT_EQ(Beeps(), 1);
  EXPECT_TRUE(ScreenBlank());
}

TEST_F(MiscDialogTest, FormAndEnterKeepingTheSetting) {
  // Any value but 0 or 1 would do: it shows as Y, and a dialogue that rewrote a kept yes as 1
  // would fail the last check.
  inst.Settings.SwapDisabled = 3;
  RunUntilKeyWait([&] { MiscParametersDialog(inst); });
  EXPECT_NE(Line(1).find("M I S C E L L A N E O U S   P A R A M E T E R S"), std::string::npos);
  EXPECT_EQ(Line(3), "If you are using QDEX from a floppy-disk system, you may wish");
  EXPECT_EQ(Line(4), "to disable memory swapping to save time and disk space.");
  EXPECT_EQ(Line(5), "");
  EXPECT_EQ(Line(6), "Do you want to DISABLE memory swapping? Y");
  EXPECT_EQ(ScreenAttr(con, 41, 6), 112);
  EXPECT_EQ(WhereX(con), 41);

  // The first run was broken off at the question, so this one starts the dialogue afresh with its
  // own keys.
  device.Key(kKeyEnter).Key(' ');
  RunDialogue(MiscParametersDialog);
  EXPECT_EQ(I16At(DataBytes(), off::SwapDisabled), 3) << "Enter keeps the stored value";
}

}  // namespace
}  // namespace qdex::test
