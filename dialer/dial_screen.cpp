/*
 * Offers a card's telephone numbers one at a time in an editable field and hands the chosen or
 * hand-typed one to DialNumber. DialScreen takes the numbers through DialSlotsOf and keeps edits
 * in that copy, so they last while the user moves between numbers and are gone on return. Its
 * outer loop shows one slot, its inner loop edits it until a key leaves the field, and the switch
 * then dials, moves, quits or passes to ManualDial.
 */
#include "dialer/dial_screen.h"

#include "console/console_output.h"
#include "console/field_editor.h"
#include "console/keyboard.h"
#include "console/screen.h"
#include "dialer/dial_codes.h"
#include "views/card_screen_layout.h"
#include "views/card_view.h"

namespace qdex {
namespace {

constexpr int kSlotWidth = 14;
constexpr std::size_t kSlotMax = 20;
// The dial box stands on the message rows; the number is edited on its
// middle row, where the key help stands beside the box.
constexpr int kNumberRow = kMiddleMessageRow;
constexpr int kFieldColumn = 21;
constexpr int kHelpColumn = 43;
constexpr int kManualWidth = 18;
// The control code that ends the number editor and starts it again.
constexpr KeyCode kKeyRestart = 31;

// The loops and the switch of DialScreen can act on a key only if it is listed here; kKeyListEnd
// closes the list, so new keys go before it.
constexpr KeyCode kSlotExitKeys[] = {kKeyF1,   kKeyF2,    kKeyPgUp, kKeyPgDn,    kKeyUp,
                                     kKeyDown, kKeyEnter, kKeyEsc,  kKeyRestart, kKeyListEnd};

// Code page 437 box lines.
constexpr const char* kBoxTop =
    "\xDA\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xBF ";
constexpr const char* kBoxMiddle = "\xB3 Number to DIAL =>                    \xB3 ";
constexpr const char* kBoxBottom =
    "\xC0\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xD9 ";

std::string Blanks(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

void DrawDialBox(Console& con) {
  WriteAt(con, 1, kTopMessageRow, AttrFrame, kBoxTop);
  WriteAt(con, 1, kNumberRow, AttrFrame, kBoxMiddle);
  WriteAt(con, 1, kBottomMessageRow, AttrFrame, kBoxBottom);
  WriteAt(con, kHelpColumn, kNumberRow, AttrData, "\x18\x19");
  WriteAt(con, 45, kNumberRow, AttrFrame, " Chg Nbr");
  WriteAt(con, 55, kNumberRow, AttrData, "PF1");
  WriteAt(con, 58, kNumberRow, AttrFrame, " Manual Dial");
  WriteAt(con, 71, kNumberRow, AttrData, "PF2");
  WriteAt(con, 75, kNumberRow, AttrFrame, "Quit");
}

// Columns 21 to 38 are cleared, short of the box's right edge in column 40, so that a short number
// is not followed by the tail of the one before.
void BlankNumberField(Console& con) {
  WriteAt(con, kFieldColumn, kNumberRow, AttrFrame, Blanks(18));
}

// Slot s on the card's telephone row, highlighted or as the card shows it:
// within the number's cells, so that a longer slot (the dial field shows it
// whole) leaves the label's "(" and the label alone.
void ShowSlotOnCard(Console& con, const CardRecord& card, const std::string& whole_slot, int s,
                    bool highlight) {
  const CardFieldPlace& number = PlaceOf(PhoneNumberField(s - 1));
  const CardFieldPlace& label_place = PlaceOf(PhoneLabelField(s - 1));
  const std::string_view label = card.Phones[static_cast<std::size_t>(s - 1)].Label.View();
  const std::string slot = whole_slot.substr(0, static_cast<std::size_t>(kSlotWidth));
  if (highlight) {
    WriteAt(con, number.Column, number.Row, AttrInput, slot);
    WriteAt(con, label_place.Column, label_place.Row, AttrInput, label);
  } else {
    // Padding wipes what an edit removed: a slot shortened from 12 characters to 8 is written with
    // 6 blanks, which clear the last 4 old characters.
    std::string padded = slot;
    if (padded.size() < static_cast<std::size_t>(kSlotWidth)) padded.resize(kSlotWidth, ' ');
    WriteAt(con, number.Column, number.Row, AttrData, padded);
    WriteAt(con, label_place.Column, label_place.Row, AttrData, label);
  }
}

void ManualDial(Modem& modem) {
  Console& con = modem.Con;
  BlankNumberField(con);
  // The two blanks at the end carry the text to column 78, over the whole of the "Quit" it
  // replaces; without them "it" would stay.
  WriteAt(con, kHelpColumn, kNumberRow, AttrData, "Enter Number to DIAL (PF2  Aborts)  ");
  GoToXY(con, kFieldColumn, kNumberRow);
  ShowCursor(con);
  std::string typed;
  KeyCode key = EditLine(con, typed, kManualWidth, AttrData, FormExitKeys);
  HideCursor(con);
  if (key != kKeyF2) DialNumber(modem, typed);
}

}  // namespace

std::array<std::string, kPhoneCount> DialSlotsOf(const CardRecord& card) {
  std::array<std::string, kPhoneCount> slots;
  for (std::size_t n = 0; n < slots.size(); ++n) {
    std::string_view number = card.Phones[n].Number.View();
    // An empty last name marks the empty card, so its numbers are not offered even if some are
    // filled in.
    if (card.LastName.Empty() || number.size() <= 3) {
      slots[n] = Blanks(kSlotWidth);
    } else {
      slots[n] = std::string(number.substr(0, std::min(number.size(), kSlotMax)));
    }
  }
  return slots;
}

void DialScreen(Modem& modem, const CardRecord& card) {
  Console& con = modem.Con;
  ClearArea(con, kMessageRows);
  // This test must come before any dialing: DialNumber uses ComPort as a port index, which
  // kDialingDisabled is not.
  if (modem.Header.ComPort == kDialingDisabled) {
    GoToXY(con, 9, kTopMessageRow);
    Write(con, "DIALING DISABLED -- Use QDEXINST to change.  Press any key...");
    ReadKeyCode(con);
    return;
  }
  std::array<std::string, kPhoneCount> slots = DialSlotsOf(card);
  ShowDialCodes(con, modem.Header.DialCodes, 1);
  DrawDialBox(con);

  int s = 1;
  for (;;) {
    std::string& slot = slots[static_cast<std::size_t>(s - 1)];
    BlankNumberField(con);
    WriteAt(con, kFieldColumn, kNumberRow, AttrData, slot);
    ShowSlotOnCard(con, card, slot, s, true);

    // Edits go to a copy: Esc drops them and the field is edited again.
    std::string copy = slot;
    KeyCode key = 0;
    // The page keys leave the copy alone, so a half-edited number survives a look at the other
    // codes. Esc also stays in the loop; the remaining exit keys leave it.
    for (;;) {
      GoToXY(con, kFieldColumn, kNumberRow);
      SetInsertMode(con, true);
      key = EditDialNumber(con, copy, kSlotWidth, AttrData, kSlotExitKeys);
      if (key == kKeyEsc) {
        copy = slot;
      } else if (key == kKeyPgUp) {
        ShowDialCodes(con, modem.Header.DialCodes, 1);
      } else if (key == kKeyPgDn) {
        ShowDialCodes(con, modem.Header.DialCodes, 2);
      } else {
        break;
      }
    }
    // Insert mode goes off before the key is acted on, so that ManualDial's editor does not
    // inherit it.
    SetInsertMode(con, false);
    // The edit is stored whichever key left the loop, so a number changed and left with the Down
    // key is still changed when the user comes back to it.
    slot = copy;
    ShowSlotOnCard(con, card, slot, s, false);

    switch (key) {
      case kKeyEnter:
        HideCursor(con);
        DialNumber(modem, slot);
        return;
      case kKeyF2:
        HideCursor(con);
        return;
      case kKeyUp:
        s = s == 1 ? kPhoneCount : s - 1;
        break;
      case kKeyDown:
        s = s == kPhoneCount ? 1 : s + 1;
        break;
      case kKeyF1:
        ManualDial(modem);
        return;
      default:  // the control code 31: the same slot again
        break;
    }
  }
}

}  // namespace qdex
