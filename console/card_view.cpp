/*
 * Draws and blanks a card's fields from one shared table of places, shifted by column_offset.
 */
#include "console/card_view.h"

#include <string>

#include "console/screen.h"

namespace qdex {

void ShowCardFields(Console& con, const CardRecord& card, int column_offset) {
  for (const CardFieldPlace& place : kCardFieldPlaces) {
    WriteAt(con, place.Column + column_offset, place.Row, AttrData,
            CardTextView(card, place.Field));
  }
}

void ClearCardFields(Console& con, int column_offset) {
  for (const CardFieldPlace& place : kCardFieldPlaces) {
    // Blanks the place's full width, whatever the text's length, so a shorter value shown next
    // leaves no old tail.
    WriteAt(con, place.Column + column_offset, place.Row, AttrData,
            std::string(static_cast<std::size_t>(place.BlankWidth), ' '));
  }
}

}  // namespace qdex
