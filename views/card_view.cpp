#include "views/card_view.h"

#include <string>
#include <string_view>

#include "console/screen.h"

namespace qdex {

namespace {

bool IsNumberField(CardField field) {
  for (int k = 0; k < kPhoneCount; ++k) {
    if (field == PhoneNumberField(k)) return true;
  }
  return false;
}

}  // namespace

void ShowCardFields(Console& con, const CardRecord& card, int column_offset) {
  for (const CardFieldPlace& place : kCardFieldPlaces) {
    std::string_view text = CardTextView(card, place.Field);
    // A stored number may be longer than its field; cut there, it leaves
    // the label's "(" and the label as they are.
    if (IsNumberField(place.Field))
      text = text.substr(0, static_cast<std::size_t>(place.FormWidth));
    WriteAt(con, place.Column + column_offset, place.Row, AttrData, text);
  }
}

void ClearCardFields(Console& con, int column_offset) {
  for (const CardFieldPlace& place : kCardFieldPlaces) {
    WriteAt(con, place.Column + column_offset, place.Row, AttrData,
            std::string(static_cast<std::size_t>(place.BlankWidth), ' '));
  }
}

}  // namespace qdex
