// Text at fixed places, blanking, reading back, the monochrome mapping and
// the start-up switches of the screen layer.

#include "console/screen.h"

#include <string>

#include "tests/console/console_fixture.h"
#include "tests/support/temp_dir.h"

namespace qdex::test {
namespace {

using ScreenTest = ConsoleTest;

// FirstColumn is one-based, like the columns of the screen calls.
struct CentreCase {
  int Length;
  int FirstColumn;
};

TEST_F(ScreenTest, CentredTextStartsAtFortyLessHalfItsLength) {
  // The half is rounded down: 39 and 38 both give 40 - 19 = 21, and a single character stays at
  // column 40. At 79 characters the text starts exactly at column 1.
  const CentreCase cases[] = {{39, 21}, {38, 21}, {10, 35}, {1, 40}, {79, 1}};
  for (const CentreCase& c : cases) {
    SCOPED_TRACE(c.Length);
    FillScreen('.', 7);
    const std::string text(static_cast<std::size_t>(c.Length), 'T');
    // Column -1 asks for centring.
    WriteAt(con, -1, 3, 0x1E, text);
    const std::string row = ScreenRow(con, 3);
    EXPECT_EQ(static_cast<int>(row.find('T')) + 1, c.FirstColumn);
    EXPECT_EQ(static_cast<int>(row.rfind('T')) + 1, c.FirstColumn + c.Length - 1);
    EXPECT_EQ(ScreenAttr(con, c.FirstColumn, 3), 0x1E);
  }
}

TEST_F(ScreenTest, WriteAtLeavesTheCursorAndMarksTheRow) {
  SetCursorPos(con, 7, 9);
  // Zeroed so that the mask at the end holds only what WriteAt marks.
  con.Screen.Video.DirtyRows = 0;
  WriteAt(con, 5, 12, 0x70, "Name:");
  EXPECT_EQ(ScreenText(con, 5, 12, 5), "Name:");
  EXPECT_EQ(ScreenAttr(con, 9, 12), 0x70);
  // "Name:" ends at column 9. The next cell still has the 0 of a fresh buffer.
  EXPECT_EQ(ScreenAttr(con, 10, 12), 0);
  EXPECT_EQ(CursorColumn(con), 7);
  EXPECT_EQ(CursorRow(con), 9);
  EXPECT_EQ(con.Screen.Video.DirtyRows, 1u << 11);
}

TEST_F(ScreenTest, EmptyTextChangesNothing) {
  FillScreen('x', 0x17);
  // A copy of every cell, so a stray change anywhere on the screen is noticed, for both fixed and
  // centred text.
  const auto before = con.Screen.Video.Bytes;
  SetCursorPos(con, 3, 4);
  WriteAt(con, 10, 10, 0x70, "");
  WriteAt(con, -1, 10, 0x70, "");
  EXPECT_EQ(con.Screen.Video.Bytes, before);
  EXPECT_EQ(con.Screen.Video.DirtyRows, 0u);
  EXPECT_EQ(CursorColumn(con), 3);
  EXPECT_EQ(CursorRow(con), 4);
}

TEST_F(ScreenTest, TextPastColumnEightyGoesOnAtTheNextRow) {
  WriteAt(con, 78, 4, 0x0F, "ABCDE");
  EXPECT_EQ(ScreenText(con, 78, 4, 3), "ABC");
  EXPECT_EQ(ScreenText(con, 1, 5, 2), "DE");
  EXPECT_EQ(ScreenAttr(con, 2, 5), 0x0F);
  // Both rows the text touches must be marked, or the second half would not reach the terminal.
  EXPECT_EQ(con.Screen.Video.DirtyRows, (1u << 3) | (1u << 4));
}

TEST_F(ScreenTest, TextPastTheLastCellIsDropped) {
  FillScreen('.', 7);
  SetCursorPos(con, 3, 4);
  WriteAt(con, 79, 25, 0x0F, "ABCDEFG");
  EXPECT_EQ(ScreenText(con, 79, 25, 2), "AB");
  // Only A and B fit. The rest neither scrolls the screen, as Write would, nor marks another row.
  EXPECT_EQ(con.Screen.Video.DirtyRows, 1u << 24);
  EXPECT_EQ(CursorColumn(con), 3);
  EXPECT_EQ(CursorRow(con), 4);
  // Nothing wraps round to the top of the screen.
  EXPECT_EQ(ScreenRow(con, 1), std::string(80, '.'));
}

// Digits repeat every ten characters, so a digit on the screen tells which part of the text it
// came from.
TEST_F(ScreenTest, CentredTextWiderThanTheScreenKeepsToTheBuffer) {
  std::string text;
  for (int i = 0; i < 100; ++i) text.push_back(static_cast<char>('0' + i % 10));
  // Centred at column -10: the first eleven characters fall before the screen.
  WriteAt(con, -1, 1, 7, text);
  // Columns -10 to 0 swallow characters 0 to 10, so column 1 shows character 11, a '1'. Row 1 then
  // holds characters 11 to 90, and row 2 starts with character 91.
  EXPECT_EQ(ScreenText(con, 1, 1, 3), "123");
  EXPECT_EQ(ScreenText(con, 1, 2, 9), text.substr(91, 9));
}

TEST_F(ScreenTest, MonoAttrFoldsOntoTheMonochromeForms) {
  // In these cases a background of 5 to 7 becomes 7 and a lower one 0. A bright foreground becomes
  // F; any other becomes the opposite of the background, 7 on 0 or 0 on 7. The top bit is kept:
  // 0xC1 has background 4 under that bit and gives 0x87, while 0x5E gives 0x7F.
  const std::pair<std::uint8_t, std::uint8_t> cases[] = {
      {0x07, 0x07}, {0x0F, 0x0F}, {0x1F, 0x0F}, {0x4E, 0x0F}, {0x17, 0x07}, {0x30, 0x07},
      {0x01, 0x07}, {0x70, 0x70}, {0x71, 0x70}, {0x60, 0x70}, {0x5E, 0x7F}, {0x8F, 0x8F},
      {0x87, 0x87}, {0x47, 0x07}, {0x50, 0x70}, {0xF0, 0xF0}, {0xC1, 0x87}, {0x78, 0x7F},
  };
  for (auto [attr, mono] : cases) {
    // The cast to int prints the attribute as a number; as a uint8_t it would come out as a
    // character.
    EXPECT_EQ(MonoAttr(attr), mono) << "attribute 0x" << std::hex << int{attr};
  }
}

// The mapping happens on the way into the buffer, so reading back gives the folded attribute and
// not the one passed in.
TEST_F(ScreenTest, MonoMappingAppliesToEveryWrite) {
  con.Screen.MonoMapping = true;
  WriteAt(con, 1, 1, 0x1F, "A");
  WriteAt(con, -1, 2, 0x5E, "B");
  EXPECT_EQ(ScreenAttr(con, 1, 1), 0x0F);
  EXPECT_EQ(ScreenAttr(con, 40, 2), 0x7F);
}

TEST_F(ScreenTest, ClearAreaBlanksWholeRowsInTheClearAttribute) {
  FillScreen('X', 0x1E);
  // The order is left, top, right, bottom. The blanks get attribute 7, whatever colour was there
  // before.
  ClearArea(con, 1, 19, 80, 24);
  for (int row = 1; row <= 25; ++row) {
    const bool cleared = row >= 19 && row <= 24;
    EXPECT_EQ(ScreenRow(con, row), std::string(80, cleared ? ' ' : 'X')) << "row " << row;
    EXPECT_EQ(ScreenAttr(con, 80, row), cleared ? 7 : 0x1E) << "row " << row;
  }
  // Six bits from bit 18 up are rows 19 to 24.
  EXPECT_EQ(con.Screen.Video.DirtyRows, 0x3Fu << 18);
}

TEST_F(ScreenTest, ClearAreaLimits) {
  FillScreen('X', 0x1E);
  ClearArea(con, 5, 10, 8, 9);  // bottom above top: nothing
  ClearArea(con, 9, 3, 8, 3);   // right before left: nothing
  EXPECT_EQ(con.Screen.Video.DirtyRows, 0u);
  ClearArea(con, 1, 2, 120, 2);  // never more than one row of blanks
  EXPECT_EQ(ScreenRow(con, 2), std::string(80, ' '));
  // The 40 columns beyond 80 must not run on into the next row.
  EXPECT_EQ(ScreenRow(con, 3), std::string(80, 'X'));
  ClearArea(con, 11, 5, 13, 5);
  EXPECT_EQ(ScreenText(con, 10, 5, 5), "X   X");
}

// The expected edges are written as plain numbers and not taken from the area helpers, so a
// mistake in FullRows or kWholeScreen cannot hide itself.
TEST_F(ScreenTest, NamedAreaClearsExactlyItsRectangle) {
  struct Case {
    ScreenArea Area;
    int Left, Top, Right, Bottom;  // what it covers, written out
  };
  const Case cases[] = {
      {{11, 5, 13, 6}, 11, 5, 13, 6},
      {FullRows(23, 25), 1, 23, 80, 25},
      {FullRow(kBottomRow), 1, 25, 80, 25},
      {kWholeScreen, 1, 1, 80, 25},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "columns " << c.Left << "-" << c.Right << ", rows " << c.Top
                                    << "-" << c.Bottom);
    FillScreen('X', 0x1E);
    ClearArea(con, c.Area);
    for (int row = 1; row <= 25; ++row) {
      // Each of the 2000 cells is checked, so an edge that is off by one column or row fails at
      // the exact cell.
      for (int column = 1; column <= 80; ++column) {
        const bool inside =
            column >= c.Left && column <= c.Right && row >= c.Top && row <= c.Bottom;
        ASSERT_EQ(ScreenText(con, column, row, 1), inside ? " " : "X")
            << "column " << column << ", row " << row;
        ASSERT_EQ(ScreenAttr(con, column, row), inside ? 7 : 0x1E)
            << "column " << column << ", row " << row;
      }
    }
  }
}

TEST_F(ScreenTest, FormLinesStandOneBelowTheOtherFromTheirTopRow) {
  FillScreen('.', 7);
  // An empty line writes nothing but still takes its row, so "three" lands on row 25 and not on
  // row 24.
  WriteLines(con, 5, 23, 0x1E, {"one", "", "three"});
  EXPECT_EQ(ScreenText(con, 4, 23, 5), ".one.");
  EXPECT_EQ(ScreenText(con, 4, 24, 5), ".....") << "an empty line writes nothing";
  EXPECT_EQ(ScreenText(con, 4, 25, 7), ".three.");
  EXPECT_EQ(ScreenAttr(con, 5, 23), 0x1E);
  EXPECT_EQ(ScreenAttr(con, 9, 25), 0x1E);
  EXPECT_EQ(ScreenText(con, 4, 22, 7), ".......");
}

TEST_F(ScreenTest, ReadsBackCharactersAndAttributes) {
  WriteAt(con, 76, 6, 0x4E, "QUENDIREX");
  // The text runs from column 76 of row 6 to column 4 of row 7, and reading follows it over the
  // row end in the same way.
  EXPECT_EQ(ReadScreenText(con, 76, 6, 9), "QUENDIREX");
  EXPECT_EQ(ReadScreenText(con, 77, 6, 3), "UEN");
  EXPECT_EQ(ReadScreenText(con, 76, 6, 0), "");
  EXPECT_EQ(ReadAttrAt(con, 1, 7), 0x4E);
  EXPECT_EQ(ReadAttrAt(con, 75, 6), 0);
  SetCursorPos(con, 2, 2);
  // Reading must give the same text with this switch on, and leave the cursor at column 2.
  con.Screen.BiosOutput = true;
  EXPECT_EQ(ReadScreenText(con, 80, 6, 2), "DI");
  EXPECT_EQ(CursorColumn(con), 2);
}

// A row saved and written over comes back cell for cell, neighbours
// untouched, and is marked to be sent again.
TEST_F(ScreenTest, SavedRowComesBackAsItWas) {
  ClearArea(con, 1, 24, 80, 25);
  WriteAt(con, 1, 24, 0x1F, "above");
  WriteAt(con, 3, 25, 0x4E, "the last row");
  WriteAt(con, 80, 25, 0x70, "!");
  // Taken before the row is cleared and written over. "above" on row 24 is not part of it, and so
  // must not come back.
  const ScreenRowCells saved = SaveScreenRow(con, 25);
  ClearArea(con, 1, 24, 80, 25);
  WriteAt(con, 1, 25, 0x07, "a note over it");
  // Clears the marks of the set-up, so the bit checked at the end comes from the restoring.
  con.Screen.Video.DirtyRows = 0;

  RestoreScreenRow(con, 25, saved);

  // Twelve characters from column 3 on, with the blanks around them. The note had started at
  // column 1, so its first letters would show here if any cell were missed.
  EXPECT_EQ(ReadScreenText(con, 1, 25, 16), "  the last row  ");
  EXPECT_EQ(ReadAttrAt(con, 3, 25), 0x4E);
  EXPECT_EQ(ReadAttrAt(con, 80, 25), 0x70);
  EXPECT_EQ(ReadScreenText(con, 80, 25, 1), "!");
  EXPECT_EQ(ReadScreenText(con, 1, 24, 5), "     ") << "only the one row";
  EXPECT_EQ(con.Screen.Video.DirtyRows, 1u << 24);
}

TEST_F(ScreenTest, ReadingOffTheScreenStaysInTheBuffer) {
  FillScreen('z', 7);
  // Two real cells, then blanks for the part beyond the last cell: the result keeps the length
  // asked for.
  EXPECT_EQ(ReadScreenText(con, 79, 25, 4), "zz  ");
  // One read gives at most 255 characters.
  EXPECT_EQ(ReadScreenText(con, 1, 1, 300).size(), 255u);
}

struct VmodeCase {
  const char* Value;
  bool Bios, Mono;
};

// SNOW asks for the retrace-synchronised path, which stores the same cells
// as the direct one here: it changes nothing, and never sets another switch.
TEST_F(ScreenTest, InitScreenReadsTheVmodeSwitches) {
  // The words are found anywhere in the value and in any case, so "xbiOSx" counts as BIOS. In the
  // last two rows one more dot pushes the final letter of MONO past the limit, and the word is no
  // longer recognised.
  const VmodeCase cases[] = {
      {"", false, false},
      {"BIOS", true, false},
      {"snow", false, false},
      {"mono", false, true},
      {"xbiOSx,SNOW", true, false},
      {"Mono Snow Bios", true, true},
      {"COLOUR", false, false},
      // Only the first 30 characters count.
      {"..........................MONO", false, true},
      {"...........................MONO", false, false},
  };
  for (const VmodeCase& c : cases) {
    SCOPED_TRACE(c.Value);
    ScopedEnv vmode("VMODE", c.Value);
    // Both start on, so a false result shows that InitScreen switched them off and did not just
    // leave them.
    con.Screen.BiosOutput = con.Screen.MonoMapping = true;
    InitScreen(con);
    EXPECT_EQ(con.Screen.BiosOutput, c.Bios);
    EXPECT_EQ(con.Screen.MonoMapping, c.Mono);
  }
}

TEST_F(ScreenTest, InitScreenClearsTheScreenAndSavesTheCursor) {
  ScopedEnv vmode("VMODE", "mono");
  FillScreen('#', 0x1F);
  SetCursorShape(con, 2, 5);
  HideCursor(con);
  // Set behind the back of the cursor calls, whose saved shape is 2/5. InitScreen must save the
  // shape in force, 3/4, and count it as visible by its start line.
  con.Screen.Shape = {3, 4};
  InitScreen(con);
  for (int row = 1; row <= 25; ++row) {
    ASSERT_EQ(ScreenRow(con, row), std::string(80, ' ')) << "row " << row;
    ASSERT_EQ(ScreenAttr(con, 1, row), 7) << "row " << row;
  }
  EXPECT_EQ(con.Screen.SavedCursorShape, (CursorShape{3, 4}));
  EXPECT_TRUE(con.Screen.CursorVisible);
  EXPECT_EQ(con.Screen.Video.Cursor, CursorStyle::Underline);
}

TEST_F(ScreenTest, MonochromeAdapterUsesItsOwnCursors) {
  // Mode 7 makes the normal cursor 12/13 and the block 0/14, where the cursor tests get 6/7 and
  // 0/7. It is set before InitScreen and both cursor calls.
  con.Screen.VideoMode = 7;
  InitScreen(con);
  NormalCursor(con);
  EXPECT_EQ(con.Screen.Shape, (CursorShape{12, 13}));
  BlockCursor(con);
  EXPECT_EQ(con.Screen.Shape, (CursorShape{0, 14}));
}

}  // namespace
}  // namespace qdex::test
