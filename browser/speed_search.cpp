// TAB: the speed search, which finds the card while its name is typed. The
// key it builds has the name key's layout: up to 15 characters of last name
// typed at columns 9 to 23 of the box, then, after TAB has filled the last
// name out to 15, up to 5 of first name at columns 33 to 37.

#include <cstddef>
#include <string>
#include <string_view>

#include "browser/browser.h"
#include "console/card_view.h"
#include "console/console_output.h"
#include "console/keyboard.h"
#include "console/screen.h"
#include "console/text_utils.h"
#include "store/card_ops.h"
#include "store/name_index.h"

namespace qdex {
namespace {

constexpr int kEntryRow = 24;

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
        before_entry_(browser.CardStore.Index.Current) {}

  KeyCode Run() {
    DrawBox();
    KeyCode result = 0;
    for (;;) {
      WriteAt(con_, 50, kEntryRow, AttrText, in_first_name_ ? kFirstNameHint : kLastNameHint);
      const KeyCode key = ReadKeyCode(con_);
      if (key >= ' ' && key <= 'z') {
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
        store_.Index.Current = before_entry_;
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
    WriteAt(con_, 1, 23, AttrFrame, kBoxTop);
    WriteAt(con_, 1, 24, AttrFrame, kBoxMiddle);
    WriteAt(con_, 1, 25, AttrFrame, kBoxBottom);
    WriteAt(con_, 50, 24, AttrText, kLastNameHint);
    WriteAt(con_, 50, 25, AttrText, "ESC or RETURN to end.");
    GoToXY(con_, kLastPart.FirstColumn, kEntryRow);
    NormalCursor(con_);
    SetTextAttr(con_, AttrData);
  }

  void Type(char c) {
    if (WhereX(con_) == Part().EndColumn) {
      Beep(con_);
      return;
    }
    const char upper = UpperChar(c);
    key_.push_back(upper);
    Write(con_, std::string_view(&upper, 1));
    if (FindCard(store_, browser_.CurrentCard, key_)) {
      ClearCardFields(browser_.Con);
      ShowCardFields(browser_.Con, browser_.CurrentCard);
    } else {
      TakeBackOne();  // FindCard has beeped
    }
  }

  // The card found for the longer key stays on screen.
  void Backspace() {
    if (WhereX(con_) > Part().FirstColumn) {
      TakeBackOne();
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
    if (!key_.empty()) key_.pop_back();
  }

  // The rest of the current card's last name completes the key to its 15
  // characters; it is shown as the card has it, in the box's colour.
  void ToFirstName() {
    in_first_name_ = true;
    typed_last_name_ = key_.size();
    const std::string_view last_name = browser_.CurrentCard.LastName.View();
    std::string completion;
    for (std::size_t i = key_.size(); i < kLastNameKeyPart; ++i) {
      completion.push_back(i < last_name.size() ? last_name[i] : ' ');
    }
    for (char c : completion) key_.push_back(UpperChar(c));
    WriteAt(con_, WhereX(con_), kEntryRow, AttrFrame, completion);
    GoToXY(con_, kFirstPart.FirstColumn, kEntryRow);
    SetTextAttr(con_, AttrData);
  }

  // The completion and the first name go; what was typed of the last name
  // comes back, and the card shown stays.
  void ToLastName() {
    in_first_name_ = false;
    key_.resize(typed_last_name_);
    WriteAt(con_, 1, kEntryRow, AttrFrame, kBoxMiddle);
    WriteAt(con_, kLastPart.FirstColumn, kEntryRow, AttrData, key_);
    GoToXY(con_, kLastPart.FirstColumn + static_cast<int>(key_.size()), kEntryRow);
  }

  Browser& browser_;
  Console& con_;
  Store& store_;
  const CardRecord before_;
  const NodeRef before_entry_;
  std::string key_;
  bool in_first_name_ = false;
  std::size_t typed_last_name_ = 0;
};

}  // namespace

KeyCode SpeedSearch(Browser& browser) { return SpeedSearchRun(browser).Run(); }

}  // namespace qdex
