// The field editors, key by key: moves, insert and overwrite, deletion, the
// escape key, exit keys, colours, the cursor shape and the dial number's
// group stripping.

#include "console/field_editor.h"

#include <string>
#include <vector>

#include "console/screen.h"
#include "tests/console/console_fixture.h"

namespace qdex::test {
namespace {

// Feeds scripted keys to EditLine and EditDialNumber and checks the text, the exit key, the
// cursor's cell and the beeps they leave. Edit queues the keys with F10 behind them, puts the
// cursor on the field's first cell and packs the result into an Outcome. The two tables run one
// key sequence per test, while the single tests also look at the screens the device kept at each
// key read. Insert mode lives in con, so it carries over from one Edit to the next within a test.
constexpr int kColumn = 20;
constexpr int kRow = 8;
constexpr std::uint8_t kAttr = 0x70;
// Esc, Enter and Tab are left out on purpose of this list, so they reach the editor as keys to act
// on. The end mark must close the list, since the search stops there.
constexpr KeyCode kDone[] = {kKeyF10, kKeyListEnd};

enum class Editor { Line, Dial };

// What one run of an editor left behind. Beeps counts the whole tone log of the device, so a
// second Edit in the same test adds to the first one's count.
struct Outcome {
  KeyCode Key;
  std::string Text;
  int Pos;  // the cursor's cell in the field, from 1
  int Beeps;
};

// Column 20 of row 8 is the first cell of the field in these tests.
class FieldEditorTest : public ConsoleTest {
 protected:
  // Edits text with the keys, then F10.
  Outcome Edit(std::string text, int width, const std::vector<int>& keys,
               Editor editor = Editor::Line, KeyList exits = kDone) {
    for (int key : keys) device.Key(key);
    // F10 is in kDone and ends the field; without it the editor would go on asking for keys.
    device.Key(kKeyF10);
    // The editors take no position: the field starts wherever the cursor stands.
    SetCursorPos(con, kColumn, kRow);
    // The editor changes text in place. It is this function's own copy, so the caller's string
    // stays as it was.
    const KeyCode key = editor == Editor::Line ? EditLine(con, text, width, kAttr, exits)
                                               : EditDialNumber(con, text, width, kAttr, exits);
    // Column 20 gives position 1 and column 29 position 10. A 10-cell field can also give 11, one
    // past its end.
    return {key, text, CursorColumn(con) - kColumn + 1, Beeps()};
  }
};

struct EditCase {
  // Becomes part of the test's name, so it must be unique within its table and hold only letters,
  // digits and underscores.
  const char* Name;
  const char* Text;
  int Width;
  // The mode the field starts in; the Ins key in Keys toggles it from there.
  bool Insert;
  // Without the closing F10, which Edit adds.
  std::vector<int> Keys;
  std::string Result;
  int Pos;
  int Beeps;
};

// Each table row runs as a test of its own with a fresh console and device, so no insert mode or
// beep leaks from one row into the next.
class EditLineKeyTest : public FieldEditorTest, public ::testing::WithParamInterface<EditCase> {};

TEST_P(EditLineKeyTest, ActsOnTheKey) {
  const EditCase& c = GetParam();
  con.InsertMode = c.Insert;
  const Outcome out = Edit(c.Text, c.Width, c.Keys);
  EXPECT_EQ(out.Key, kKeyF10);
  EXPECT_EQ(out.Text, c.Result);
  EXPECT_EQ(out.Pos, c.Pos);
  EXPECT_EQ(out.Beeps, c.Beeps);
}

// Typing on the last cell differs by mode: overwriting stores, beeps and stays on cell 10, while
// inserting the tenth character moves on to cell 11, where further typing only beeps. Ctrl-Left
// goes from cell 13 to 8, 3 and then 1. Ctrl-Right goes from 1 to 6 and then stops on the last
// character, cell 7, so from behind the text it moves back. Right beeps on the field's last cell
// even when empty, but is silent just after a shorter text. In the last row six codes are stored
// and eight refused, one beep each.
const EditCase kLineCases[] = {
    // Overwrite
    {"OverwriteOnTheLastCellStoresBeepsAndStays",
     "ABCDEFGHIJ",
     10,
     false,
     {kKeyEnd, 'X'},
     "ABCDEFGHIX",
     10,
     1},
    {"OverwriteOnTheLastCellAgain",
     "ABCDEFGHIJ",
     10,
     false,
     {kKeyEnd, 'X', 'Y'},
     "ABCDEFGHIY",
     10,
     2},
    {"OverwriteInsideKeepsTheLength", "ABCD", 10, false, {'X'}, "XBCD", 2, 0},
    {"OverwriteJustAfterTheTextExtendsIt", "AB", 10, false, {kKeyEnd, 'C'}, "ABC", 4, 0},
    {"TypedTrailingBlanksAreText", "", 10, false, {'A', 'B', ' ', ' '}, "AB  ", 5, 0},
    // Insert
    {"InsertIntoAFullFieldBeeps", "ABCDEFGHIJ", 10, true, {kKeyRight, 'X'}, "ABCDEFGHIJ", 2, 1},
    {"InsertShiftsTheRest", "ABCD", 10, true, {kKeyRight, 'X'}, "AXBCD", 3, 0},
    {"InsertFillsTheLastFreeCell", "ABCDEFGHI", 10, true, {'X'}, "XABCDEFGHI", 2, 0},
    {"InsertOnTheLastCellMovesPastTheField",
     "ABCDEFGHI",
     10,
     true,
     {kKeyEnd, 'X'},
     "ABCDEFGHIX",
     11,
     0},
    {"InsertPastTheFieldBeeps", "ABCDEFGHI", 10, true, {kKeyEnd, 'X', 'Y'}, "ABCDEFGHIX", 11, 1},
    {"OverwritePastTheFieldStoresNothing",
     "ABCDEFGHI",
     10,
     true,
     {kKeyEnd, 'X', kKeyIns, 'Y'},
     "ABCDEFGHIX",
     11,
     1},
    {"InsToggles", "AB", 10, false, {kKeyIns, 'X', kKeyIns, 'Y'}, "XYB", 3, 0},
    // Moves
    {"LeftOnTheFirstCellBeeps", "AB", 10, false, {kKeyLeft}, "AB", 1, 1},
    {"LeftMovesBack", "AB", 10, false, {kKeyEnd, kKeyLeft}, "AB", 2, 0},
    {"RightInAnEmptyFieldDoesNothing", "", 5, false, {kKeyRight}, "", 1, 0},
    {"RightInAnEmptyOneCellFieldBeeps", "", 1, false, {kKeyRight}, "", 1, 1},
    {"RightStopsJustAfterTheText", "AB", 10, false, {kKeyRight, kKeyRight, kKeyRight}, "AB", 3, 0},
    {"RightOnTheLastCellBeeps", "ABCDE", 5, false, {kKeyEnd, kKeyRight}, "ABCDE", 5, 1},
    {"RightOntoTheLastCell", "ABCDE", 5, false, {kKeyEnd, kKeyLeft, kKeyRight}, "ABCDE", 5, 0},
    {"CtrlRightJumpsFive", "ABCDEFG", 10, false, {kKeyCtrlRight}, "ABCDEFG", 6, 0},
    {"CtrlRightThenStopsOnTheLastCharacter",
     "ABCDEFG",
     10,
     false,
     {kKeyCtrlRight, kKeyCtrlRight},
     "ABCDEFG",
     7,
     0},
    {"CtrlRightFromAfterTheTextComesBack",
     "ABCDEFG",
     10,
     false,
     {kKeyEnd, kKeyCtrlRight},
     "ABCDEFG",
     7,
     0},
    {"CtrlRightNearTheEndStopsOnTheLastCharacter",
     "ABCDE",
     10,
     false,
     {kKeyCtrlRight},
     "ABCDE",
     5,
     0},
    {"CtrlRightInAnEmptyField", "", 10, false, {kKeyCtrlRight}, "", 1, 0},
    {"CtrlLeftJumpsFive", "ABCDEFGHIJKL", 20, false, {kKeyEnd, kKeyCtrlLeft}, "ABCDEFGHIJKL", 8, 0},
    {"CtrlLeftStopsAtTheFirstCell",
     "ABCDEFGHIJKL",
     20,
     false,
     {kKeyEnd, kKeyCtrlLeft, kKeyCtrlLeft, kKeyCtrlLeft},
     "ABCDEFGHIJKL",
     1,
     0},
    {"HomeGoesToTheFirstCell", "ABC", 10, false, {kKeyEnd, kKeyHome}, "ABC", 1, 0},
    {"EndGoesJustAfterTheText", "ABC", 10, false, {kKeyEnd}, "ABC", 4, 0},
    {"EndInAFullFieldGoesToTheLastCell", "ABC", 3, false, {kKeyEnd}, "ABC", 3, 0},
    // Deleting
    {"DelRemovesUnderTheCursor", "ABCD", 10, false, {kKeyRight, kKeyDel}, "ACD", 2, 0},
    {"DelAfterTheTextBeeps", "AB", 10, false, {kKeyEnd, kKeyDel}, "AB", 3, 1},
    {"DelOnTheLastCharacterOfAFullField", "ABC", 3, false, {kKeyEnd, kKeyDel}, "AB", 3, 0},
    {"BackspaceRemovesBeforeTheCursor",
     "ABCD",
     10,
     false,
     {kKeyRight, kKeyRight, kKeyBackspace},
     "ACD",
     2,
     0},
    {"BackspaceAtTheEnd", "ABCD", 10, false, {kKeyEnd, kKeyBackspace}, "ABC", 4, 0},
    {"BackspaceOnTheFirstCellBeeps", "ABCD", 10, false, {kKeyBackspace}, "ABCD", 1, 1},
    // Escape and refused keys
    {"EscRestoresTheEntryText",
     "SMITH",
     10,
     false,
     {kKeyEnd, 'S', kKeyHome, kKeyDel, kKeyIns, 'Q', kKeyBackspace, kKeyEsc, kKeyEnd},
     "SMITH",
     6,
     0},
    {"EscFromAnEmptiedField", "AB", 10, false, {kKeyDel, kKeyDel, kKeyEsc}, "AB", 1, 0},
    // The PC set's accented letters and symbols are typed (0x82 e acute,
    // 0xE1 sharp s); 510 is what a character the PC set lacks arrives as.
    {"CodesFrom31UpAreTyped",
     "",
     10,
     false,
     {31, 128, 30, 129, 0x82, 0xE1, 255, kKeyTab, kKeyEnter, kKeyCtrlEnter, kKeyF1, kKeyPgUp,
      kKeyShiftTab, 255 + 0xFF},
     "\x1f\x80\x81\x82\xE1\xFF",
     7,
     8},
};

// The lambda names each test after its row, giving Keys/EditLineKeyTest.ActsOnTheKey/InsToggles,
// where a bare index would say nothing in a failure.
INSTANTIATE_TEST_SUITE_P(Keys, EditLineKeyTest, ::testing::ValuesIn(kLineCases),
                         [](const auto& param_info) { return std::string(param_info.param.Name); });

// A slash cuts the text up to and including the first '-' and leaves the cursor where it was. With
// "1-800-555", End goes to cell 10 and the slash leaves "800-555", seven characters. X typed at
// cell 10 then needs two blanks to fill cells 8 and 9. A slash with no '-' left changes nothing
// and does not beep. Codes below 31, which the line editor refuses, are stored here, except the
// editing keys such as Backspace and Esc.
const EditCase kDialCases[] = {
    {"FirstSlashStripsTheFirstGroup",
     "1-800-5551234",
     20,
     false,
     {kKeyEnd, '/'},
     "800-5551234",
     14,
     0},
    {"SecondSlashStripsTheNextGroup",
     "1-800-5551234",
     20,
     false,
     {kKeyEnd, '/', '/'},
     "5551234",
     14,
     0},
    {"ThirdSlashChangesNothing",
     "1-800-5551234",
     20,
     false,
     {kKeyEnd, '/', '/', '/'},
     "5551234",
     14,
     0},
    {"TypingWhereTheSlashLeftTheCursor",
     "1-800-555",
     20,
     false,
     {kKeyEnd, '/', 'X'},
     "800-555  X",
     11,
     0},
    {"ControlCodesAreTyped",
     "",
     10,
     false,
     {kKeyEnter, kKeyTab, 1, kKeyCtrlEnter, 'a', 200},
     "\r\t\x01\na\xc8",
     7,
     0},
    {"ExtendedKeysBeep", "555", 10, false, {kKeyF1, kKeyPgDn, kKeyShiftTab}, "555", 1, 3},
    {"EditingKeysStillEdit",
     "555",
     10,
     true,
     {kKeyEnd, kKeyBackspace, '9', kKeyHome, kKeyDel},
     "59",
     1,
     0},
    {"EscStillRestores", "555", 10, false, {kKeyEnd, kKeyBackspace, '9', kKeyEsc}, "555", 1, 0},
};

// A second suite, so that the dial table runs only against EditDialNumber. An instantiation
// belongs to one suite.
class EditDialKeyTest : public FieldEditorTest, public ::testing::WithParamInterface<EditCase> {};

TEST_P(EditDialKeyTest, ActsOnTheKey) {
  const EditCase& c = GetParam();
  con.InsertMode = c.Insert;
  const Outcome out = Edit(c.Text, c.Width, c.Keys, Editor::Dial);
  EXPECT_EQ(out.Key, kKeyF10);
  EXPECT_EQ(out.Text, c.Result);
  EXPECT_EQ(out.Pos, c.Pos);
  EXPECT_EQ(out.Beeps, c.Beeps);
}

// The prefix Keys may repeat because the suite name differs.
INSTANTIATE_TEST_SUITE_P(Keys, EditDialKeyTest, ::testing::ValuesIn(kDialCases),
                         [](const auto& param_info) { return std::string(param_info.param.Name); });

TEST_F(FieldEditorTest, TheFieldIsShownInItsAttributeAndThenInItsFormerOne) {
  FillScreen('.', 0x1E);
  const Outcome out = Edit("AB", 6, {'X'});
  ASSERT_EQ(out.Text, "XB");
  // Screens are kept at the moment a key is read, so the first one shows the field drawn but not
  // yet edited.
  const CellBuffer& seen = device.SeenAtKeys().front();  // while 'X' was typed
  // All six cells are checked, not only those with text: the attribute covers the full width and
  // is taken back on leaving.
  for (int column = kColumn; column < kColumn + 6; ++column) {
    EXPECT_EQ(seen.AttrAt(column, kRow), kAttr) << column;
    EXPECT_EQ(ScreenAttr(con, column, kRow), 0x1E) << column;
  }
  // The blanks that pad the field stay after the edit; only the attributes go back.
  EXPECT_EQ(ScreenText(con, kColumn - 1, kRow, 8), ".XB    .");
  // The last screen was kept when F10 was read, so the typed X was already drawn while the field
  // was open.
  EXPECT_EQ(device.SeenAtKeys().back().CharAt(kColumn, kRow), 'X');
  EXPECT_EQ(ScreenAttr(con, kColumn + 6, kRow), 0x1E);
}

TEST_F(FieldEditorTest, InsertingKeepsToTheFieldsCells) {
  FillScreen('.', 0x1E);
  con.InsertMode = true;
  EXPECT_EQ(Edit("AB", 4, {'X', 'Y'}).Text, "XYAB");
  // Column 24 is the first cell to the right of the four-cell field. It is checked both during the
  // edit and after it, as shifting "AB" right must not spill over.
  EXPECT_EQ(device.SeenAtKeys().back().CharAt(kColumn + 4, kRow), '.');
  EXPECT_EQ(ScreenText(con, kColumn, kRow, 5), "XYAB.");
}

TEST_F(FieldEditorTest, AnOverlongTextIsShownAndReturnedWhole) {
  FillScreen('.', 0x1E);
  const Outcome out = Edit("ABCDEFGHIJKL", 5, {});
  EXPECT_EQ(out.Text, "ABCDEFGHIJKL");
  // The twelfth character lies well outside the five cells, yet is drawn in the field's attribute.
  EXPECT_EQ(device.SeenAtKeys().front().AttrAt(kColumn + 11, kRow), kAttr);
  EXPECT_EQ(ScreenText(con, kColumn, kRow, 13), "ABCDEFGHIJKL.");
  // The width still limits the cursor: End stops on cell 5, not behind the twelve characters.
  EXPECT_EQ(Edit("ABCDEFGHIJKL", 5, {kKeyEnd}).Pos, 5);
}

TEST_F(FieldEditorTest, ExitKeysAreTestedBeforeEditingKeys) {
  // 'q' would be typed, Left would move, and Esc would restore the text if the list were not
  // looked at first.
  const KeyCode exits[] = {kKeyEsc, kKeyTab, 'q', kKeyLeft, kKeyListEnd};
  device.Type("Zq");
  // Needed before each call, as the last edit left the cursor inside the field and the next would
  // start from there.
  SetCursorPos(con, kColumn, kRow);
  std::string text = "AB";
  EXPECT_EQ(EditLine(con, text, 10, kAttr, exits), 'q');
  EXPECT_EQ(text, "ZB");
  for (KeyCode exit : {kKeyEsc, kKeyTab, kKeyLeft}) {
    text = "AB";
    device.Key('Y').Key(exit);
    SetCursorPos(con, kColumn, kRow);
    EXPECT_EQ(EditLine(con, text, 10, kAttr, exits), exit);
    EXPECT_EQ(text, "YB");  // ESC leaves the edited text when it ends the field
  }
  // Covers all four edits, since the tone log is not reset between them.
  EXPECT_EQ(Beeps(), 0);
}

TEST_F(FieldEditorTest, ReturnsTheExitKeyAndShowsTheCursor) {
  device.Key(kKeyShiftTab);
  SetCursorPos(con, kColumn, kRow);
  // Hidden first, so that a visible cursor at the end is the editor's doing.
  HideCursor(con);
  std::string text = "Smith";
  // Shift-Tab comes as the first key, so the text must come back untouched.
  EXPECT_EQ(EditLine(con, text, 10, kAttr, FormExitKeys), kKeyShiftTab);
  EXPECT_EQ(text, "Smith");
  EXPECT_TRUE(con.Screen.CursorVisible);
}

TEST_F(FieldEditorTest, CursorShapeFollowsInsertMode) {
  HideCursor(con);
  // Three keys and the added F10 make four reads. Each screen shows the state before its key acts,
  // so the change made by Ins first shows at the third.
  Edit("ABC", 10, {kKeyRight, kKeyIns, kKeyRight});
  const auto& seen = device.SeenAtKeys();
  // An ASSERT, because the loop below uses the count to index two arrays of four.
  ASSERT_EQ(seen.size(), 4u);
  const CursorStyle styles[] = {CursorStyle::Underline, CursorStyle::Underline, CursorStyle::Block,
                                CursorStyle::Block};
  const int columns[] = {kColumn, kColumn + 1, kColumn + 1, kColumn + 2};
  for (std::size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i].Cursor, styles[i]) << "key " << i;
    EXPECT_EQ(seen[i].CursorColumn, columns[i]) << "key " << i;
    EXPECT_EQ(seen[i].CursorRow, kRow) << "key " << i;
  }
}

