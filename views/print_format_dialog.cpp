/*
 * Draws the whole form from the header, then walks through the settings in order and writes each
 * answer straight into the caller's header. Tables describe the steps, and one function serves
 * each kind: ChooseName for names, EditNumber for numbers, AskYesNoSetting for yes or no. The form
 * has to be drawn first, because the steps rewrite just their own value and the message row. ESC
 * travels up as 0 or false through RunSteps to EditPrintOptions, which then skips the closing
 * part.
 */
#include "views/print_format_dialog.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "console/console_output.h"
#include "console/field_editor.h"
#include "console/keyboard.h"
#include "console/screen.h"

namespace qdex {
namespace {

// The title bar on the top row, each setting's label at the left edge of
// its row with the value further right, the step's help and errors on the
// bottom row, and the closing line below the settings.
constexpr int kTitleRow = 1;
constexpr int kLabelColumn = 1;
constexpr int kMessageRow = kBottomRow;
constexpr int kClosingColumn = 10;
constexpr int kClosingRow = 19;
constexpr KeyCode kNumberExitKeys[] = {kKeyEnter, kKeyEsc, kKeyListEnd};

struct ChoiceStep {
  std::string_view Label;
  int Column;
  int Row;
  int Blanks;  // the width of the value's place
  std::span<const std::string_view> Names;
};

struct NumberStep {
  std::string_view Label;
  int Column;
  int Row;
  int Low;
  int High;
  // A pointer to member, so the step tables can be constants while the header comes at run time:
  // o.*(step->Setting) picks the field in whichever header is being edited.
  std::int16_t PrintOptionSet::*Setting;
};

struct YesNoStep {
  std::string_view Label;
  int Column;
  int Row;
  std::int16_t PrintOptionSet::*Setting;
};

// Labels start in column 1, so a value's column must lie past the end of its label: "Print device:
// " fills columns 1 to 14 and the value starts at 15. Blanks must cover the longest name in the
// table, such as the 7 letters of NOTHING.
constexpr ChoiceStep kDeviceStep{"Print device: ", 15, 3, 5, kPrintDeviceNames};
constexpr ChoiceStep kFormatStep{"Print format: ", 15, 4, 5, kPrintFormatNames};
constexpr ChoiceStep kTreatmentStep{"Empty card treatment: ", 23, 6, 7, kEmptyCardTreatmentNames};
constexpr NumberStep kCardsStep{"Number of cards per page [1-12]:", 34, 8, 1, 12,
                                &PrintOptionSet::CardsPerPage};
constexpr NumberStep kPagesStep{"Number of pages per form [0-99]:", 34, 10, 0, 99,
                                &PrintOptionSet::PagesPerForm};
constexpr NumberStep kBlankLinesStep{"Number of blank lines between pages [0-99]:", 44, 12, 0, 99,
                                     &PrintOptionSet::BlankLinesBetweenPages};
constexpr YesNoStep kDividingStep{"Print dividing lines? [Y/N]:", 32, 14,
                                  &PrintOptionSet::DividingLines};
constexpr YesNoStep kLetterStep{"Initial letter at page top? [Y/N]:", 38, 16,
                                &PrintOptionSet::InitialLetterAtTop};

void ClearMessage(Console& con) { ClearArea(con, FullRow(kMessageRow)); }

void Message(Console& con, std::string_view text) {
  ClearMessage(con);
  WriteAt(con, kCentred, kMessageRow, AttrData, text);
}

// A setting shown by name; a value outside the table (a damaged header)
// shows as the first name, which is also how it prints.
std::string_view NameOf(std::span<const std::string_view> names, int value) {
  if (value < 1 || value > static_cast<int>(names.size())) value = 1;
  return names[static_cast<std::size_t>(value - 1)];
}

// Right-aligns a one-digit value in the two-character field: 4 becomes " 4". NumberOf skips that
// blank when the text is read back.
std::string TwoDigits(int value) {
  std::string text = std::to_string(value);
  if (text.size() < 2) text.insert(0, 2 - text.size(), ' ');
  return text;
}

std::string_view YesNo(int value) { return value != 0 ? "Y" : "N"; }

// Blanks around the digits are allowed; anything else is no number (0).
int NumberOf(const std::string& text) {
  std::size_t begin = text.find_first_not_of(' ');
  if (begin == std::string::npos) return 0;
  // Cannot fail here, as the search above has already found a character that is not blank.
  std::size_t end = text.find_last_not_of(' ') + 1;
  std::string_view digits(text.data() + begin, end - begin);
  bool negative = false;
  if (digits[0] == '+' || digits[0] == '-') {
    negative = digits[0] == '-';
    digits.remove_prefix(1);
  }
  if (digits.empty()) return 0;
  int value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return 0;
    value = value * 10 + (c - '0');
    // Checked after every digit, so value never grows past 9999 * 10 + 9 and cannot overflow,
    // however long the text is.
    if (value > 9999) return 0;
  }
  return negative ? -value : value;
}

// An extended key read as raw characters arrives as ESC and its scan code;
// the scan code must not stay behind as the next key of whatever follows.
void DropExtendedHalf(Console& con) {
  if (con.PendingScan != 0) ReadKeyboardChar(con);
}

void DrawForm(Console& con, const DataFileHeader& header) {
  ClearScreen(con);
  SetTextAttr(con, AttrInput);
  GoToXY(con, 1, kTitleRow);
  ClearToEndOfLine(con);
  WriteAt(con, kCentred, kTitleRow, AttrInput, "C H A N G E   P R I N T   O P T I O N S");
  SetTextAttr(con, AttrText);

  for (const ChoiceStep* step : {&kDeviceStep, &kFormatStep, &kTreatmentStep}) {
    WriteAt(con, kLabelColumn, step->Row, AttrFrame, step->Label);
  }
  for (const NumberStep* step : {&kCardsStep, &kPagesStep, &kBlankLinesStep}) {
    WriteAt(con, kLabelColumn, step->Row, AttrFrame, step->Label);
  }
  for (const YesNoStep* step : {&kDividingStep, &kLetterStep}) {
    WriteAt(con, kLabelColumn, step->Row, AttrFrame, step->Label);
  }

  const PrintOptionSet& o = header.PrintOptions;
  // The device is kept in the header as text and shown as it stands, even if it is not in the name
  // table; the next two settings are kept as positions and go through NameOf.
  WriteAt(con, kDeviceStep.Column, kDeviceStep.Row, AttrData, header.PrintDevice.View());
  WriteAt(con, kFormatStep.Column, kFormatStep.Row, AttrData,
          NameOf(kPrintFormatNames, o.PrintFormat));
  WriteAt(con, kTreatmentStep.Column, kTreatmentStep.Row, AttrData,
          NameOf(kEmptyCardTreatmentNames, o.EmptyCardTreatment));
  for (const NumberStep* step : {&kCardsStep, &kPagesStep, &kBlankLinesStep}) {
    WriteAt(con, step->Column, step->Row, AttrData, TwoDigits(o.*(step->Setting)));
  }
  for (const YesNoStep* step : {&kDividingStep, &kLetterStep}) {
    WriteAt(con, step->Column, step->Row, AttrData, YesNo(o.*(step->Setting)));
  }
}

// The position (from 1) the user accepts with Enter, or 0 for ESC.
int ChooseName(Console& con, const ChoiceStep& step, int start) {
  const int count = static_cast<int>(step.Names.size());
  // Falls back to 1 just as NameOf does, so the step starts on the name the form already shows. A
  // stored format of 7 shows BOOK and starts at BOOK, and Enter then stores 1.
  int position = start >= 1 && start <= count ? start : 1;
  GoToXY(con, step.Column, step.Row);
  HideCursor(con);
  for (;;) {
    Message(con, "Space bar to change, RETURN to accept & continue");
    // Wipes the previous name first, since a shorter one would leave its tail behind: LINES
    // written over NOTHING would read LINESNG.
    WriteAt(con, step.Column, step.Row, AttrData, std::string(step.Blanks, ' '));
    WriteAt(con, step.Column, step.Row, AttrInput, NameOf(step.Names, position));
    KeyCode key = ReadKeyCode(con);
    if (key == ' ') {
      // Steps forward and wraps from the last name to the first: with 3 names, 1 gives 2, and 3
      // gives 3 % 3 + 1 = 1.
      position = position % count + 1;
    } else if (key == kKeyEnter) {
      ClearMessage(con);
      WriteAt(con, step.Column, step.Row, AttrData, NameOf(step.Names, position));
      return position;
    } else if (key == kKeyEsc) {
      // Positions start at 1, which leaves 0 free to mean ESC.
      return 0;
    } else {
      Beep(con);
    }
  }
}

// False when ESC left the field.
bool EditNumber(Console& con, const NumberStep& step, std::int16_t& setting) {
  const std::string range =
      "a number from " + std::to_string(step.Low) + " to " + std::to_string(step.High);
  std::string text = TwoDigits(setting);
  // Written once before the loop, so that after a refused number the error message stays on the
  // row while the field is edited again.
  Message(con, "Enter " + range + ", RETURN, or ESC");
  for (;;) {
    GoToXY(con, step.Column, step.Row);
    if (EditLine(con, text, 2, AttrInput, kNumberExitKeys) == kKeyEsc) return false;
    // Text that is no number gives 0, so the range decides its fate: "x5" is refused for cards per
    // page, which starts at 1, but stored as 0 for pages per form.
    int value = NumberOf(text);
    if (value >= step.Low && value <= step.High) {
      setting = static_cast<std::int16_t>(value);
      break;
    }
    Write(con, "\a");
    Message(con, "ERROR: Enter " + range + ", RETURN, or ESC");
  }
  std::string shown = text;
  // Pads a one-character text, so that both cells of the field are rewritten in AttrData: "7" is
  // written as "7 ".
  shown.resize(2, ' ');
  WriteAt(con, step.Column, step.Row, AttrData, shown);
  ClearMessage(con);
  return true;
}

// Returns false when ESC is read, leaving setting untouched. A letter is echoed in the case it was
// typed, so "y" stays a small letter on the form.
bool AskYesNoSetting(Console& con, const YesNoStep& step, std::int16_t& setting) {
  GoToXY(con, step.Column, step.Row);
  WriteAt(con, step.Column, step.Row, AttrInput, YesNo(setting));
  ShowCursor(con);
  Message(con, "Enter Y, N, or ESC");
  char shown;
  for (;;) {
    const auto c = static_cast<char>(ReadKeyboardChar(con));
    if (c == 'Y' || c == 'y') {
      setting = 1;
      shown = c;
      break;
    }
    if (c == 'N' || c == 'n') {
      setting = 0;
      shown = c;
      break;
    }
    if (c == kKeyEnter) {
      // Enter leaves the stored number as it is, even one other than 0 or 1: a setting of 5 shows
      // Y and remains 5.
      shown = YesNo(setting)[0];
      break;
    }
    if (c == kKeyEsc) {
      // An extended key also begins with ESC and so leaves the dialogue; its second half is read
      // away here.
      DropExtendedHalf(con);
      return false;
    }
    Beep(con);
  }
  WriteAt(con, step.Column, step.Row, AttrData, std::string_view(&shown, 1));
  return true;
}

bool RunSteps(Console& con, DataFileHeader& header) {
  PrintOptionSet& o = header.PrintOptions;
  int device = ChooseName(con, kDeviceStep, 1);
  if (device == 0) return false;
  // Assigned only after the ESC check, because position 0 would otherwise be turned into the first
  // name by NameOf.
  header.PrintDevice.Assign(NameOf(kPrintDeviceNames, device));
  int format = ChooseName(con, kFormatStep, o.PrintFormat);
  if (format == 0) return false;
  o.PrintFormat = static_cast<std::int16_t>(format);
  int treatment = ChooseName(con, kTreatmentStep, o.EmptyCardTreatment);
  if (treatment == 0) return false;
  o.EmptyCardTreatment = static_cast<std::int16_t>(treatment);
  for (const NumberStep* step : {&kCardsStep, &kPagesStep, &kBlankLinesStep}) {
    // The setting is passed by reference and written inside the call, so a later ESC does not undo
    // it.
    if (!EditNumber(con, *step, o.*(step->Setting))) return false;
  }
  for (const YesNoStep* step : {&kDividingStep, &kLetterStep}) {
    if (!AskYesNoSetting(con, *step, o.*(step->Setting))) return false;
  }
  return true;
}

}  // namespace

bool EditPrintOptions(Console& con, DataFileHeader& header, const PrintFormatClosing& closing) {
  DrawForm(con, header);
  if (!RunSteps(con, header)) {
    ClearScreen(con);
    return false;
  }
  ClearMessage(con);
  GoToXY(con, kClosingColumn, kClosingRow);
  // Runs before the closing line appears, so the line is not shown until the callback has
  // returned. The cursor is already placed and Write continues from it, so a callback that moves
  // the cursor also moves the line. An empty callback is skipped.
  if (closing.StoreChanges) closing.StoreChanges();
  Write(con, closing.Line);
  ReadKeyCode(con);
  ClearScreen(con);
  return true;
}

}  // namespace qdex
