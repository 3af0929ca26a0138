// F6 and the names on the command line: the find prompt, the key search
// and the general search. Both searches read their candidates into a work
// card, so that the card on screen stays current until one is accepted,
// and both put the index cursor back on that card when nothing is.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "browser/browser.h"
#include "browser/browser_internal.h"
#include "console/console_output.h"
#include "console/field_editor.h"
#include "console/keyboard.h"
#include "console/screen.h"
#include "console/text_utils.h"
#include "platform/letter_fold.h"
#include "store/card_ops.h"
#include "store/card_walk.h"
#include "store/name_index.h"

namespace qdex {
namespace {

// The key typed at the prompt is a last name's share of the name key; one
// given on the command line may reach into the first name.
constexpr int kPromptKeyWidth = 15;
constexpr std::size_t kPresetKeyLength = 20;

// The key is typed on the top message row; the help beside it takes two rows.
constexpr int kPromptColumn = 24;
constexpr int kHelpColumn = 45;

constexpr int kPollMs = 100;

// Ctrl-Enter, ESC, Enter and the keys that only leave the field and come
// straight back to it.
constexpr KeyCode kFindExitKeys[] = {kKeyCtrlEnter, kKeyEsc,      kKeyF10, kKeyUp,     kKeyDown,
                                     kKeyEnter,     kKeyShiftTab, kKeyTab, kKeyListEnd};

bool EndsThePrompt(KeyCode key) {
  return key == kKeyEnter || key == kKeyCtrlEnter || key == kKeyEsc;
}

// The message leaves the key that ends it waiting: the command loop drops
// it, so any key will do.
void ShowNoMatch(Console& con) {
  ClearArea(con, kMessageRows);
  GoToXY(con, kMessageColumn, kTopMessageRow);
  Write(con, "No matching records found.  Press RETURN ");
  while (!KeyWaiting(con)) Delay(con, kPollMs);
}

void OfferCandidate(Browser& browser, const CardRecord& card) {
  Console& con = browser.Con;
  ClearArea(con, kPromptRows);
  ClearCardFields(browser.Con);
  ShowCardFields(browser.Con, card);
  GoToXY(con, kMessageColumn, kTopMessageRow);
  Write(con, "Is this the one? ");
}

// "Is this the one?" takes raw characters, so the two halves of an
// extended key are refused one after the other.
bool AcceptedByUser(Console& con) {
  for (;;) {
    const char c = UpperChar(static_cast<char>(ReadKeyboardChar(con)));
    if (c == 'Y' || c == kKeyEnter) return true;
    if (c == 'N') return false;
    Beep(con);
  }
}

// The first card whose name key begins with key; holes are never
// candidates, and when only holes match nothing is found.
bool FirstCardWithKey(Store& store, CardRecord& card, std::string_view key) {
  if (!FindLiveEntry(store, key)) return false;
  ReadCurrentCard(store, card);
  return true;
}

// Further candidates are compared with the last name itself, not with the
// blank-filled name key: a key ending in a blank stops at the next card.
bool LastNameBeginsWith(const CardRecord& card, std::string_view key) {
  return UpperCase(card.LastName.View().substr(0, key.size())) == key;
}

// The names and "c/o" line as one text and the notes as another, so that a
// key with ";" can run from one name field into the next but never from
// the "c/o" line into the notes. Read from the packed record's fields where
// they stand, so that only the cards offered are decoded whole.
bool HasFoldedKey(const PackedFields& card, std::string_view folded_key) {
  auto text = [&card](CardField field) { return card.Texts[static_cast<std::size_t>(field)]; };
  const std::string_view names[] = {text(CardField::LastName), text(CardField::FirstName),
                                    text(CardField::CareOf)};
  std::array<std::string_view, kNoteLines> notes;
  for (int i = 0; i < kNoteLines; ++i) notes[static_cast<std::size_t>(i)] = text(NoteField(i));
  return FoldedKeyInOrderedFields(names, folded_key) || FoldedKeyInOrderedFields(notes, folded_key);
}

}  // namespace

int FindPrompt(Browser& browser, const std::string& preset) {
  Console& con = browser.Con;
  ShowCursor(con);
  if (!preset.empty()) return KeySearch(browser, UpperCase(preset).substr(0, kPresetKeyLength));

  WriteAt(con, 6, kTopMessageRow, AttrText, "Enter search key:                         ");
  WriteAt(con, kHelpColumn, kTopMessageRow, AttrText, "Press ENTER for Key Search,");
  WriteAt(con, kHelpColumn, kMiddleMessageRow, AttrText, "      CTRL-ENTER for General Search.");
  std::string text;
  KeyCode key;
  do {
    GoToXY(con, kPromptColumn, kTopMessageRow);
    key = EditLine(con, text, kPromptKeyWidth, AttrInput, kFindExitKeys);
  } while (!EndsThePrompt(key));
  // Nothing typed: the prompt stays until the command loop redraws.
  if (text.empty()) return 0;

  const std::string search = UpperCase(text.substr(0, kPromptKeyWidth));
  ClearArea(con, kPromptRows);
  if (key == kKeyEnter) return KeySearch(browser, search);
  if (key == kKeyCtrlEnter) return GeneralSearch(browser, search);
  return 0;
}

int KeySearch(Browser& browser, const std::string& key) {
  Console& con = browser.Con;
  Store& store = browser.CardStore;
  CardRecord work = browser.CurrentCard;
  const CursorMark shown_entry = RememberCursor(store);
  int result = 0;
  if (!FirstCardWithKey(store, work, key)) {
    ShowNoMatch(con);
  } else {
    for (;;) {
      OfferCandidate(browser, work);
      ShowCursor(con);
      if (AcceptedByUser(con)) {
        browser.CurrentCard = work;
        result = 1;
        break;
      }
      NextCard(store, work);
      if (!LastNameBeginsWith(work, key)) {
        ShowNoMatch(con);
        PutCursorBack(store, shown_entry);
        break;
      }
    }
  }
  HideCursor(con);
  return result;
}

int GeneralSearch(Browser& browser, const std::string& key) {
  Console& con = browser.Con;
  Store& store = browser.CardStore;
  const CursorMark shown_entry = RememberCursor(store);
  int result = 0;
  if (CardCount(browser) == 0) {
    ShowNoMatch(con);
    HideCursor(con);
    return result;
  }
  CardRecord work = browser.CurrentCard;
  // Every card once, in name order, read from the data file in large blocks.
  CardWalk walk(store);
  if (!WalkToFirstCard(walk)) {
    ShowNoMatch(con);
    PutCursorBack(store, shown_entry);
    HideCursor(con);
    return result;
  }
  // Letters compare without case and without their accents.
  const std::string folded_key = FoldText(key);
  // The message is written again only after an offer has replaced it.
  bool searching_shown = false;
  // The clock is read every few hundred cards, not at each (a card takes a
  // microsecond or two at most): the screen still goes out every 100 ms.
  constexpr unsigned kCardsBetweenPulses = 256;
  unsigned cards_since_pulse = 0;
  for (;;) {
    if (!searching_shown) {
      WriteAt(con, kMessageColumn, kTopMessageRow, AttrTextBlink, "Searching...      ");
      searching_shown = true;
      cards_since_pulse = 0;
    }
    if (cards_since_pulse++ % kCardsBetweenPulses == 0) Pulse(con);
    const std::span<const std::uint8_t> bytes = WalkCardBytes(walk);
    if (PackedCardMayHold(bytes, folded_key) && HasFoldedKey(SplitPackedCard(bytes), folded_key)) {
      ReadWalkCard(walk, work);
      searching_shown = false;
      OfferCandidate(browser, work);
      if (AcceptedByUser(con)) {
        browser.CurrentCard = work;
        result = 1;
        break;
      }
    }
    if (!WalkToNextCard(walk)) {
      ShowNoMatch(con);
      PutCursorBack(store, shown_entry);
      break;
    }
  }
  HideCursor(con);
  return result;
}

}  // namespace qdex
