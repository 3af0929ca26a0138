// TAB: the speed search, which finds the card while its name is typed. The
// key it builds has the name key's layout: up to 15 characters of last name
// typed at columns 9 to 23 of the box, then, after TAB has filled the last
// name out to 15, up to 5 of first name at columns 33 to 37.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "browser/browser.h"
#include "console/console_output.h"
#include "console/keyboard.h"
#include "console/screen.h"
#include "console/text_utils.h"
#include "platform/letter_fold.h"
#include "store/card_ops.h"
#include "store/name_index.h"
#include "views/card_screen_layout.h"
#include "views/card_view.h"

namespace qdex {
namespace {

// The box stands on the message rows, the name typed on its middle row;
// the hints beside it stand where the command panel does above.
constexpr int kEntryRow = kMiddleMessageRow;

struct EntryPart {
  int FirstColumn;
  int EndColumn;  // the cell after the last one that takes a character
};
constexpr EntryPart kLastPart{9, 24};
constexpr EntryPart kFirstPart{33, 38};

constexpr const char* kBoxTop =
    "\xDA\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xBF";
constexpr const char* kBoxMiddle = "\xB3 Last:                  First:        \xB3";
constexpr const char* kBoxBottom =
    "\xC0\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xD9";

constexpr const char* kLastNameHint = "TAB for First Name           ";
constexpr const char* kFirstNameHint = "BKSP or BACKTAB for Last Name";

// Start and end lines of a cursor shape that shows nothing.
constexpr int kNoCursorLine = 15;

class SpeedSearchRun {
 public:
  explicit SpeedSearchRun(Browser& browser)
      : browser_(browser),
        con_(browser.Con),
        store_(browser.CardStore),
        before_(browser.CurrentCard),
        before_entry_(RememberCursor(browser.CardStore)) {}

  KeyCode Run() {
    DrawBox();
    KeyCode result = 0;
    for (;;) {
      WriteAt(con_, kPanelColumn, kEntryRow, AttrText,
              in_first_name_ ? kFirstNameHint : kLastNameHint);
      const KeyCode key = ReadKeyCode(con_);
      // Accented letters are letters too; other characters above "z" end it.
      if ((key >= ' ' && key <= 'z') ||
          (key > 127 && key < 256 && IsCp437Letter(static_cast<char>(key)))) {
        Type(static_cast<char>(key));
      } else if (key == kKeyBackspace) {
        Backspace();
      } else if (key == kKeyTab) {
        if (!in_first_name_) ToFirstName();
      } else if (key == kKeyShiftTab) {
        if (in_first_name_) {
          ToLastName();
        } else {
          Beep(con_);
        }
      } else if (key == kKeyEsc) {
        browser_.CurrentCard = before_;
        PutCursorBack(store_, before_entry_);
        break;
      } else if (key == kKeyEnter) {
        break;
      } else {
        result = key;
        break;
      }
    }
    SetCursorShape(con_, kNoCursorLine, kNoCursorLine);
    SetTextAttr(con_, AttrText);
    return result;
  }

 private:
  const EntryPart& Part() const { return in_first_name_ ? kFirstPart : kLastPart; }

  void DrawBox() {
    WriteAt(con_, 1, kTopMessageRow, AttrFrame, kBoxTop);
    WriteAt(con_, 1, kEntryRow, AttrFrame, kBoxMiddle);
    WriteAt(con_, 1, kBottomMessageRow, AttrFrame, kBoxBottom);
    WriteAt(con_, kPanelColumn, kEntryRow, AttrText, kLastNameHint);
    WriteAt(con_, kPanelColumn, kBottomMessageRow, AttrText, "ESC or RETURN to end.");
    GoToXY(con_, kLastPart.FirstColumn, kEntryRow);
    NormalCursor(con_);
    SetTextAttr(con_, AttrData);
  }

