// Text at the console cursor: clearing, writing, wrapping, scrolling and
// the control characters.

#include "console/console_output.h"

#include <string>

#include "console/screen.h"
#include "tests/console/console_fixture.h"

namespace qdex::test {
namespace {

// Writes text at the console cursor and reads back what it left: characters, attributes, cursor
// position, dirty-row bits and logged tones. Tests that check what stays untouched first fill the
// screen with a known character and attribute, then place the cursor, since the filling calls do
// not move it. NumberRows gives each row its own label, so a scroll by one row shows as "row 2"
// standing on row 1. The one Console in con is shared by the calls of a test, so a text attribute
// set once holds for the later writes.
class ConsoleOutputTest : public ConsoleTest {
 protected:
  // Row r reads "row r" at column 1, the rest '.', all in attribute 0x1E.
  void NumberRows() {
    FillScreen('.', 0x1E);
    for (int row = 1; row <= 25; ++row) WriteAt(con, 1, row, 0x1E, "row " + std::to_string(row));
  }
};

TEST_F(ConsoleOutputTest, ClearScreenFillsInTheTextAttributeAndHomes) {
  FillScreen('#', 0x07);
  // The cursor starts away from the corner, so 1,1 at the end can only come from the clearing.
  SetCursorPos(con, 40, 12);
  SetTextAttr(con, 0x1E);
  ClearScreen(con);
  for (int row = 1; row <= 25; ++row) {
    ASSERT_EQ(ScreenRow(con, row), std::string(80, ' '));
    ASSERT_EQ(ScreenAttr(con, 80, row), 0x1E);
  }
  EXPECT_EQ(WhereX(con), 1);
  EXPECT_EQ(WhereY(con), 1);
  // Bit row - 1 stands for a row, so bits 0 to 24 are the 25 rows. FillScreen had zeroed the mask.
  EXPECT_EQ(con.Screen.Video.DirtyRows, (1u << 25) - 1);
}

TEST_F(ConsoleOutputTest, WriteDrawsAtTheCursorAndMovesIt) {
  FillScreen('.', 7);
  GoToXY(con, 10, 4);
  SetTextAttr(con, 14);
  Write(con, "Loading");
  SetTextAttr(con, 0x70);
  Write(con, "!");
  // "Loading" takes columns 10 to 16 and "!" column 17. The range read starts one column before
  // and ends one after, to show that both neighbours stay.
  EXPECT_EQ(ScreenText(con, 9, 4, 10), ".Loading!.");
  EXPECT_EQ(ScreenAttr(con, 10, 4), 14);
  EXPECT_EQ(ScreenAttr(con, 17, 4), 0x70);
  // Moving the cursor onto column 18 must not colour that cell.
  EXPECT_EQ(ScreenAttr(con, 18, 4), 7);
  EXPECT_EQ(WhereX(con), 18);
  EXPECT_EQ(WhereY(con), 4);
}

TEST_F(ConsoleOutputTest, WritingPastColumnEightyWraps) {
  FillScreen('.', 7);
  GoToXY(con, 78, 3);
  Write(con, "ABCDE");
  // A, B and C fill columns 78 to 80. D and E go on at columns 1 and 2 of row 4, which leaves the
  // cursor at column 3.
  EXPECT_EQ(ScreenText(con, 77, 3, 4), ".ABC");
  EXPECT_EQ(ScreenText(con, 1, 4, 3), "DE.");
  EXPECT_EQ(WhereX(con), 3);
  EXPECT_EQ(WhereY(con), 4);
}

TEST_F(ConsoleOutputTest, WriteLineAtTheBottomScrollsTheWholeScreen) {
  NumberRows();
  SetTextAttr(con, 0x4F);
  GoToXY(con, 1, 25);
  WriteLine(con, "last");
  EXPECT_EQ(ScreenText(con, 1, 1, 6), "row 2.");
  EXPECT_EQ(ScreenText(con, 1, 23, 7), "row 24.");
  // "last" covers "row " of the old row 25 and leaves its "25". The line end then scrolls the
  // result up to row 24.
  EXPECT_EQ(ScreenText(con, 1, 24, 7), "last25.");
  EXPECT_EQ(ScreenAttr(con, 1, 24), 0x4F);
  EXPECT_EQ(ScreenAttr(con, 5, 24), 0x1E);
  EXPECT_EQ(ScreenRow(con, 25), std::string(80, ' '));
  // The row that scrolls in takes the current text attribute, not that of the row it replaces.
  EXPECT_EQ(ScreenAttr(con, 1, 25), 0x4F);
  EXPECT_EQ(WhereX(con), 1);
  EXPECT_EQ(WhereY(con), 25);
  EXPECT_EQ(con.Screen.Video.DirtyRows, (1u << 25) - 1);
}

TEST_F(ConsoleOutputTest, FillingTheBottomRowScrollsOnce) {
  NumberRows();
  GoToXY(con, 1, 25);
  // The 80th character moves the cursor on at once, so the scroll comes with that character and
  // does not wait for the next one. A second scroll would put the '=' row on row 23.
  Write(con, std::string(80, '='));
  EXPECT_EQ(ScreenText(con, 1, 1, 5), "row 2");
  EXPECT_EQ(ScreenRow(con, 24), std::string(80, '='));
  EXPECT_EQ(WhereX(con), 1);
  EXPECT_EQ(WhereY(con), 25);
}

TEST_F(ConsoleOutputTest, WriteLineEndsTheLine) {
  GoToXY(con, 30, 5);
  WriteLine(con, "done");
  // A bare line end leaves row 6 empty. It also returns to column 1, which a line feed character
  // alone does not.
  WriteLine(con);
  Write(con, "next");
  EXPECT_EQ(ScreenText(con, 30, 5, 4), "done");
  EXPECT_EQ(ScreenText(con, 1, 7, 4), "next");
  EXPECT_EQ(WhereY(con), 7);
}

struct ControlCase {
  const char* Name;
  // A std::string, because one case holds a zero character that would end a C string early. That
  // case gives its length for the same reason.
  std::string Text;
  std::string Shown;  // columns 1 to 6 of row 2
  // Where the cursor ends, having started at column 1 of row 2.
  int X, Y;
};

// Backspace only moves: "AB\bC" steps back onto B, writes C over it and ends at column 3. At
// column 1 it stays put and does not climb to row 1. "AB\nC" puts C at column 3 of row 3.
TEST_F(ConsoleOutputTest, ControlCharactersMoveTheCursor) {
  const ControlCase cases[] = {
      {"carriage return", "ABC\rX", "XBC...", 2, 2},
      {"backspace", "AB\bC", "AC....", 3, 2},
      {"backspace at column 1", "\b", "......", 1, 2},
      {"backspaces at column 1", "\b\bA", "A.....", 2, 2},
      {"line feed keeps the column", "AB\nC", "AB....", 4, 3},
      {"other control codes are glyphs", std::string("\x01\x1b\x00\x0c", 4),
       std::string("\x01\x1b\x00\x0c..", 6), 5, 2},
  };
  for (const ControlCase& c : cases) {
    SCOPED_TRACE(c.Name);
    FillScreen('.', 7);
    GoToXY(con, 1, 2);
    Write(con, c.Text);
    EXPECT_EQ(ScreenText(con, 1, 2, 6), c.Shown);
    EXPECT_EQ(WhereX(con), c.X);
    EXPECT_EQ(WhereY(con), c.Y);
  }
  EXPECT_TRUE(device.Tones().empty());
}

TEST_F(ConsoleOutputTest, TheBellCharacterRingsInsteadOfShowing) {
  FillScreen('.', 7);
  GoToXY(con, 1, 1);
  Write(con, "A\aB\a");
  EXPECT_EQ(ScreenText(con, 1, 1, 3), "AB.");
  // The bell is 800 Hz for 100 ms, so Beeps(), which counts 1000 Hz for 30 ms, does not see it.
  EXPECT_EQ(ToneLog(), (std::vector<std::pair<int, int>>{{800, 100}, {800, 100}}));
  EXPECT_EQ(WhereX(con), 3);
}

TEST_F(ConsoleOutputTest, ClearToEndOfLineBlanksFromTheCursor) {
  FillScreen('x', 7);
  SetTextAttr(con, 0x1F);
  GoToXY(con, 5, 9);
  ClearToEndOfLine(con);
  EXPECT_EQ(ScreenRow(con, 9), "xxxx" + std::string(76, ' '));
  EXPECT_EQ(ScreenAttr(con, 4, 9), 7);
  EXPECT_EQ(ScreenAttr(con, 80, 9), 0x1F);
  EXPECT_EQ(ScreenRow(con, 10), std::string(80, 'x'));
  EXPECT_EQ(WhereX(con), 5);
  // From every column of the top, a middle and the bottom row: the cells
  // before stay, the rest of the row only is blanked and its row marked.
  for (int row : {1, 13, 25}) {
    // Column 1 blanks the whole row and column 80 a single cell. The attribute 0x1F set above is
    // still in force.
    for (int column = 1; column <= 80; ++column) {
      SCOPED_TRACE("column " + std::to_string(column) + ", row " + std::to_string(row));
      FillScreen('x', 7);
      con.Screen.Video.DirtyRows = 0;
      GoToXY(con, column, row);
      ClearToEndOfLine(con);
      const auto kept = static_cast<std::size_t>(column - 1);
      ASSERT_EQ(ScreenRow(con, row), std::string(kept, 'x') + std::string(80 - kept, ' '));
      ASSERT_EQ(ScreenAttr(con, column, row), 0x1F);
      ASSERT_EQ(ScreenAttr(con, 80, row), 0x1F);
      // Column 1 has no cell before it, and below, row 25 has no row after it.
      if (column > 1) {
        ASSERT_EQ(ScreenAttr(con, column - 1, row), 7);
      }
      if (row < 25) {
        ASSERT_EQ(ScreenRow(con, row + 1), std::string(80, 'x'));
      }
      // An exact match: neither moving the cursor nor blanking may mark another row. Row 13, for
      // example, gives bit 12 alone.
      ASSERT_EQ(con.Screen.Video.DirtyRows, 1u << (row - 1));
    }
  }
}

// Each call breaks one limit by one step. The whole move is refused, not clamped, so even the
// valid half of the pair is not taken over.
TEST_F(ConsoleOutputTest, GoToXYOffTheScreenIsIgnored) {
  GoToXY(con, 12, 13);
  GoToXY(con, 0, 5);
  GoToXY(con, 81, 5);
  GoToXY(con, 5, 26);
  GoToXY(con, 5, 0);
  EXPECT_EQ(WhereX(con), 12);
  EXPECT_EQ(WhereY(con), 13);
}

TEST_F(ConsoleOutputTest, ACursorLeftPastTheLastColumnWrapsBeforeWriting) {
  FillScreen('.', 7);
  // GoToXY would refuse column 81, so SetCursorPos is used to get there.
  SetCursorPos(con, 81, 6);  // where a field editor may leave it
  Write(con, "Z");
  EXPECT_EQ(ScreenText(con, 1, 7, 2), "Z.");
  EXPECT_EQ(ScreenRow(con, 6), std::string(80, '.'));
}

}  // namespace
}  // namespace qdex::test
