// The print options dialogue, shared by QDXP ("Change Print Options", for
// the rest of a print run) and QDEXINST ("Print Format Controls", stored for
// good). It leads the user through the eight settings in a fixed order on
// one form:
//   1 print device (Space steps through PRN LPT1 LPT2 LPT3 COM1 COM2 AUX NUL,
//     always starting at PRN; Enter accepts),
//   2 print format (BOOK CARD LABEL) and 3 empty card treatment (LINES SPACE
//     NOTHING), both starting at the current value,
//   4 cards per page (1-12), 5 pages per form (0-99), 6 blank lines between
//     pages (0-99), each a two-character field edited with EditLine; a number
//     out of range rings the bell, shows an error on row 25 and is edited
//     again; text that is no number counts as 0,
//   7 dividing lines and 8 initial letter at page top: Y, N, or Enter for the
//     current value.
// Each step stores its setting in the header at once; ESC at any step clears
// the screen and leaves, keeping what the earlier steps stored.
#pragma once

#include <array>
#include <functional>
#include <string_view>

#include "console/console.h"
#include "store/header.h"

namespace qdex {

// The name tables; a setting's value is its position, from 1.
inline constexpr std::array<std::string_view, 8> kPrintDeviceNames = {
    "PRN", "LPT1", "LPT2", "LPT3", "COM1", "COM2", "AUX", "NUL"};
inline constexpr std::array<std::string_view, 3> kPrintFormatNames = {"BOOK", "CARD", "LABEL"};
inline constexpr std::array<std::string_view, 3> kEmptyCardTreatmentNames = {"LINES", "SPACE",
                                                                             "NOTHING"};

// What differs between the two programs at the end of the dialogue.
struct PrintFormatClosing {
  // Written at column 10, row 19 after the eighth step; then one key is read
  // (any key) and the screen is cleared.
  std::string_view Line;
  // Called after the eighth step, before Line is written (the installer
  // writes the header there); not called when the user leaves with ESC.
  std::function<void()> StoreChanges;
};

// QDXP: the changes last for this run only.
inline constexpr std::string_view kSessionOnlyClosing =
    "Changes will be effective for this session only -- press ENTER:";
// QDEXINST: StoreChanges writes the header, then this line.
inline constexpr std::string_view kRecordedClosing = "Changes recorded -- press ENTER:";

// Runs the dialogue on the header's PrintDevice and PrintOptions. True when
// the user went through all eight steps, false when ESC left it.
// The attributes are the shared ones (AttrFrame 7 for labels, AttrData 15 for
// values and messages, AttrInput 0x70 for the title bar and the value being
// chosen or edited), which are also the installer's fixed values.
bool EditPrintOptions(Console& con, DataFileHeader& header, const PrintFormatClosing& closing);

}  // namespace qdex
