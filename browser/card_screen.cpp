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
constexpr int kTitleBlockRow = 1;
constexpr int kCommandBoxRow = 5;
// The empty file's banner stands on the frame's bottom row.
constexpr int kBannerRow = kCardFrame.Bottom;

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

// The frame's rows from its top down.
void DrawFrame(Console& con) {
  const std::string separator = FrameLine(kTeeLeft, kSingleLine, kTeeRight);
  const std::string phone_line = FrameRow("                         (          ) ");
  const std::string empty_line = FrameRow("");
  WriteLines(con, kCardFrame.Left, kCardFrame.Top, AttrFrame,
             {FrameLine(kTopLeft, kDoubleLine, kTopRight),
              FrameRow(" L Name:"),
              FrameRow(" F Name:"),
              FrameRow("    c/o"),
              FrameRow(" Addr 1:"),
              FrameRow(" Addr 2:"),
              FrameRow("   City:                     ST:"),
              FrameRow("    ZIP:"),
              separator,
              FrameRow("  Phone:                 (          ) "),
              phone_line,
              phone_line,
              phone_line,
              separator,
              FrameRow("  Notes:"),
              empty_line,
              empty_line,
              empty_line,
              empty_line,
              empty_line,
              empty_line,
              FrameLine(kBottomLeft, kDoubleLine, kBottomRight)});
}

// The panel: the title block on top, one row free, then the box of the
// commands.
void DrawPanel(Console& con) {
  WriteAt(con, kPanelColumn, kTitleBlockRow, AttrFrame, std::string(kPanelInner + 2, kFullBlock));
  WriteLines(con, kPanelColumn, kTitleBlockRow + 1, AttrInput,
             {"      >>> QUENDIREX <<<      ", std::string(kPanelInner + 2, ' ')});
  WriteLines(
      con, kPanelColumn, kCommandBoxRow, AttrFrame,
      {PanelLine(kUpperHalf), PanelRow(" COMMANDS:"), PanelRow(""),
       PanelRow(" F1 -- HELP    F2 -- EDIT"), PanelRow(" F3 -- ADD     F4 -- DEL"),
       PanelRow(" F5 -- DOS     F6 -- FIND"), PanelRow(" F7 -- PACK    F8 -- CALL"),
       PanelRow(" F9 -- PRINT  F10 -- EXIT"), PanelRow(""), PanelRow("   TAB   -- SPEED SEARCH"),
       PanelRow(std::string("   ") + kArrowUp + kArrowDown + "    -- Browse Fwd/Bck"),
       PanelRow("   HOME  -- Top of File"), PanelRow("   END   -- Scan File"),
       PanelRow(std::string("   ") + kArrowUp + "F10  -- Quick Exit"), PanelLine(kLowerHalf)});
}

}  // namespace

void DrawCardScreen(Browser& browser) {
  Console& con = browser.Con;
  ClearScreen(con);
  DrawFrame(con);
  if (CardCount(browser) == 0) {
    WriteAt(con, kPanelColumn, kBannerRow, AttrInput, "  >>> DATA FILE IS EMPTY <<<  ");
  }
  DrawPanel(con);
}

bool ValidName(const CardRecord& card) {
  std::string_view name = card.LastName.View();
  return !name.empty() && static_cast<unsigned char>(name.front()) > 32;
}

}  // namespace qdex
