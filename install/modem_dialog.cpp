// The modem controls and the miscellaneous parameters, and the reading of a
// typed number.
#include <string>

#include "console/console_output.h"
#include "console/field_editor.h"
#include "console/keyboard.h"
#include "console/screen.h"
#include "install/install.h"
#include "install/install_internal.h"
#include "platform/upper_case.h"

namespace qdex {
namespace {

constexpr KeyCode kEnterOnly[] = {kKeyEnter, kKeyListEnd};
constexpr std::int16_t kDefaultRedialSeconds = 15;

// The digit's value, or -1 when c is no digit of the base; letters count in hexadecimal alone.
int DigitValue(char c, bool hex) {
  if (c >= '0' && c <= '9') return c - '0';
  if (!hex) return -1;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Edits text at the console cursor, width cells wide in reverse video, with
// Enter as the only way out.
std::string EditSetting(Console& con, std::string text, int width) {
  // EditLine changes text in place. The key it returns can be dropped because Enter is the one way
  // out.
  EditLine(con, text, width, kInstReverse, kEnterOnly);
  return text;
}

// "Y" or "N" in reverse video at the cursor, the cursor left on it.
void ShowAnswerLetter(Console& con, char letter) {
  // Writing moves the cursor, so its place is kept first and restored last; the next letter then
  // lands on the same cell.
  const int column = WhereX(con);
  const int row = WhereY(con);
  SetTextAttr(con, kInstReverse);
  Write(con, std::string_view(&letter, 1));
  SetTextAttr(con, kInstNormal);
  GoToXY(con, column, row);
}

// A yes/no question answered by one key at the cursor: Y or N (either case)
// is shown and given as 1 or 0, Enter keeps current; other keys beep.
std::int16_t AskYesNoSetting(Console& con, std::int16_t current, char shown) {
  // The letter is passed apart from the number because a stored value need not be 0 or 1: with 7
  // in the header, Enter gives back 7, not the 0 or 1 that the letter suggests.
  ShowAnswerLetter(con, shown);
  for (;;) {
    const KeyCode key = ReadKeyCode(con);
    if (key == 'Y' || key == 'y') {
      ShowAnswerLetter(con, 'Y');
      return 1;
    }
    if (key == 'N' || key == 'n') {
      ShowAnswerLetter(con, 'N');
      return 0;
    }
    if (key == kKeyEnter) return current;
    Beep(con);
  }
}

// The header holds the port's number less one: 0 stands for COM1 and 3 for COM4, while -1 shows as
// 0 and means that dialing is disabled.
void AskComPort(Console& con, DataFileHeader& header) {
  const int column = WhereX(con);
  const int row = WhereY(con);
  SetTextAttr(con, kInstReverse);
  Write(con, std::to_string(header.ComPort + 1));
  // Back to the first cell, so that a typed digit covers the one shown. The reverse attribute
  // stays on when this returns, and the caller sets it back.
  GoToXY(con, column, row);
  for (;;) {
    const KeyCode key = ReadKeyCode(con);
    if (key == kKeyEnter) return;  // the port shown stays
    if (key >= '0' && key <= '4') {
      const char digit = static_cast<char>(key);
      Write(con, std::string_view(&digit, 1));
      // Counting from '1' gives the stored form directly: '3' becomes 2 and '0' becomes -1.
      header.ComPort = static_cast<std::int16_t>(digit - '1');
      return;
    }
    Beep(con);
  }
}

}  // namespace

std::optional<std::int16_t> ReadInteger(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size() && text[at] == ' ') ++at;
  bool negative = false;
  // The sign comes before the "$", so "-$10" reads as -16 and "$-10" is no number.
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
  const bool hex = at < text.size() && text[at] == '$';
  if (hex) ++at;
  // Empty or blank text ends here, as does a sign or "$" with nothing behind it.
  if (at == text.size()) return std::nullopt;
  // The limit applies to the digits before the sign does, so "-32768" is read while "32768" is
  // refused.
  const long limit = hex ? 0xFFFF : (negative ? 32768 : 32767);
  long value = 0;
  for (; at < text.size(); ++at) {
    const int digit = DigitValue(text[at], hex);
    if (digit < 0) return std::nullopt;
    value = value * (hex ? 16 : 10) + digit;
    // Checked after each digit, so value is at most 65535 when the next one is added and a long
    // run of digits cannot overflow it.
    if (value > limit) return std::nullopt;
  }
  if (negative) value = -value;
  // Hexadecimal digits give the 16 bits as they stand ($FFFF is -1).
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(value & 0xFFFF));
}

