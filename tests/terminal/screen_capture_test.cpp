// Reading a tmux capture back into cells: the journeys compare glyphs and
// PC attributes at exact columns, so the reader must place and colour
// every cell right.

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>

#include "tests/support/tmux_session.h"

namespace qdex::test {
namespace {

struct CellCase {
  const char* Name;
  const char* Capture;
  int Column;
  int Row;
  const char* Glyph;
  std::uint8_t Attr;
};

void PrintTo(const CellCase& c, std::ostream* out) { *out << c.Name; }

class CaptureCellTest : public ::testing::TestWithParam<CellCase> {};

TEST_P(CaptureCellTest, PlacesAndColoursTheCell) {
  const CellCase& c = GetParam();
  const Screen screen = Screen::FromStyledCapture(c.Capture);
  EXPECT_EQ(screen.Text(c.Column, c.Row, 1), c.Glyph);
  EXPECT_EQ(screen.Attr(c.Column, c.Row), c.Attr);
}

INSTANTIATE_TEST_SUITE_P(
    Cells, CaptureCellTest,
    ::testing::Values(
        // Box glyphs take one column each.
        CellCase{"BoxGlyphs", "\x1b[37m\x1b[40m╔══╗", 4, 1, "╗", 0x07},
        // Cells after the last one written are blank, grey on black.
        CellCase{"BlankAfterText", "\x1b[97mx", 2, 1, " ", 0x07},
        CellCase{"BrightWhite", "ab\x1b[97mC\x1b[39mD", 3, 1, "C", 0x0F},
        CellCase{"DefaultAgain", "ab\x1b[97mC\x1b[39mD", 4, 1, "D", 0x07},
        // The look carries over into the next line.
        CellCase{"LookCarriesOver", "\x1b[30m\x1b[47mX\nY", 1, 2, "Y", 0x70},
        CellCase{"BlinkingBright", "\x1b[5m\x1b[97m\x1b[40mF", 1, 1, "F", 0x8F},
        // ANSI red, green, yellow, blue are PC red, green, brown, blue.
        CellCase{"RedOnGreen", "\x1b[31;42mR", 1, 1, "R", 0x24},
        CellCase{"YellowOnBlue", "\x1b[33;44mY", 1, 1, "Y", 0x16},
        CellCase{"CyanOnMagenta", "\x1b[36;45mC", 1, 1, "C", 0x53},
        CellCase{"BoldIsBright", "\x1b[1;34mB", 1, 1, "B", 0x09},
        CellCase{"PaletteColours", "\x1b[38;5;12m\x1b[48;5;4mZ", 1, 1, "Z", 0x19},
        CellCase{"ReverseOfDefault", "\x1b[7mV", 1, 1, "V", 0x70},
        CellCase{"ResetAll", "\x1b[31;5m\x1b[0mN", 1, 1, "N", 0x07},
        CellCase{"BlinkOff", "\x1b[5mq\x1b[25mr", 2, 1, "r", 0x07},
        CellCase{"LaterRow", "\n\n\n        \x1b[97mthe", 9, 4, "t", 0x0F}),
    [](const ::testing::TestParamInfo<CellCase>& param_info) { return param_info.param.Name; });

TEST(CaptureScreenTest, RowsAndTextsAreOneBased) {
  const Screen screen = Screen::FromStyledCapture("first\n\x1b[97m  ║ L\x1b[39m   \nthird");
  EXPECT_EQ(screen.Rows(), 25);
  EXPECT_EQ(screen.Row(1), "first");
  EXPECT_EQ(screen.Row(2), "  ║ L");
  EXPECT_EQ(screen.Text(3, 2, 3), "║ L");
  EXPECT_EQ(screen.Text(79, 3, 5), "  ") << "cells beyond column 80 are left out";
  EXPECT_EQ(screen.Row(25), "");
  EXPECT_TRUE(screen.Contains("hir"));
  EXPECT_FALSE(screen.Contains("firstthird"));
}

}  // namespace
}  // namespace qdex::test