// Ins in the first field switches inserting on, so 'x' gives "xCD" and the dial editor gives
// "712". Ins in the dial editor switches it off again, and 'y' overwrites the E of "EF".
TEST_F(FieldEditorTest, InsertModeLastsFromFieldToFieldAndEditorToEditor) {
  EXPECT_EQ(Edit("AB", 10, {kKeyIns}).Text, "AB");
  EXPECT_TRUE(con.InsertMode);
  EXPECT_EQ(Edit("CD", 10, {'x'}).Text, "xCD");
  EXPECT_EQ(Edit("12", 10, {'7'}, Editor::Dial).Text, "712");
  EXPECT_EQ(Edit("12", 10, {kKeyIns}, Editor::Dial).Text, "12");
  EXPECT_EQ(Edit("EF", 10, {'y'}).Text, "yF");
  EXPECT_EQ(con.Screen.Video.Cursor, CursorStyle::Underline);
}

TEST_F(FieldEditorTest, EscapeJoinedWithATypedAheadKeyIsThatExtendedKey) {
  // ESC and 'K' typed together read as 255 + 'K', which is Left.
  device.Key(kKeyEnd).Key(kKeyEsc).KeyTypedAhead('K').Key(kKeyF10);
  SetCursorPos(con, kColumn, kRow);
  std::string text = "ABC";
  EXPECT_EQ(EditLine(con, text, 10, kAttr, kDone), kKeyF10);
  EXPECT_EQ(text, "ABC");
  // End goes to column 23, just after "ABC", and Left back to column 22. Read as a lone Esc, the
  // key would not have moved left by one.
  EXPECT_EQ(CursorColumn(con), kColumn + 2);
}

}  // namespace
}  // namespace qdex::test
