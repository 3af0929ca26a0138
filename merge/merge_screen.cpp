// The duplicate dialogue's screen: two card panels side by side sharing
// the divider at column 40, card A (the stored one) on the left and card B
// (the source's) 39 columns further right, and the question below them.
#include <string>
#include <string_view>

#include "console/console_output.h"
#include "console/screen.h"
#include "merge/merge.h"
#include "views/card_screen_layout.h"
#include "views/card_view.h"

namespace qdex {
namespace {

constexpr int kPanelWidth = 79;   // outer border to outer border
constexpr int kSecondPanel = 39;  // columns from a left-panel place to its right-panel twin

// The panels stand on the card frame's rows, with its two separators: one
// above the telephones, one below them; the letters that name the panels
// stand below them on the top message row, under their outer borders.
constexpr CardFieldPlace kFirstNumber = PlaceOf(CardField::Number1);
constexpr CardFieldPlace kLastNumber = PlaceOf(CardField::Number4);
constexpr CardFieldPlace kFirstLabel = PlaceOf(CardField::Label1);
constexpr int kUpperSeparatorRow = kFirstNumber.Row - 1;
constexpr int kLowerSeparatorRow = kLastNumber.Row + 1;

// Code page 437 glyphs of the frame.
constexpr char kTopLeft = '\xC9';
constexpr char kTopTee = '\xCB';
constexpr char kTopRight = '\xBB';
constexpr char kBottomLeft = '\xC8';
constexpr char kBottomTee = '\xCA';
constexpr char kBottomRight = '\xBC';
constexpr char kDoubleLine = '\xCD';
constexpr char kDoubleBar = '\xBA';
constexpr char kTeeLeft = '\xC7';
constexpr char kCross = '\xD7';
constexpr char kTeeRight = '\xB6';
constexpr char kSingleLine = '\xC4';

// A frame row: left, middle and right at columns 1, 40 and 79, fill between.
std::string FrameLine(char left, char fill, char middle, char right) {
  std::string row(kPanelWidth, fill);
  row[0] = left;
  row[39] = middle;
  row[kPanelWidth - 1] = right;
  return row;
}

// Puts text at a column (from 1) of a row, in both panels.
void PutTwice(std::string& row, int column, std::string_view text) {
  for (int at : {column, column + kSecondPanel}) {
    row.replace(static_cast<std::size_t>(at - 1), text.size(), text);
  }
}

struct Label {
  int Row;
  int Column;
  std::string_view Text;
};

// The left panel's labels; the right panel repeats them 39 columns on.
constexpr Label kLabels[] = {
    {2, 3, "L Name:"}, {3, 3, "F Name:"}, {4, 6, "c/o"},  {5, 3, "Addr 1:"}, {6, 3, "Addr 2:"},
    {7, 5, "City:"},   {7, 31, "ST:"},    {8, 6, "ZIP:"}, {10, 4, "Phone:"}, {15, 4, "Notes:"},
};

}  // namespace

void DrawMergePanels(Console& con) {
  const int left = kCardFrame.Left;
  WriteAt(con, left, kCardFrame.Top, AttrFrame,
          FrameLine(kTopLeft, kDoubleLine, kTopTee, kTopRight));
  for (int row = kCardFrame.Top + 1; row < kCardFrame.Bottom; ++row) {
    std::string line;
    if (row == kUpperSeparatorRow || row == kLowerSeparatorRow) {
      line = FrameLine(kTeeLeft, kSingleLine, kCross, kTeeRight);
    } else {
      line = FrameLine(kDoubleBar, ' ', kDoubleBar, kDoubleBar);
      for (const Label& label : kLabels) {
        if (label.Row == row) PutTwice(line, label.Column, label.Text);
      }
      // The labels' parentheses, either side of the label's place.
      if (row >= kFirstNumber.Row && row <= kLastNumber.Row) {
        PutTwice(line, kFirstLabel.Column - 1, "(");
        PutTwice(line, kFirstLabel.Column + kFirstLabel.FormWidth, ")");
      }
    }
    WriteAt(con, left, row, AttrFrame, line);
  }
  WriteAt(con, left, kCardFrame.Bottom, AttrFrame,
          FrameLine(kBottomLeft, kDoubleLine, kBottomTee, kBottomRight));
  WriteAt(con, left, kTopMessageRow, AttrFrame, "[A]");
  WriteAt(con, left + kPanelWidth - 3, kTopMessageRow, AttrFrame, "[B]");  // ends under the border
}

void ShowDuplicatePair(Console& con, const CardRecord& stored, const CardRecord& source) {
  ClearScreen(con);
  DrawMergePanels(con);
  ShowCardFields(con, stored, 0);
  ShowCardFields(con, source, kSecondPanel);
  ShowCursor(con);
}

}  // namespace qdex
