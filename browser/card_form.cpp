// The card form: the 23 fields of a card edited one after the other.

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "browser/browser.h"
#include "browser/browser_internal.h"
#include "console/console_output.h"
#include "console/field_editor.h"
#include "console/screen.h"

namespace qdex {
namespace {

void ShowAt(Console& con, const CardFieldPlace& place, std::string_view text) {
  WriteAt(con, place.Column, place.Row, AttrData,
          std::string(static_cast<std::size_t>(place.BlankWidth), ' '));
  WriteAt(con, place.Column, place.Row, AttrData, text);
}

// The field editor shows a number longer than its field whole, over the
// label's "(" and the label; once the field is left, telephone k's row is
// put back as the card screen shows it: the number cut at its field, the
// frame, the label.
void RestorePhoneRow(Console& con, const CardRecord& card, int k) {
  const CardFieldPlace& number = PlaceOf(PhoneNumberField(k));
  const CardFieldPlace& label = PlaceOf(PhoneLabelField(k));
  const std::string_view text = card.Phones[static_cast<std::size_t>(k)].Number.View();
  ShowAt(con, number, text.substr(0, static_cast<std::size_t>(number.FormWidth)));
  WriteAt(con, number.Column + number.BlankWidth, number.Row, AttrFrame, " (");
  ShowAt(con, label, card.Phones[static_cast<std::size_t>(k)].Label.View());
}

}  // namespace

KeyCode EditCardForm(Browser& browser, CardRecord& card, char mode) {
  Console& con = browser.Con;
  NormalCursor(con);
  SetInsertMode(con, false);
  CardRecord work = card;

  // An existing card cannot be saved and continued with a new one, so F9
  // is left out of the exit keys: the field editor then refuses it.
  std::array<KeyCode, std::size(FormExitKeys)> exits{};
  std::copy(std::begin(FormExitKeys), std::end(FormExitKeys), exits.begin());
  if (mode == 'E') std::replace(exits.begin(), exits.end(), kKeyF9, KeyCode{0});

  int field = 0;
  for (;;) {
    const CardFieldPlace& place = kCardFieldPlaces[static_cast<std::size_t>(field)];
    GoToXY(con, place.Column, place.Row);
    std::string text(CardTextView(work, place.Field));
    KeyCode key = EditLine(con, text, place.FormWidth, AttrInput, exits);
    CardText(work, place.Field).Assign(text);
    for (int k = 0; k < kPhoneCount; ++k) {
      if (place.Field == PhoneNumberField(k) &&
          text.size() > static_cast<std::size_t>(place.FormWidth)) {
        RestorePhoneRow(con, work, k);
      }
    }
    switch (key) {
      case kKeyEnter:
      case kKeyTab:
      case kKeyDown:
        field = (field + 1) % kTextFieldCount;
        break;
      case kKeyShiftTab:
      case kKeyUp:
        field = (field + kTextFieldCount - 1) % kTextFieldCount;
        break;
      case kKeyF9:
      case kKeyF10:
        card = work;
        HideCursor(con);
        return key;
      default:  // F2
        HideCursor(con);
        return kKeyF2;
    }
  }
}

}  // namespace qdex
