// The dialing-code editor: the screen, moving between the 26 codes, the
// working copy that F10 stores and F2 drops, and the bytes on disk.

#include <string>
#include <vector>

#include "console/console_output.h"
#include "console/keyboard.h"
#include "platform/pc_error.h"
#include "tests/install/install_fixture.h"
#include "tests/support/faulty_file_system.h"

namespace qdex::test {
namespace {

// Drives DialCodeEditor with queued keys and judges it by three things: the screen, the bytes of
// the data file and the installer's settings in memory. Most tests queue all their keys first, run
// the editor through RunDialogue and then read the file back. The write tests instead build their
// own store on a FaultyFileSystem and call the editor directly. Each fixture seeds the files
// before it opens a store on them.
class DialCodeEditorTest : public InstallTest {
 protected:
  void SetUp() override {
    SeedPair();
    OpenInstaller();
  }
};

TEST_F(DialCodeEditorTest, ShowsAllCodesInTwoColumns) {
  RunUntilKeyWait([&] { DialCodeEditor(inst); });
  EXPECT_EQ(Shown(1, 1, 80), std::string(18, ' ') + "E X T E N D E D   D I A L I N G   C O D E S" +
                                 std::string(19, ' '));
  for (int column : {1, 40, 80}) EXPECT_EQ(ScreenAttr(con, column, 1), 112) << column;
  // Rows 4 to 16 hold both columns: i = 1 gives 97 and 110, "a" and "n", and i = 13 gives "m" and
  // "z".
  for (int i = 1; i <= 13; ++i) {
    const int row = 3 + i;
    EXPECT_EQ(Shown(18, row, 4), std::string(1, static_cast<char>(96 + i)) + " = ") << row;
    EXPECT_EQ(Shown(46, row, 4), std::string(1, static_cast<char>(109 + i)) + " = ") << row;
    EXPECT_EQ(ScreenAttr(con, 18, row), 7);
  }
  EXPECT_EQ(Shown(22, 5, 2), "9,");
  EXPECT_EQ(ScreenAttr(con, 22, 5), 15);
  // Row 7 is i = 4, so this is the code of "q" (109 + 4 = 113), its text starting four columns
  // after the letter.
  EXPECT_EQ(Shown(50, 7, 5), "1-800");
  EXPECT_EQ(ScreenAttr(con, 50, 7), 15);
  const std::string help = "Use \x18\x19 to move Up/Down      TAB to switch columns";
  EXPECT_EQ(Shown(40 - static_cast<int>(help.size()) / 2, 19, static_cast<int>(help.size())), help);
  const std::string keys = "PF2 - Quit & Lose Changes      PF10 - Save & Exit";
  EXPECT_EQ(Shown(40 - static_cast<int>(keys.size()) / 2, 20, static_cast<int>(keys.size())), keys);
  // The editing starts on "a": its field in reverse, the cursor on it.
  EXPECT_EQ(ScreenAttr(con, 22, 4), 112);
  // Columns 22 to 37 are the 16 cells of the field, the longest code it takes.
  EXPECT_EQ(ScreenAttr(con, 37, 4), 112);
  EXPECT_EQ(WhereX(con), 22);
  EXPECT_EQ(WhereY(con), 4);
}

struct MoveCase {
  const char* Name;
  std::vector<int> Keys;
  char Letter;  // the code that receives the typed "X"
};

class DialCodeMoveTest : public DialCodeEditorTest,
                         public ::testing::WithParamInterface<MoveCase> {};

TEST_P(DialCodeMoveTest, MovesToTheCode) {
  for (int key : GetParam().Keys) device.Key(key);
  // Home puts the "X" on the first cell even where the code already has text, and F10 makes the
  // result readable from the file.
  device.Key(kKeyHome).Type("X").Key(kKeyF10);
  RunDialogue(DialCodeEditor);
  const Bytes b = DataBytes();
  for (char letter = 'a'; letter <= 'z'; ++letter) {
    const std::string code = TextAt(b, off::DialCode(letter));
    if (letter == GetParam().Letter) {
      EXPECT_EQ(code.substr(0, 1), "X") << letter;
    } else {
      // A move that lands on the wrong letter fails twice: here, and at the letter that should
      // have received the "X".
      EXPECT_EQ(code.find('X'), std::string::npos) << letter;
    }
  }
}

// Up and Down wrap inside their own column, so "a" leads up to "m" and not to "z". Tab keeps the
// row: "c" is third on the left and "p" third on the right.
INSTANTIATE_TEST_SUITE_P(
    Keys, DialCodeMoveTest,
    ::testing::Values(MoveCase{"Start", {}, 'a'}, MoveCase{"Down", {kKeyDown}, 'b'},
                      MoveCase{"Enter", {kKeyEnter, kKeyEnter}, 'c'},
                      MoveCase{"UpFromAIsM", {kKeyUp}, 'm'},
                      MoveCase{"EnterOnMIsA", {kKeyUp, kKeyEnter}, 'a'},
                      MoveCase{"TabOnCIsP", {kKeyDown, kKeyDown, kKeyTab}, 'p'},
                      MoveCase{"TabTwiceBackToC", {kKeyDown, kKeyDown, kKeyTab, kKeyTab}, 'c'},
                      MoveCase{"ShiftTab", {kKeyShiftTab}, 'n'},
                      MoveCase{"RightColumnWraps", {kKeyTab, kKeyUp}, 'z'},
                      MoveCase{"DownFromZIsN", {kKeyTab, kKeyUp, kKeyDown}, 'n'}),
    [](const auto& param_info) { return std::string(param_info.param.Name); });

TEST_F(DialCodeEditorTest, F10StoresEveryEditAndNoOtherByte) {
  const Bytes before = DataBytes();
  // a: "Ab*" typed as it is; b ("9,") emptied; z filled to 16 characters,
  // the last edit saved by F10 itself.
  device.Type("Ab*").Key(kKeyDown).Key(kKeyDel).Key(kKeyDel);
  // Tab goes from "b" to "o" on the same row, then Up twice passes "n" and wraps to "z".
  device.Key(kKeyTab).Key(kKeyUp).Key(kKeyUp).Type("0123456789abcdefXY").Key(kKeyF10);
  device.Key(' ');  // not read: the editor returns to the menu at once
  RunDialogue(DialCodeEditor);
  // The expected file is the old one with three codes replaced, so a stray change to any other
  // byte fails the comparison.
  Bytes expected = before;
  PutText(expected, off::DialCode('a'), "Ab*");
  PutText(expected, off::DialCode('b'), "");
  // z ends as the editor leaves it: overwrite mode keeps the last typed
  // character on the field's last cell.
  PutText(expected, off::DialCode('z'), "0123456789abcdeY");
  EXPECT_EQ(DataBytes(), expected);
  EXPECT_EQ(expected[off::DialCode('b')], 0) << "an emptied code has length 0";
  EXPECT_EQ(expected[off::DialCode('b') + 1], '9') << "the bytes behind it stay";
  EXPECT_EQ(DataBytes()[off::DialCode('y')], 0);
  EXPECT_EQ(device.KeysLeft(), 1u);
  EXPECT_TRUE(ScreenBlank());
}

// The store on a file system that counts and fails its operations.
class DialCodeWriteTest : public InstallTest {
 protected:
  void SetUp() override {
    SeedPair();
    InitScreen(con);
    OpenStore(faulty_store, kDataFileName, kIndexFileName);
    faulty_inst.Settings = faulty_store.Header();
    ReadHeader(faulty_store, faulty_inst.OnDisk);
  }
  // The order matters: the store holds on to the file system and the installer to the store, so
  // each must be built after, and destroyed before, what it uses.
  FaultyFileSystem files;
  Store faulty_store{files};
  Installer faulty_inst{faulty_store, con};
};

TEST_F(DialCodeWriteTest, SavesWithOneWriteAndOneFlush) {
  files.Arm({});
  device.Type("5").Key(kKeyF10);
  // Called directly because RunDialogue is given only the editor function and cannot know of this
  // fixture's own installer.
  DialCodeEditor(faulty_inst);
  EXPECT_EQ(files.Count(FsOp::Write), 1u);
  EXPECT_EQ(files.Count(FsOp::Sync), 1u);
  EXPECT_EQ(files.Count(FsOp::Rename), 0u) << "no index saved";
  EXPECT_EQ(TextAt(DataBytes(), off::DialCode('a')), "5");
}

TEST_F(DialCodeWriteTest, AWriteErrorIsFatalAfterTheSavingMessage) {
  // The first write fails and so does each later one, so trying again cannot hide the error; other
  // operations still work.
  files.Arm({.FailAt = 1, .Error = ENOSPC, .Persistent = true, .Kinds = OpBit(FsOp::Write)});
  device.Type("5").Key(kKeyF10);
  try {
    DialCodeEditor(faulty_inst);
    ADD_FAILURE() << "the write error went unreported";
  } catch (const RuntimeError& error) {
    EXPECT_EQ(error.Code, kErrDiskWrite);
    EXPECT_EQ(error.Place, "WriteHeader");
  }
  // The message is still up after the exception has left the editor.
  EXPECT_EQ(Shown(32, 23, 17), "Saving changes...");
  EXPECT_EQ(ScreenAttr(con, 32, 23), 143);
}

TEST_F(DialCodeEditorTest, F2DropsEveryChangeAndWritesNothing) {
  AgeFile(kDataFileName);
  const FileStamp before = StampOf(kDataFileName);
  // A copy taken before the editor runs, to show that edits stay out of the installer's settings
  // until they are saved.
  const DialCodeTable codes = inst.Settings.DialCodes;
  // The three edits are left in different ways: "a" by Down, "b" by Tab and "o" by F2 itself.
  device.Type("77").Key(kKeyDown).Type("88").Key(kKeyTab).Type("99").Key(kKeyF2);
  RunDialogue(DialCodeEditor);
  EXPECT_TRUE(StampOf(kDataFileName) == before) << "the header was written";
  EXPECT_TRUE(inst.Settings.DialCodes == codes) << "the image kept an edit";
  EXPECT_EQ(Shown(18, 4, 4), "a = ") << "the screen is left for the menu to clear";
}

TEST_F(DialCodeEditorTest, EachVisitStartsFromTheStoredCodes) {
  device.Type("77").Key(kKeyF2);
  // The second visit saves without typing, so a "77" left over from the first would reach the
  // file.
  device.Key(kKeyF10);
  RunDialogue(DialCodeEditor);
  RunDialogue(DialCodeEditor);
  EXPECT_EQ(TextAt(DataBytes(), off::DialCode('a')), "");
}

}  // namespace
}  // namespace qdex::test
