// Start-up, the menu loop, the menu itself and the one way the header
// reaches the file.
#include <algorithm>

#include "console/console_output.h"
#include "console/keyboard.h"
#include "console/screen.h"
#include "install/install.h"
#include "install/install_internal.h"
#include "platform/data_directory.h"

namespace qdex {
namespace {

// The menu: the title block from the top row, the box of the items and the
// help lines below it.
constexpr int kMenuColumn = 22;
constexpr int kTitleBlockRow = 1;
constexpr int kBoxTopRow = 10;
constexpr int kBoxBottomRow = 18;
constexpr int kMenuHelpRow = 20;
// Each item text is 25 characters wide and starts here, so the selector bar covers columns 29 to
// 53, inside the box that starts at column 22.
constexpr int kItemColumn = 29;
constexpr int kFirstItemRow = 12;
// Five items fill rows 12 to 16. Another item needs a text in kItemTexts and a case in RunItem,
// and only row 17 is left above the box's bottom edge.
constexpr int kItemCount = 5;

// An item's place here, counted from 1, is the number InstallMenu returns and RunItem switches on,
// so the order must agree with the kMenu constants.
constexpr std::string_view kItemTexts[kItemCount] = {
    "     Modem Controls      ", " Extended Dialing Codes  ", " Printer Control Strings ",
    "  Print Format Controls  ", "  Other Misc Parameters  ",
};

constexpr std::string_view kTitleBlank = "                                       ";
constexpr std::string_view kTitleName = "    QUENDIREX Installation Utility     ";
constexpr std::string_view kTitleVersion = "             version 2.00              ";

constexpr std::string_view kBoxTop =
    "\xC9\xCD\xCD\xCD\xCD\xCD\xCD  INSTALLATION OPTIONS  \xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBB";
constexpr std::string_view kBoxSide = "\xBA                                     \xBA";
constexpr std::string_view kBoxBottom =
    "\xC8\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD"
    "\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBC";

constexpr int kMenuToneHz = 500;
constexpr int kMenuToneMs = 40;

void DrawMenu(Console& con) {
  WriteLines(con, kMenuColumn, kTitleBlockRow, kInstReverse,
             {kTitleBlank, kTitleName, kTitleBlank, kTitleVersion, kTitleBlank});
  WriteAt(con, kMenuColumn, kBoxTopRow, kInstBright, kBoxTop);
  for (int row = kBoxTopRow + 1; row < kBoxBottomRow; ++row) {
    WriteAt(con, kMenuColumn, row, kInstBright, kBoxSide);
  }
  WriteAt(con, kMenuColumn, kBoxBottomRow, kInstBright, kBoxBottom);
  WriteLines(
      con, kMenuColumn, kMenuHelpRow, kInstBright,
      {"  Move Selector Bar to desired option. ", " Press ENTER to choose, or ESC to quit.  "});
  // The items go in after the sides, because each side line also writes the blanks between its
  // edges and would wipe them out.
  for (int i = 0; i < kItemCount; ++i) {
    WriteAt(con, kItemColumn, kFirstItemRow + i, kInstNormal, kItemTexts[i]);
  }
}

void RunItem(Installer& inst, int item) {
  switch (item) {
    case kMenuModem:
      ModemControlsDialog(inst);
      break;
    case kMenuDialCodes:
      DialCodeEditor(inst);
      break;
    case kMenuPrinterCodes:
      EditPrinterCodes(inst);
      break;
    case kMenuPrintFormat:
      EditPrintFormat(inst);
      break;
    case kMenuMisc:
      MiscParametersDialog(inst);
      break;
    default:
      break;
  }
}

}  // namespace

// The title row is cleared while the reverse attribute is set, so the bar runs past the title's
// own text. The attribute then goes back to normal for the plain Write calls of the dialogue.
void DrawDialogTitle(Console& con, std::string_view title) {
  ClearScreen(con);
  SetTextAttr(con, kInstReverse);
  GoToXY(con, 1, kTitleRow);
  ClearToEndOfLine(con);
  WriteAt(con, kCentred, kTitleRow, kInstReverse, title);
  SetTextAttr(con, kInstNormal);
}

// Gives the chosen item, 1 to kItemCount, or kMenuQuit for Esc. The loop runs while result is
// negative, so kMenuQuit must be zero or more and differ from every item number.
int InstallMenu(Console& con) {
  HideCursor(con);
  ClearScreen(con);
  DrawMenu(con);
  int selected = 1;
  int result = -1;
  while (result < 0) {
    const int row = kFirstItemRow + selected - 1;
    WriteAt(con, kItemColumn, row, kInstReverse, kItemTexts[selected - 1]);
    const KeyCode key = ReadKeyCode(con);
    // The bar is taken off before the key is acted on, while row and selected still name the same
    // item.
    WriteAt(con, kItemColumn, row, kInstNormal, kItemTexts[selected - 1]);
    if (key == kKeyUp) {
      // The selection wraps round: Up on item 1 goes to 5, and Down on item 5 goes to 1.
      selected = selected == 1 ? kItemCount : selected - 1;
    } else if (key == kKeyDown) {
      selected = selected == kItemCount ? 1 : selected + 1;
    } else if (key == kKeyEnter) {
      result = selected;
    } else if (key == kKeyEsc) {
      result = kMenuQuit;
    } else {
      Tone(con, kMenuToneHz, kMenuToneMs);
    }
  }
  ShowCursor(con);
  return result;
}

// The bytes from Reserved2 to the end come from OnDisk, not from the encoded settings, so a change
// to a setting stored there would not reach the file through here.
void StoreHeader(Installer& inst) {
  HeaderBlock block = EncodeHeader(inst.Settings);
  std::copy(inst.OnDisk.begin() + header_offset::Reserved2, inst.OnDisk.end(),
            block.begin() + header_offset::Reserved2);
  WriteHeader(inst.CardStore, block);
}

int RunQdexinst(Installer& inst) {
  Console& con = inst.Con;
  try {
    InitScreen(con);
    SetTextAttr(con, kInstNormal);
    OpenStore(inst.CardStore, PairFilePath(inst.PairDirectory, kDataFileName),
              PairFilePath(inst.PairDirectory, kIndexFileName));
    inst.Settings = inst.CardStore.Header();
    // The raw block is read before any dialogue can run, since StoreHeader copies its tail from
    // it.
    ReadHeader(inst.CardStore, inst.OnDisk);
    ClearScreen(con);
    for (;;) {
      const int item = InstallMenu(con);
      if (item == kMenuQuit) break;
      RunItem(inst, item);
    }
  } catch (const TerminateRequest& request) {
    // A hang-up or termination ends the run at once: what the dialogues
    // recorded is in the file already, a dialogue left half-way records
    // nothing.
    ClearScreen(con);
    // Signal 15, for example, gives exit code 143, as shells report a process ended by a signal.
    return 128 + request.Signal;
  }
  ClearScreen(con);
  // The index is left as it is on disk: the store is never closed, which
  // would save it.
  return 0;
}

}  // namespace qdex
