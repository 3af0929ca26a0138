// A card's fields in the card frame: where each field sits, how wide the
// card form edits it, and how many cells blanking it covers. The browser
// shows one card; the merge dialogue shows two side by side, the second
// one 39 columns to the right.
#pragma once

#include <array>

#include "console/console.h"
#include "store/card_record.h"

namespace qdex {

// The table is in form order (the TAB order of the card form): the four
// numbers come before the four labels there, unlike the stored order.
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

// Where field sits in the frame.
constexpr const CardFieldPlace& PlaceOf(CardField field) {
  for (const CardFieldPlace& place : kCardFieldPlaces) {
    if (place.Field == field) return place;
  }
  return kCardFieldPlaces[0];  // not reached: every field has a place
}

static_assert(
    [] {
      for (int f = 0; f < kTextFieldCount; ++f) {
        if (PlaceOf(static_cast<CardField>(f)).Field != static_cast<CardField>(f)) return false;
      }
      return true;
    }(),
    "every field of a card has its place in the frame");

// Every field of the card at its place (moved right by column_offset) in
// AttrData, each at its own length: nothing is padded, an empty field
// writes nothing. A telephone number is cut at its form width.
void ShowCardFields(Console& con, const CardRecord& card, int column_offset = 0);
// Blanks over every field's place, in AttrData, with the blank widths.
void ClearCardFields(Console& con, int column_offset = 0);

}  // namespace qdex