std::int16_t RedialSecondsFromText(std::string_view text) {
  // Text that is no number, such as "" or "12x", gives 15; a typed "0" is a number and stays 0.
  return ReadInteger(text).value_or(kDefaultRedialSeconds);
}

// Each answer goes into Settings as soon as it is given, and no question can be cancelled, so the
// single write near the end stores them all together.
void ModemControlsDialog(Installer& inst) {
  Console& con = inst.Con;
  DataFileHeader& header = inst.Settings;
  DrawDialogTitle(con, "M O D E M   C O N T R O L S");
  GoToXY(con, 1, kFirstTextRow);
  WriteLine(con, "Enter the modem commands exactly as your modem expects ");
  WriteLine(con, "to see them.");

  SetInsertMode(con, false);
  GoToXY(con, 1, 6);
  Write(con, "DIAL command: ");
  // The field opens where the prompt left the cursor, so the prompt has to be written just before.
  StoreText(header.DialCommand, UpperCase(EditSetting(con, header.DialCommand.Str(), 8)));

  GoToXY(con, 30, 6);
  Write(con, "Redial interval (seconds): ");
  std::string redial = std::to_string(header.RedialSeconds);
  // Right-aligned in the four cells: 15 is offered as two blanks and "15", and ReadInteger skips
  // the leading blanks when it is read back.
  if (redial.size() < 4) redial.insert(0, 4 - redial.size(), ' ');
  header.RedialSeconds = RedialSecondsFromText(EditSetting(con, redial, 4));

  GoToXY(con, 1, 8);
  Write(con, "Initialization String: ");
  StoreText(header.ModemInit, UpperCase(EditSetting(con, header.ModemInit.Str(), 40)));

  GoToXY(con, 1, 10);
  WriteLine(con, "Select the correct COM port for your modem, or ZERO to disable dialing.");
  WriteLine(con, "NOTE: Some COM3 or COM4 ports use non-standard interrupts which may not work.");

  GoToXY(con, 1, 13);
  Write(con, "Default COM Port [1..4,0]: ");
  AskComPort(con, header);

  // AskComPort leaves reverse video on, which would otherwise carry over to the lines below.
  SetTextAttr(con, kInstNormal);
  GoToXY(con, 1, 15);
  WriteLine(con, "If your serial port is not strictly IBM compatible, the standard");
  WriteLine(con, "dialing routines will not work -- you must use the BIOS instead.");
  WriteLine(con);

  GoToXY(con, 1, 18);
  Write(con, "Do you want to use the BIOS dialing routines? ");
  // A stored value other than 1 shows as N here, and Enter keeps that value as it is.
  header.UseBiosSerial =
      AskYesNoSetting(con, header.UseBiosSerial, header.UseBiosSerial == 1 ? 'Y' : 'N');

  SetTextAttr(con, kInstNormal);
  WriteLine(con);
  WriteLine(con);
  // Written before the message appears, so that "Changes recorded" is not shown ahead of the
  // write.
  StoreHeader(inst);
  Write(con, "Changes recorded.  Press any key...");
  ReadKeyCode(con);
  ClearScreen(con);
}

void MiscParametersDialog(Installer& inst) {
  Console& con = inst.Con;
  DataFileHeader& header = inst.Settings;
  DrawDialogTitle(con, "M I S C E L L A N E O U S   P A R A M E T E R S");
  GoToXY(con, 1, kFirstTextRow);
  WriteLine(con, "If you are using QDEX from a floppy-disk system, you may wish");
  WriteLine(con, "to disable memory swapping to save time and disk space.");
  WriteLine(con);
  Write(con, "Do you want to DISABLE memory swapping? ");
  // The question asks about disabling, so Y stores 1. Here a value other than 0 shows as Y,
  // whereas the BIOS question shows Y for 1 alone.
  header.SwapDisabled =
      AskYesNoSetting(con, header.SwapDisabled, header.SwapDisabled == 0 ? 'N' : 'Y');

  StoreHeader(inst);
  SetTextAttr(con, kInstNormal);
  GoToXY(con, 1, 16);
  Write(con, "Changes recorded.  Press any key ... ");
  ReadKeyCode(con);
  ClearScreen(con);
}

}  // namespace qdex