  // What a typed character can stand for in a name key: a..z as A..Z, as
  // the key has them; a letter of the code page above 127 as itself or its
  // case partner, since the key keeps such letters as the name has them.
  static std::vector<char> KeyBytesOf(char c) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (byte < 128) return {UpperChar(c)};
    char lower = c;
    const char upper = UpperLetter(c);
    if (upper == c) {
      for (int b = 128; b < 256; ++b) {
        if (b != byte && UpperLetter(static_cast<char>(b)) == c) lower = static_cast<char>(b);
      }
    }
    if (lower == upper) return {c};
    std::vector<char> both{lower, upper};
    if (static_cast<std::uint8_t>(both[0]) > static_cast<std::uint8_t>(both[1])) {
      std::swap(both[0], both[1]);
    }
    return both;
  }

  void Type(char c) {
    if (WhereX(con_) == Part().EndColumn) {
      Beep(con_);
      return;
    }
    const char shown = UpperLetter(c);
    Write(con_, std::string_view(&shown, 1));
    // Every key the text can stand for that some card's key continues, in
    // key order: the card shown is the first card of the first of them.
    std::vector<std::string> next;
    for (const std::string& key : keys_.back()) {
      for (char b : KeyBytesOf(c)) {
        std::string longer = key + b;
        if (FindLiveEntry(store_, longer)) next.push_back(std::move(longer));
      }
    }
    if (next.empty()) {
      Beep(con_);
      TakeBackOne();
      return;
    }
    FindCard(store_, browser_.CurrentCard, next.front());
    ClearCardFields(browser_.Con);
    ShowCardFields(browser_.Con, browser_.CurrentCard);
    keys_.push_back(std::move(next));
    if (!in_first_name_) typed_.push_back(shown);
  }

  // The card found for the longer key stays on screen.
  void Backspace() {
    if (WhereX(con_) > Part().FirstColumn) {
      TakeBackOne();
      keys_.pop_back();
      if (!in_first_name_) typed_.pop_back();
    } else if (in_first_name_) {
      ToLastName();
    } else {
      Beep(con_);
    }
  }

  void TakeBackOne() {
    const int column = WhereX(con_) - 1;
    GoToXY(con_, column, kEntryRow);
    WriteAt(con_, column, kEntryRow, AttrFrame, " ");
  }

  // The rest of the current card's last name completes the key to its 15
  // characters; it is shown as the card has it, in the box's colour. The
  // card's key begins with one of the keys typed so far, so the completed
  // key is the start of the card's own.
  void ToFirstName() {
    in_first_name_ = true;
    const std::string_view last_name = browser_.CurrentCard.LastName.View();
    std::string completion;
    for (std::size_t i = typed_.size(); i < kLastNameKeyPart; ++i) {
      completion.push_back(i < last_name.size() ? last_name[i] : ' ');
    }
    keys_.push_back({MakeNameKey(browser_.CurrentCard).substr(0, kLastNameKeyPart)});
    WriteAt(con_, WhereX(con_), kEntryRow, AttrFrame, completion);
    GoToXY(con_, kFirstPart.FirstColumn, kEntryRow);
    SetTextAttr(con_, AttrData);
  }

  // The completion and the first name go; what was typed of the last name
  // comes back, and the card shown stays.
  void ToLastName() {
    in_first_name_ = false;
    keys_.resize(typed_.size() + 1);
    WriteAt(con_, 1, kEntryRow, AttrFrame, kBoxMiddle);
    WriteAt(con_, kLastPart.FirstColumn, kEntryRow, AttrData, typed_);
    GoToXY(con_, kLastPart.FirstColumn + static_cast<int>(typed_.size()), kEntryRow);
  }

  Browser& browser_;
  Console& con_;
  Store& store_;
  const CardRecord before_;
  const CursorMark before_entry_;
  // keys_[n]: the name-key texts that the first n characters typed stand
  // for, each one some card's key begins with; TAB adds the completed last
  // name as one level.
  std::vector<std::vector<std::string>> keys_{{std::string()}};
  std::string typed_;  // the last name's characters as shown
  bool in_first_name_ = false;
};

}  // namespace

KeyCode SpeedSearch(Browser& browser) { return SpeedSearchRun(browser).Run(); }

}  // namespace qdex
