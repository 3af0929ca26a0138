// The duplicate dialogue's screen: two card panels side by side sharing
// the divider at column 40, card A (the stored one) on the left and card B
// (the source's) 39 columns further right, and the question below them.
#include <string>
#include <string_view>

#include "console/console_output.h"
#include "console/screen.h"
#include "merge/merge.h"
#include "views/card_view.h"

namespace qdex {
namespace {

constexpr int kPanelWidth = 79;   // outer border to outer border
constexpr int kSecondPanel = 39;  // columns from a left-panel place to its right-panel twin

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
  WriteAt(con, 1, 1, AttrFrame, FrameLine(kTopLeft, kDoubleLine, kTopTee, kTopRight));
  for (int row = 2; row <= 21; ++row) {
    std::string line;
    if (row == 9 || row == 14) {
      line = FrameLine(kTeeLeft, kSingleLine, kCross, kTeeRight);
    } else {
      line = FrameLine(kDoubleBar, ' ', kDoubleBar, kDoubleBar);
      for (const Label& label : kLabels) {
        if (label.Row == row) PutTwice(line, label.Column, label.Text);
      }
      if (row >= 10 && row <= 13) {
        PutTwice(line, 27, "(");
        PutTwice(line, 38, ")");
      }
    }
    WriteAt(con, 1, row, AttrFrame, line);
  }
  WriteAt(con, 1, 22, AttrFrame, FrameLine(kBottomLeft, kDoubleLine, kBottomTee, kBottomRight));
  WriteAt(con, 1, 23, AttrFrame, "[A]");
  WriteAt(con, 77, 23, AttrFrame, "[B]");
}

void ShowDuplicatePair(Console& con, const CardRecord& stored, const CardRecord& source) {
  ClearScreen(con);
  DrawMergePanels(con);
  ShowCardFields(con, stored, 0);
  ShowCardFields(con, source, kSecondPanel);
  ShowCursor(con);
}

}  // namespace qdex
