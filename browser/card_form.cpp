// The card form: the 23 fields of a card edited one after the other.

#include <algorithm>
#include <array>
#include <string>

#include "browser/browser.h"
#include "browser/browser_internal.h"
#include "console/console_output.h"
#include "console/field_editor.h"
#include "console/screen.h"

namespace qdex {

KeyCode EditCardForm(Browser& browser, CardRecord& card, char mode) {
  Console& con = browser.Con;
  NormalCursor(con);
  con.InsertMode = false;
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
