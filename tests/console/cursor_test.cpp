// The hardware cursor's place and shape, and how the shape shows.

#include <gtest/gtest.h>

#include "console/screen.h"
#include "tests/console/console_fixture.h"

namespace qdex::test {
namespace {

using CursorTest = ConsoleTest;

TEST_F(CursorTest, PlaceIsKeptOneBased) {
  SetCursorPos(con, 80, 25);
  EXPECT_EQ(CursorColumn(con), 80);
  EXPECT_EQ(CursorRow(con), 25);
  // The screen buffer sent to the device carries the same one-based numbers.
  EXPECT_EQ(con.Screen.Video.CursorColumn, 80);
  EXPECT_EQ(con.Screen.Video.CursorRow, 25);
}

// The second hide must not save again. It would store the hidden shape over 3/9, and ShowCursor
// would then bring back an invisible cursor.
TEST_F(CursorTest, HidingTwiceKeepsTheFirstSavedShape) {
  SetCursorShape(con, 3, 9);
  HideCursor(con);
  EXPECT_FALSE(con.Screen.CursorVisible);
  EXPECT_EQ(con.Screen.Video.Cursor, CursorStyle::Hidden);
  HideCursor(con);
  ShowCursor(con);
  EXPECT_TRUE(con.Screen.CursorVisible);
  EXPECT_EQ(con.Screen.Shape, (CursorShape{3, 9}));
  EXPECT_EQ(con.Screen.Video.Cursor, CursorStyle::Underline);
}

// The hide saves 6/7 and the first show restores it. The block shape is then set while the cursor
// is visible, so the last show has nothing to restore.
TEST_F(CursorTest, ShowWhileVisibleKeepsTheShapeInForce) {
  BlockCursor(con);
  SetCursorShape(con, 6, 7);
  HideCursor(con);
  ShowCursor(con);
  BlockCursor(con);
  ShowCursor(con);  // already visible: the saved underline does not come back
  EXPECT_EQ(con.Screen.Shape, (CursorShape{0, 7}));
  EXPECT_EQ(con.Screen.Video.Cursor, CursorStyle::Block);
}

// Start and End are the arguments; the rest is the expected state. A negative Start is a code, not
// a scan line.
struct ShapeCase {
  int Start, End;
  CursorShape Shape;
  bool Visible;
  CursorStyle Style;
};

// Here -1 brings back the saved shape, -2 hides, -3 gives the block and -4 the normal underline.
// Visible and Style can differ: 7/3 counts as switched on, yet shows nothing because of its lines.
TEST_F(CursorTest, SetCursorShapeCodes) {
  // Each starts from a cursor hidden over a saved shape of lines 4 to 7.
  const ShapeCase cases[] = {
      {-1, 0, {4, 7}, true, CursorStyle::Underline},
      {-2, 0, {255, 255}, false, CursorStyle::Hidden},
      {-3, 0, {0, 7}, true, CursorStyle::Block},
      {-4, 0, {6, 7}, true, CursorStyle::Underline},
      {0, 7, {0, 7}, true, CursorStyle::Block},
      {5, 6, {5, 6}, true, CursorStyle::Underline},
      {0x20, 7, {0x20, 7}, true, CursorStyle::Hidden},  // the switched-off bit
      {7, 3, {7, 3}, true, CursorStyle::Hidden},        // start below the end
  };
  for (const ShapeCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Start << "," << c.End);
    // Each case changes the shape, so the hidden 4/7 is set up again every time.
    SetCursorShape(con, 4, 7);
    HideCursor(con);
    SetCursorShape(con, c.Start, c.End);
    EXPECT_EQ(con.Screen.Shape, c.Shape);
    EXPECT_EQ(con.Screen.CursorVisible, c.Visible);
    EXPECT_EQ(con.Screen.Video.Cursor, c.Style);
  }
}

TEST_F(CursorTest, SaveCursorShapeJudgesVisibilityByTheStartLine) {
  const std::pair<CursorShape, bool> cases[] = {
      {{6, 7}, true}, {{12, 13}, true}, {{13, 13}, false}, {{255, 255}, false}};
  for (auto [shape, visible] : cases) {
    SCOPED_TRACE(int{shape.Start});
    con.Screen.Shape = shape;
    // Set to the opposite of the expected value, so the check shows that SaveCursorShape wrote it.
    con.Screen.CursorVisible = !visible;
    SaveCursorShape(con);
    EXPECT_EQ(con.Screen.SavedCursorShape, shape);
    EXPECT_EQ(con.Screen.CursorVisible, visible);
  }
}

// Saving here replaces the good saved shape with 255/255, so showing restores an invisible one.
// NormalCursor does not use the saved shape and gets the underline back.
TEST_F(CursorTest, SavingAHiddenCursorLeavesShowCursorTheHiddenShape) {
  HideCursor(con);
  SaveCursorShape(con);  // takes 255/255 and counts the cursor as off
  ShowCursor(con);
  EXPECT_EQ(con.Screen.Shape, (CursorShape{255, 255}));
  EXPECT_EQ(con.Screen.Video.Cursor, CursorStyle::Hidden);
  NormalCursor(con);
  EXPECT_EQ(con.Screen.Video.Cursor, CursorStyle::Underline);
}

}  // namespace
}  // namespace qdex::test
