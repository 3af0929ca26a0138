#include "dialer/dial_codes.h"

#include <string>

#include "console/screen.h"

namespace qdex {
namespace {

constexpr int kPanelColumn = 50;
constexpr int kLettersPerPage = 13;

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
  const bool on_screen = ReadScreenText(con, 54, 4, 3) == "EXT";
  if (!on_screen) {
    WriteAt(con, kPanelColumn, 4, AttrInput, kPanelTitle);
    WriteAt(con, kPanelColumn, 5, AttrFrame, kPanelTop);
  }
  for (int row = 6; row <= 18; ++row) WriteAt(con, kPanelColumn, row, AttrFrame, kPanelRow);
  if (!on_screen) {
    WriteAt(con, kPanelColumn, 19, AttrFrame, kPanelBottom);
    WriteAt(con, kPanelColumn, 20, AttrText, kPanelHelp);
  }
  const int first = page == 2 ? kLettersPerPage : 0;
  for (int i = 1; i <= kLettersPerPage; ++i) {
    const int k = first + i - 1;
    WriteAt(con, 52, 5 + i, AttrData, std::string(1, static_cast<char>('a' + k)));
    WriteAt(con, 56, 5 + i, AttrData, codes[static_cast<std::size_t>(k)].View());
  }
}

}  // namespace qdex
