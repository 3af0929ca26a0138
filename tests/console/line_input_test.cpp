// The console's line input: echo at the cursor, Backspace, Esc, the length
// limit, keys that are no characters, and the line end.

#include "console/line_input.h"

#include "console/console_output.h"
#include "console/keyboard.h"
#include "tests/console/console_fixture.h"
#include "tests/support/headless_console.h"

namespace qdex::test {
namespace {

using LineInputTest = ConsoleTest;

// The prompt takes columns 5 and 6, and the echo starts where it left the cursor, at column 7.
// Enter is not part of the returned text, but it does move the cursor to the start of row 4.
TEST_F(LineInputTest, EchoesTheLineAndEndsItWithALineEnd) {
  ClearScreen(con);
  GoToXY(con, 5, 3);
  Write(con, "> ");
  device.Type("27 64").Key(kKeyEnter);
  EXPECT_EQ(ReadLine(con, 80), "27 64");
  EXPECT_EQ(ScreenText(con, 5, 3, 8), "> 27 64 ");
  EXPECT_EQ(WhereX(con), 1);
  EXPECT_EQ(WhereY(con), 4);
}

// The line grows to "12", then "1", then "13"; Esc empties it, and "45" less one gives "4".
// Removed characters are blanked on the screen too.
TEST_F(LineInputTest, BackspaceAndEscapeTakeCharactersBack) {
  ClearScreen(con);
  GoToXY(con, 1, 2);
  device.Type("12").Key(kKeyBackspace).Type("3").Key(kKeyEsc).Type("45").Key(kKeyBackspace);
  device.Key(kKeyEnter);
  EXPECT_EQ(ReadLine(con, 80), "4");
  EXPECT_EQ(ScreenText(con, 1, 2, 4), "4   ");
  EXPECT_EQ(Beeps(), 0);
}

// With a limit of 4, 'd' still fits and 'e' is refused with the one beep. F1, Left and Tab are
// dropped silently, and Left does not move the cursor, or 'd' would land on 'c'.
TEST_F(LineInputTest, RefusesCharactersBeyondTheLimitAndIgnoresOtherKeys) {
  ClearScreen(con);
  device.Type("abc").Key(kKeyF1).Key(kKeyLeft).Key(kKeyTab).Type("de").Key(kKeyEnter);
  EXPECT_EQ(ReadLine(con, 4), "abcd");
  EXPECT_EQ(ScreenText(con, 1, 1, 5), "abcd ");
  EXPECT_EQ(Beeps(), 1);
}

// x and y fill columns 79 and 80, and z wraps to row 6. The second Backspace must climb from
// column 1 of row 6 to column 80 of row 5, where a written '\b' would stay at column 1.
TEST_F(LineInputTest, BackspaceGoesBackOverTheRowEnd) {
  ClearScreen(con);
  GoToXY(con, 79, 5);
  device.Type("xyz").Key(kKeyBackspace).Key(kKeyBackspace).Key(kKeyEnter);
  EXPECT_EQ(ReadLine(con, 80), "x");
  EXPECT_EQ(ScreenText(con, 79, 5, 2), "x ");
  EXPECT_EQ(ScreenText(con, 1, 6, 1), " ");
}

}  // namespace
}  // namespace qdex::test
