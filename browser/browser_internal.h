// Pieces shared by the browser's own files; not part of its interface.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "browser/browser.h"

namespace qdex {

// Where a card field sits in the frame and how the card form edits it. The
// table is in form order, which is also the order of CardTextField.
struct CardFieldPlace {
  int Column;
  int Row;
  int FormWidth;
  int BlankWidth;
};

// clang-format off
inline constexpr std::array<CardFieldPlace, kTextFieldCount> kCardFieldPlaces = {{
    {11, 2, 27, 27},   // last name
    {11, 3, 27, 27},   // first name
    {11, 4, 27, 27},   // c/o
    {11, 5, 27, 27},   // address 1
    {11, 6, 27, 27},   // address 2
    {11, 7, 18, 18},   // city
    {35, 7, 2, 2},     // state
    {11, 8, 10, 10},   // ZIP
    {11, 10, 14, 15},  // phone numbers 1-4
    {11, 11, 14, 15},
    {11, 12, 14, 15},
    {11, 13, 14, 15},
    {28, 10, 10, 10},  // phone labels 1-4
    {28, 11, 10, 10},
    {28, 12, 10, 10},
    {28, 13, 10, 10},
    {11, 15, 27, 28},  // note line 1, beside "Notes:"
    {4, 16, 34, 34},   // note lines 2-7, the full width of the frame
    {4, 17, 34, 34},
    {4, 18, 34, 34},
    {4, 19, 34, 34},
    {4, 20, 34, 34},
    {4, 21, 34, 34},
}};
// clang-format on

// Messages below the card frame, and the blinking form of the text colour
// used while a card is written or erased.
inline constexpr std::uint8_t AttrTextBlink = AttrText + AttrBlink;

// The warning before a command that destroys data: three beeps, 75 ms apart.
void WarningBeeps(Console& con);

// The current directory, and a change of it that stops the program with a
// run-time error when it fails.
std::string CurrentDirectory();
void ChangeDirectory(const std::string& path, const char* place);

// The serial port check and modem initialisation at start-up.
void ModemStartup(Browser& browser);

}  // namespace qdex
