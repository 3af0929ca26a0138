// The extended dialing codes: all 26 on one screen in two columns, edited
// in a working copy that only F10 puts back into the header.
#include <string>

#include "console/console_output.h"
#include "console/field_editor.h"
#include "console/keyboard.h"
#include "console/screen.h"
#include "install/install.h"
#include "install/install_internal.h"

namespace qdex {
namespace {

// The codes in two columns from row 4 down, the help lines below them and
// the closing message lower still.
constexpr int kRowsPerColumn = 13;
constexpr int kFirstCodeRow = kFirstTextRow + 1;
constexpr int kCodeHelpRow = 19;
constexpr int kSavingRow = 23;
constexpr int kLetterColumn[2] = {18, 46};
constexpr int kCodeColumn[2] = {22, 50};
constexpr int kCodeWidth = 16;

constexpr KeyCode kCodeExitKeys[] = {kKeyUp,       kKeyDown, kKeyEnter, kKeyTab,
                                     kKeyShiftTab, kKeyF2,   kKeyF10,   kKeyListEnd};

// Entry r (1 to 13) of column c (0 left, 1 right) in the table.
int EntryIndex(int c, int r) { return c * kRowsPerColumn + r - 1; }
int ScreenRow(int r) { return kFirstCodeRow + r - 1; }

void DrawCodes(Console& con, const DialCodeTable& codes) {
  for (int c = 0; c < 2; ++c) {
    for (int r = 1; r <= kRowsPerColumn; ++r) {
      const int k = EntryIndex(c, r);
      const std::string letter = std::string(1, static_cast<char>('a' + k)) + " = ";
      WriteAt(con, kLetterColumn[c], ScreenRow(r), kInstNormal, letter);
      WriteAt(con, kCodeColumn[c], ScreenRow(r), kInstBright, codes[k].View());
    }
  }
}

}  // namespace

void DialCodeEditor(Installer& inst) {
  Console& con = inst.Con;
  ClearScreen(con);
  DialCodeTable working = inst.Settings.DialCodes;
  WriteAt(con, 1, kTitleRow, kInstReverse, std::string(kScreenColumns, ' '));
  WriteAt(con, kCentred, kTitleRow, kInstReverse, "E X T E N D E D   D I A L I N G   C O D E S");
  DrawCodes(con, working);
  WriteAt(con, kCentred, kCodeHelpRow, kInstNormal,
          "Use \x18\x19 to move Up/Down      TAB to switch columns");
  WriteAt(con, kCentred, kCodeHelpRow + 1, kInstNormal,
          "PF2 - Quit & Lose Changes      PF10 - Save & Exit");

  int c = 0;
  int r = 1;
  for (;;) {
    GoToXY(con, kCodeColumn[c], ScreenRow(r));
    FixedText<16>& entry = working[EntryIndex(c, r)];
    std::string text = entry.Str();
    const KeyCode key = EditLine(con, text, kCodeWidth, kInstReverse, kCodeExitKeys);
    StoreText(entry, text);
    if (key == kKeyUp) {
      r = r == 1 ? kRowsPerColumn : r - 1;
    } else if (key == kKeyEnter || key == kKeyDown) {
      r = r == kRowsPerColumn ? 1 : r + 1;
    } else if (key == kKeyTab || key == kKeyShiftTab) {
      c = 1 - c;
    } else if (key == kKeyF2) {
      // Every change of this visit is dropped; the menu clears the screen.
      return;
    } else if (key == kKeyF10) {
      break;
    }
  }
  WriteAt(con, kCentred, kSavingRow, kInstBlinkBright, "Saving changes...");
  inst.Settings.DialCodes = working;
  StoreHeader(inst);
  ClearScreen(con);
}

}  // namespace qdex
