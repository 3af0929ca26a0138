// Pieces shared by the browser's own files; not part of its interface.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "browser/browser.h"

namespace qdex {

// Where a card field sits in the frame and how the card form edits it. The
// table is in form order (the TAB order of the card form): the four numbers
// come before the four labels there, unlike the stored order.
struct CardFieldPlace {
  CardField Field;
  int Column;
  int Row;
  int FormWidth;
  int BlankWidth;
};

// clang-format off
inline constexpr std::array<CardFieldPlace, kTextFieldCount> kCardFieldPlaces = {{
    {CardField::LastName, 11, 2, 27, 27},
    {CardField::FirstName, 11, 3, 27, 27},
    {CardField::CareOf, 11, 4, 27, 27},
    {CardField::Address1, 11, 5, 27, 27},
    {CardField::Address2, 11, 6, 27, 27},
    {CardField::City, 11, 7, 18, 18},
    {CardField::State, 35, 7, 2, 2},
    {CardField::Zip, 11, 8, 10, 10},
    {CardField::Number1, 11, 10, 14, 15},
    {CardField::Number2, 11, 11, 14, 15},
    {CardField::Number3, 11, 12, 14, 15},
    {CardField::Number4, 11, 13, 14, 15},
    {CardField::Label1, 28, 10, 10, 10},  // between the parentheses
    {CardField::Label2, 28, 11, 10, 10},
    {CardField::Label3, 28, 12, 10, 10},
    {CardField::Label4, 28, 13, 10, 10},
    {CardField::Note1, 11, 15, 27, 28},   // beside "Notes:"
    {CardField::Note2, 4, 16, 34, 34},    // the full width of the frame
    {CardField::Note3, 4, 17, 34, 34},
    {CardField::Note4, 4, 18, 34, 34},
    {CardField::Note5, 4, 19, 34, 34},
    {CardField::Note6, 4, 20, 34, 34},
    {CardField::Note7, 4, 21, 34, 34},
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
