#include "dialer/dial_codes.h"

#include <string>

#include "console/screen.h"
#include "views/card_screen_layout.h"

namespace qdex {
namespace {

// The panel stands where the command panel was: its title, the top of its
// box, a row for each code of the page, the bottom and the help line.
constexpr int kLettersPerPage = 13;
constexpr int kTitleRow = 4;
constexpr int kBoxTopRow = kTitleRow + 1;
constexpr int kFirstCodeRow = kBoxTopRow + 1;
constexpr int kLastCodeRow = kFirstCodeRow + kLettersPerPage - 1;
constexpr int kBoxBottomRow = kLastCodeRow + 1;
constexpr int kHelpRow = kBoxBottomRow + 1;
constexpr int kLetterColumn = kPanelColumn + 2;
constexpr int kCodeColumn = kPanelColumn + 6;
// The title's "EXT", after its four blanks.
constexpr int kTitleMarkColumn = kPanelColumn + 4;

// Code page 437: full block, upper half block.
constexpr const char* kPanelTitle = "    EXTENDED DIALING CODES   ";
constexpr const char* kPanelTop =
    "\xDB\xDF\xDF\xDF\xDF\xDF\xDF\xDF\xDF\xDF\xDF\xDF\xDF\xDF\xDF\xDF\xDF\xDF\xDF\xDF\xDF\xDF\xDF"
    "\xDF\xDF\xDF\xDF\xDF\xDB";
constexpr const char* kPanelRow = "\xDB   =                       \xDB";
constexpr const char* kPanelBottom =
    "\xDF\xDF\xDF\xDF\xDF\xDF\xDF\xDF\xDF\xDF\xDF\xDF\xDF\xDF\xDF\xDF\xDF\xDF\xDF\xDF\xDF\xDF\xDF"
    "\xDF\xDF\xDF\xDF\xDF\xDF";
constexpr const char* kPanelHelp = "   PGUP/PDGN to switch page  ";

}  // namespace

void ShowDialCodes(Console& con, const DialCodeTable& codes, int page) {
  // The panel finds itself on screen by its title.
  const bool on_screen = ReadScreenText(con, kTitleMarkColumn, kTitleRow, 3) == "EXT";
  if (!on_screen) {
    WriteAt(con, kPanelColumn, kTitleRow, AttrInput, kPanelTitle);
    WriteAt(con, kPanelColumn, kBoxTopRow, AttrFrame, kPanelTop);
  }
  for (int row = kFirstCodeRow; row <= kLastCodeRow; ++row) {
    WriteAt(con, kPanelColumn, row, AttrFrame, kPanelRow);
  }
  if (!on_screen) {
    WriteAt(con, kPanelColumn, kBoxBottomRow, AttrFrame, kPanelBottom);
    WriteAt(con, kPanelColumn, kHelpRow, AttrText, kPanelHelp);
  }
  const int first = page == 2 ? kLettersPerPage : 0;
  for (int i = 0; i < kLettersPerPage; ++i) {
    const int k = first + i;
    WriteAt(con, kLetterColumn, kFirstCodeRow + i, AttrData,
            std::string(1, static_cast<char>('a' + k)));
    WriteAt(con, kCodeColumn, kFirstCodeRow + i, AttrData,
            codes[static_cast<std::size_t>(k)].View());
  }
}

}  // namespace qdex
