// The card screen: the frame with its labels, the title block and command
// panel on the right, and a card's fields in the frame.

#include <string>
#include <string_view>

#include "browser/browser.h"
#include "browser/browser_internal.h"
#include "console/console_output.h"
#include "console/screen.h"
#include "views/card_screen_layout.h"

namespace qdex {
namespace {

constexpr int kFrameInner = 38;  // between the two double lines
constexpr int kPanelInner = 27;  // between the two full blocks

// Code page 437 glyphs of the frame and the panel.
constexpr char kTopLeft = '\xC9';
constexpr char kDoubleLine = '\xCD';
constexpr char kTopRight = '\xBB';
constexpr char kDoubleBar = '\xBA';
constexpr char kBottomLeft = '\xC8';
constexpr char kBottomRight = '\xBC';
constexpr char kTeeLeft = '\xC7';
constexpr char kSingleLine = '\xC4';
constexpr char kTeeRight = '\xB6';
constexpr char kFullBlock = '\xDB';
constexpr char kUpperHalf = '\xDF';
constexpr char kLowerHalf = '\xDC';
constexpr char kArrowUp = '\x18';
constexpr char kArrowDown = '\x19';

std::string Padded(std::string_view text, int width) {
  std::string row(text);
  row.resize(static_cast<std::size_t>(width), ' ');
  return row;
}

std::string FrameRow(std::string_view inner) {
  return kDoubleBar + Padded(inner, kFrameInner) + kDoubleBar + ' ';
}

std::string FrameLine(char left, char line, char right) {
  return left + std::string(kFrameInner, line) + right + ' ';
}

std::string PanelRow(std::string_view inner) {
  return kFullBlock + Padded(inner, kPanelInner) + kFullBlock;
}

std::string PanelLine(char line) {
  return kFullBlock + std::string(kPanelInner, line) + kFullBlock;
}

void DrawFrame(Console& con) {
  const std::string separator = FrameLine(kTeeLeft, kSingleLine, kTeeRight);
  const std::string phone_line = FrameRow("                         (          ) ");
  const std::string empty_line = FrameRow("");
  WriteAt(con, 1, 1, AttrFrame, FrameLine(kTopLeft, kDoubleLine, kTopRight));
  WriteAt(con, 1, 2, AttrFrame, FrameRow(" L Name:"));
  WriteAt(con, 1, 3, AttrFrame, FrameRow(" F Name:"));
  WriteAt(con, 1, 4, AttrFrame, FrameRow("    c/o"));
  WriteAt(con, 1, 5, AttrFrame, FrameRow(" Addr 1:"));
  WriteAt(con, 1, 6, AttrFrame, FrameRow(" Addr 2:"));
  WriteAt(con, 1, 7, AttrFrame, FrameRow("   City:                     ST:"));
  WriteAt(con, 1, 8, AttrFrame, FrameRow("    ZIP:"));
  WriteAt(con, 1, 9, AttrFrame, separator);
  WriteAt(con, 1, 10, AttrFrame, FrameRow("  Phone:                 (          ) "));
  for (int row = 11; row <= 13; ++row) WriteAt(con, 1, row, AttrFrame, phone_line);
  WriteAt(con, 1, 14, AttrFrame, separator);
  WriteAt(con, 1, 15, AttrFrame, FrameRow("  Notes:"));
  for (int row = 16; row <= 21; ++row) WriteAt(con, 1, row, AttrFrame, empty_line);
  WriteAt(con, 1, 22, AttrFrame, FrameLine(kBottomLeft, kDoubleLine, kBottomRight));
}

void DrawPanel(Console& con) {
  auto frame = [&con](int row, const std::string& text) {
    WriteAt(con, kPanelColumn, row, AttrFrame, text);
  };
  frame(1, std::string(kPanelInner + 2, kFullBlock));
  WriteAt(con, kPanelColumn, 2, AttrInput, "      >>> QUENDIREX <<<      ");
  WriteAt(con, kPanelColumn, 3, AttrInput, std::string(kPanelInner + 2, ' '));
  frame(5, PanelLine(kUpperHalf));
  frame(6, PanelRow(" COMMANDS:"));
  frame(7, PanelRow(""));
  frame(8, PanelRow(" F1 -- HELP    F2 -- EDIT"));
  frame(9, PanelRow(" F3 -- ADD     F4 -- DEL"));
  frame(10, PanelRow(" F5 -- DOS     F6 -- FIND"));
  frame(11, PanelRow(" F7 -- PACK    F8 -- CALL"));
  frame(12, PanelRow(" F9 -- PRINT  F10 -- EXIT"));
  frame(13, PanelRow(""));
  frame(14, PanelRow("   TAB   -- SPEED SEARCH"));
  frame(15, PanelRow(std::string("   ") + kArrowUp + kArrowDown + "    -- Browse Fwd/Bck"));
  frame(16, PanelRow("   HOME  -- Top of File"));
  frame(17, PanelRow("   END   -- Scan File"));
  frame(18, PanelRow(std::string("   ") + kArrowUp + "F10  -- Quick Exit"));
  frame(19, PanelLine(kLowerHalf));
}

}  // namespace

void DrawCardScreen(Browser& browser) {
  Console& con = browser.Con;
  ClearScreen(con);
  DrawFrame(con);
  if (CardCount(browser) == 0) {
    WriteAt(con, kPanelColumn, 22, AttrInput, "  >>> DATA FILE IS EMPTY <<<  ");
  }
  DrawPanel(con);
}

bool ValidName(const CardRecord& card) {
  std::string_view name = card.LastName.View();
  return !name.empty() && static_cast<unsigned char>(name.front()) > 32;
}

}  // namespace qdex
