// The one-line field editors. The work string holds the text and then
// blanks up to the width; len counts the characters of it that are text.
// pos is the cursor's cell in the field, from 1, always taken from the
// console cursor.
#include "console/field_editor.h"

#include <cstddef>

#include "console/screen.h"

namespace qdex {

namespace {

enum class Flavour { Line, DialNumber };

constexpr KeyCode kStripGroup = '/';

std::string Padded(const std::string& text, int width) {
  std::string work = text;
  if (static_cast<int>(work.size()) < width) work.resize(static_cast<std::size_t>(width), ' ');
  return work;
}

class FieldEdit {
 public:
  FieldEdit(Console& con, std::string& field, int width, std::uint8_t attr, Flavour flavour)
      : con_(con),
        field_(field),
        width_(width),
        attr_(attr),
        flavour_(flavour),
        column_(CursorColumn(con)),
        row_(CursorRow(con)),
        len_(static_cast<int>(field.size())),
        entry_attr_(ReadAttrAt(con, column_, row_)),
        work_(Padded(field, width)) {}

  KeyCode Run(KeyList exits) {
    WriteAt(con_, column_, row_, attr_, work_);
    for (;;) {
      if (con_.InsertMode) {
        BlockCursor(con_);
      } else {
        NormalCursor(con_);
      }
      pos_ = CursorColumn(con_) - column_ + 1;
      WriteAt(con_, column_, row_, attr_, work_);
      const KeyCode key = ReadKeyCode(con_);
      if (KeyInList(key, exits)) {
        field_ = work_.substr(0, static_cast<std::size_t>(len_));
        // The field goes back to the colour it had, blanks included.
        WriteAt(con_, column_, row_, entry_attr_, work_);
        ShowCursor(con_);
        return key;
      }
      Act(key);
      SetCursorPos(con_, column_ + pos_ - 1, row_);
    }
  }

 private:
  void Act(KeyCode key) {
    switch (key) {
      case kKeyLeft:
        if (pos_ <= 1) {
          Beep(con_);
        } else {
          --pos_;
        }
        return;
      case kKeyRight:
        // Never further than the cell just after the text.
        if (pos_ == width_) {
          Beep(con_);
        } else if (pos_ + 1 <= len_ + 1) {
          ++pos_;
        }
        return;
      case kKeyCtrlLeft:
        pos_ = pos_ - 5 < 1 ? 1 : pos_ - 5;
        return;
      case kKeyCtrlRight:
        if (pos_ + 5 <= len_) {
          pos_ += 5;
        } else {
          pos_ = len_ > 0 ? len_ : 1;
        }
        return;
      case kKeyHome:
        pos_ = 1;
        return;
      case kKeyEnd:
        pos_ = len_ < width_ ? len_ + 1 : width_;
        return;
      case kKeyIns:
        con_.InsertMode = !con_.InsertMode;
        return;
      case kKeyDel:
        if (pos_ > len_) {
          Beep(con_);
        } else {
          RemoveAt(pos_);
        }
        return;
      case kKeyBackspace:
        if (pos_ <= 1) {
          Beep(con_);
        } else {
          RemoveAt(pos_ - 1);
          --pos_;
        }
        return;
      case kKeyEsc:
        work_ = Padded(field_, width_);
        len_ = static_cast<int>(field_.size());
        pos_ = 1;
        return;
      default:
        break;
    }
    if (flavour_ == Flavour::DialNumber && key == kStripGroup) {
      StripGroup();
    } else if (Typeable(key)) {
      Type(static_cast<char>(key));
    } else {
      Beep(con_);
    }
  }

  bool Typeable(KeyCode key) const {
    if (flavour_ == Flavour::DialNumber) return key >= 0 && key < 256;
    // Every character of the PC set from 31 up: accented letters, symbols,
    // box and block characters.
    return key >= 31 && key <= 255;
  }

  // Takes out the character at cell p; a blank comes in at the end.
  void RemoveAt(int p) {
    const auto index = static_cast<std::size_t>(p - 1);
    if (index < work_.size()) {
      work_.erase(index, 1);
      work_.push_back(' ');
    }
    if (len_ > 0) --len_;
  }

  void Type(char c) {
    if (con_.InsertMode) {
      if (len_ >= width_) {
        Beep(con_);
        return;
      }
      ++len_;
      std::size_t index = static_cast<std::size_t>(pos_ - 1);
      if (index > work_.size()) index = work_.size();
      work_.insert(index, 1, c);
      work_.pop_back();
      ++pos_;  // also when that takes the cursor just past the field
      return;
    }
    // On the last cell the character is stored and the beep says the field
    // is full; one cell past the field nothing is stored.
    if (pos_ >= width_) Beep(con_);
    if (pos_ <= width_) {
      work_[static_cast<std::size_t>(pos_ - 1)] = c;
      if (pos_ > len_) len_ = pos_;
      if (pos_ < width_) ++pos_;
    }
  }

  // Drops the text up to and including its first '-'; the cursor stays.
  void StripGroup() {
    const std::size_t dash = work_.find('-');
    if (dash == std::string::npos) return;
    const int cut = static_cast<int>(dash) + 1;
    work_ = Padded(work_.substr(dash + 1), width_);
    len_ = len_ > cut ? len_ - cut : 0;
  }

  Console& con_;
  std::string& field_;
  const int width_;
  const std::uint8_t attr_;
  const Flavour flavour_;
  const int column_;
  const int row_;
  int len_;
  const std::uint8_t entry_attr_;
  std::string work_;
  int pos_ = 1;
};

KeyCode Edit(Console& con, std::string& field, int width, std::uint8_t attr, KeyList exits,
             Flavour flavour) {
  SaveCursorShape(con);
  NormalCursor(con);
  FieldEdit edit(con, field, width, attr, flavour);
  return edit.Run(exits);
}

}  // namespace

KeyCode EditLine(Console& con, std::string& field, int width, std::uint8_t attr, KeyList exits) {
  return Edit(con, field, width, attr, exits, Flavour::Line);
}

KeyCode EditDialNumber(Console& con, std::string& field, int width, std::uint8_t attr,
                       KeyList exits) {
  return Edit(con, field, width, attr, exits, Flavour::DialNumber);
}

void SetInsertMode(Console& con, bool on) { con.InsertMode = on; }

}  // namespace qdex
