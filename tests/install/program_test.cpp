// QDEXINST's start-up, menu and end: the pair found or created, the menu
// drawn and driven by its keys, and nothing written but the header.

#include <csignal>
#include <string>
#include <vector>

#include "console/keyboard.h"
#include "tests/install/install_fixture.h"

namespace qdex::test {
namespace {

using ProgramTest = InstallTest;

TEST_F(ProgramTest, CreatesTheMissingPairAndEndsOnEscape) {
  // No pair is seeded and OpenInstaller is not called: RunQdexinst does the opening itself, and
  // Esc at the menu is the only key it gets.
  device.Key(kKeyEsc);
  EXPECT_EQ(RunToEnd(), 0);
  const Bytes b = DataBytes();
  // A new data file is the header alone, 1024 bytes without a card. The assertion also guards the
  // indexing that follows.
  ASSERT_EQ(b.size(), 1024u);
  EXPECT_EQ(b[0], 0x01);
  EXPECT_EQ(b[1], 0x02);
  EXPECT_EQ(I16At(b, off::ComPort), -1);
  EXPECT_EQ(I16At(b, off::RedialSeconds), 15);
  EXPECT_EQ(TextAt(b, off::DialCommand), "ATDT");
  EXPECT_EQ(TextAt(b, off::PrintDevice), "PRN");
  ASSERT_TRUE(Exists(kIndexFileName));
  EXPECT_TRUE(ReadBytes(kIndexFileName).empty());
  EXPECT_TRUE(ScreenBlank()) << ScreenDump(con);
}

// A directory given without a pair gets the new one: the current
// directory gets none, and a pair on PATH is not taken instead.
TEST_F(ProgramTest, CreatesTheMissingPairInTheGivenDirectory) {
  const std::string cards = dir.MakeDir("cards");
  const std::string on_path = dir.MakeDir("on_path");
  // The pair on PATH holds a card, so it can't be mistaken for the freshly created one.
  SeedCards(on_path, {MakeCard("Path")});
  const Bytes other = ReadBytes(on_path + "/" + kDataFileName);
  // Replaces the fixture's empty PATH for this test, so that there is a pair the search could
  // wrongly pick up.
  ScopedEnv path_env{"PATH", on_path};
  inst.PairDirectory = cards;
  device.Key(kKeyEsc);
  EXPECT_EQ(RunToEnd(), 0);
  EXPECT_EQ(ReadBytes(cards + "/" + kDataFileName).size(), 1024u);
  EXPECT_TRUE(Exists(cards + "/" + kIndexFileName));
  EXPECT_FALSE(Exists(kDataFileName));
  EXPECT_EQ(ReadBytes(on_path + "/" + kDataFileName), other);
}

TEST_F(ProgramTest, EscapeAtTheMenuLeavesBothFilesAlone) {
  SeedPair();
  // Ageing has to come before the stamp is taken; a write within the clock's resolution could
  // otherwise leave the time unchanged.
  AgeFile(kDataFileName);
  AgeFile(kIndexFileName);
  const FileStamp data = StampOf(kDataFileName);
  const FileStamp index = StampOf(kIndexFileName);
  device.Key(kKeyEsc);
  EXPECT_EQ(RunToEnd(), 0);
  EXPECT_TRUE(StampOf(kDataFileName) == data);
  EXPECT_TRUE(StampOf(kIndexFileName) == index);
}

TEST_F(ProgramTest, DialoguesWriteTheHeaderButNeverTheIndex) {
  SeedPair();
  AgeFile(kIndexFileName);
  const FileStamp index = StampOf(kIndexFileName);
  const Bytes before = DataBytes();
  // Modem controls with every answer kept, then swapping disabled.
  device.Key(kKeyEnter).Key(kKeyEnter).Key(kKeyEnter).Key(kKeyEnter).Key(kKeyEnter);
  // The first Enter above chose item 1 and the other four kept the three fields and the port; this
  // one keeps the BIOS answer, and the blank ends the message.
  device.Key(kKeyEnter).Key(' ');
  // The menu opens on item 1 again, and Up wraps round to item 5, the miscellaneous parameters.
  device.Key(kKeyUp).Key(kKeyEnter).Type("y").Key(' ');
  device.Key(kKeyEsc);
  EXPECT_EQ(RunToEnd(), 0);
  EXPECT_TRUE(StampOf(kIndexFileName) == index) << "the index file was written";
  // The modem dialogue kept all its values, so the swap word is the one difference although the
  // header went through two dialogues.
  Bytes expected = before;
  PutI16(expected, off::SwapDisabled, 1);
  EXPECT_EQ(DataBytes(), expected);
}

TEST_F(ProgramTest, AHangUpInADialogueEndsTheRunWithoutWriting) {
  SeedPair();
  AgeFile(kDataFileName);
  const FileStamp before = StampOf(kDataFileName);
  // The hang-up arrives in the middle of editing the dial command, after one character was deleted
  // and another typed, so there is an unfinished change that must not reach the file.
  device.Key(kKeyEnter).Key(kKeyDel).Type("X").Signal(SIGHUP);
  // The exit code is 128 plus the signal number, the way shells report a process ended by a
  // signal.
  EXPECT_EQ(RunToEnd(), 128 + SIGHUP);
  EXPECT_TRUE(StampOf(kDataFileName) == before);
  EXPECT_TRUE(ScreenBlank());
}

TEST_F(ProgramTest, MenuShowsTitleBoxAndItems) {
  // With no key queued the menu stops at its first read, fully drawn and with the bar where it
  // starts.
  RunUntilKeyWait([&] { InstallMenu(con); });
  const std::string blank(39, ' ');
  EXPECT_EQ(Shown(22, 1, 39), blank);
  EXPECT_EQ(Shown(22, 2, 39), "    QUENDIREX Installation Utility     ");
  EXPECT_EQ(Shown(22, 4, 39), "             version 2.00              ");
  EXPECT_EQ(Shown(22, 5, 39), blank);
  for (int row = 1; row <= 5; ++row) EXPECT_EQ(ScreenAttr(con, 40, row), 112) << row;
  // The frame is made of double-line characters of the PC character set: corner, 6 bars, a
  // 24-character heading, 7 bars and corner fill the 39 columns from 22 to 60.
  EXPECT_EQ(Shown(22, 10, 39),
            "\xC9\xCD\xCD\xCD\xCD\xCD\xCD  INSTALLATION OPTIONS  \xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBB");
  for (int row = 11; row <= 17; ++row) {
    EXPECT_EQ(Shown(22, row, 1), "\xBA") << row;
    EXPECT_EQ(Shown(60, row, 1), "\xBA") << row;
  }
  EXPECT_EQ(Shown(22, 18, 39), "\xC8" + std::string(37, '\xCD') + "\xBC");
  EXPECT_EQ(ScreenAttr(con, 22, 10), 15);
  EXPECT_EQ(Shown(22, 20, 39), "  Move Selector Bar to desired option. ");
  // This line is 41 characters wide, two more than the box, so it is read with its own count.
  EXPECT_EQ(Shown(22, 21, 41), " Press ENTER to choose, or ESC to quit.  ");
  EXPECT_EQ(ScreenAttr(con, 22, 21), 15);
  const std::vector<std::string> items = {"     Modem Controls      ", " Extended Dialing Codes  ",
                                          " Printer Control Strings ", "  Print Format Controls  ",
                                          "  Other Misc Parameters  "};
  // Items stand on rows 12 to 16, which leaves a blank row inside the frame above and below them.
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(Shown(29, 12 + i, 25), items[static_cast<std::size_t>(i)]) << i;
    EXPECT_EQ(ScreenAttr(con, 29, 12 + i), i == 0 ? 112 : 7) << "selector bar on item 1 only";
  }
  EXPECT_EQ(con.Screen.Video.Cursor, CursorStyle::Hidden);
}

struct MenuCase {
  const char* Name;
  std::vector<int> Keys;
  int Result;
  int Tones500;
};

class MenuKeyTest : public InstallTest, public ::testing::WithParamInterface<MenuCase> {};

TEST_P(MenuKeyTest, ChoosesTheItem) {
  const MenuCase& c = GetParam();
  for (int key : c.Keys) device.Key(key);
  int result = -1;
  // The run must end with the script; had the menu wanted another key, result would still be -1
  // and the checks below would mean nothing.
  ASSERT_TRUE(RunsToScriptEnd(con, [&] { result = InstallMenu(con); }));
  EXPECT_EQ(result, c.Result);
  int tones = 0;
  for (const LoggedTone& t : device.Tones()) tones += t.Hz == 500 && t.Ms == 40;
  EXPECT_EQ(tones, c.Tones500);
  // The total has to equal the count of menu tones, so a beep of another pitch or length fails the
  // case too.
  EXPECT_EQ(static_cast<int>(device.Tones().size()), c.Tones500);
  EXPECT_NE(con.Screen.Video.Cursor, CursorStyle::Hidden) << "cursor shown again";
}

// Item numbers run from 1 to 5 and 0 stands for Esc. The bar wraps both ways, and digits are no
// shortcuts: '2' sounds the tone like 'x' and F1, and Enter still takes item 1.
INSTANTIATE_TEST_SUITE_P(
    Keys, MenuKeyTest,
    ::testing::Values(MenuCase{"EnterTakesTheFirst", {kKeyEnter}, 1, 0},
                      MenuCase{"DownDown", {kKeyDown, kKeyDown, kKeyEnter}, 3, 0},
                      MenuCase{"UpFromTheFirstIsTheFifth", {kKeyUp, kKeyEnter}, 5, 0},
                      MenuCase{"DownFromTheFifthIsTheFirst", {kKeyUp, kKeyDown, kKeyEnter}, 1, 0},
                      MenuCase{"EscapeQuits", {kKeyDown, kKeyEsc}, 0, 0},
                      MenuCase{"OtherKeysSoundTheMenuTone", {'x', kKeyF1, '2', kKeyEnter}, 1, 3}),
    [](const auto& param_info) { return std::string(param_info.param.Name); });

TEST_F(ProgramTest, MenuStartsAtTheFirstItemEveryTime) {
  SeedPair();
  // Down to the misc parameters, Enter keeps the answer, a key; then the
  // menu again: Enter there runs item 1, the modem dialogue.
  device.Key(kKeyUp).Key(kKeyEnter).Key(kKeyEnter).Key(' ');
  // A menu that remembered its last position would open the miscellaneous parameters again here.
  // The script ends with this key, so the run stops inside whichever dialogue was opened and row 1
  // names it.
  device.Key(kKeyEnter);
  RunUntilKeyWait([&] { RunQdexinst(inst); });
  EXPECT_EQ(Line(1).find("M O D E M   C O N T R O L S") != std::string::npos, true)
      << ScreenDump(con);
}

}  // namespace
}  // namespace qdex::test
