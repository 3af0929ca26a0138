// Upper-casing, the file test and the yes/no prompt.

#include "console/text_utils.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "console/console_output.h"
#include "console/keyboard.h"
#include "tests/console/console_fixture.h"
#include "tests/support/temp_dir.h"

namespace qdex::test {
namespace {

// Checks three console helpers: a byte-wise upper-casing, a file test that upper-cases the
// caller's name before looking it up, and a prompt that buzzes until Y or N arrives. The file
// tests work on real files in a temporary directory and look them up by bare name, so that
// directory has to be the current one. The prompt tests queue keys on the fixture's device before
// the call, then check the answer, the tones, the screen and what is left of the input.
TEST(UpperCaseTest, OnlyTheLettersAToZChange) {
  // The signs @ [ ` { are the direct neighbours of A-Z and a-z, so a range that is off by one
  // shows up here.
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"van der Berg-smith", "VAN DER BERG-SMITH"},
      {"az@[`{AZ09", "AZ@[`{AZ09"},
      {"\x81ller \xa4o\xe1", "\x81LLER \xa4O\xe1"},  // code page 437 letters stay
      {std::string("a\0b", 3), std::string("A\0B", 3)},
  };
  for (const auto& [text, upper] : cases) EXPECT_EQ(UpperCase(text), upper) << text;
}

TEST(FileExistsTest, LooksForTheUpperCasedName) {
  TempDir dir;
  WriteBytes(dir.File("NOTES.TXT"), {'x'});
  WriteBytes(dir.File("lower.txt"), {'x'});
  dir.MakeDir("CARDS");
  struct {
    std::string Name;
    std::string Upper;
    bool Exists;
  } cases[] = {
      {"notes.txt", "NOTES.TXT", true},
      {"Notes.Txt", "NOTES.TXT", true},
      {"NOTES.TXT", "NOTES.TXT", true},
      {"missing.dat", "MISSING.DAT", false},
      {"lower.txt", "LOWER.TXT", false},  // only the lower-case file is there
      {"cards", "CARDS", false},          // a directory is no file
      {"", "", false},
  };
  for (auto& c : cases) {
    // FileExists rewrites its argument, so each case passes a copy; the name comes back
    // upper-cased even when the result is false.
    std::string name = c.Name;
    EXPECT_EQ(FileExists(name), c.Exists) << c.Name;
    EXPECT_EQ(name, c.Upper);
  }
}

TEST(FileExistsTest, AFileThatCannotBeReadDoesNotCount) {
  TempDir dir;
  WriteBytes(dir.File("LOCKED.DAT"), {'x'});
  ::chmod(dir.File("LOCKED.DAT").c_str(), 0);
  std::string name = "locked.dat";
  // Root may read anything; then the file is there for it.
  const bool readable = ::access("LOCKED.DAT", R_OK) == 0;
  EXPECT_EQ(FileExists(name), readable);
}

using AskYesNoTest = ConsoleTest;

struct AnswerCase {
  const char* Name;
  // The last key has to be the answer, since the prompt keeps reading until it gets one.
  std::vector<int> Keys;
  bool Yes;
  int Buzzes;
};

TEST_F(AskYesNoTest, OnlyYOrNAnswers) {
  const AnswerCase cases[] = {
      {"Y", {'Y'}, true, 0},
      {"y", {'y'}, true, 0},
      {"N", {'N'}, false, 0},
      {"n", {'n'}, false, 0},
      {"Enter and ESC buzz", {kKeyEnter, kKeyEsc, 'n'}, false, 2},
      {"arrows buzz once each", {kKeyUp, kKeyDown, kKeyLeft, kKeyRight, 'y'}, true, 4},
      {"function keys buzz once each",
       {kKeyF1, kKeyF2, kKeyF3, kKeyF4, kKeyF5, kKeyF6, kKeyF7, kKeyF8, kKeyF9, kKeyF10, 'Y'},
       true,
       10},
      {"other letters buzz", {'x', ' ', 'j', 'N'}, false, 3},
  };
  for (const AnswerCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // The cases share one device, so tones from the previous case would otherwise be counted
    // again.
    device.ClearTones();
    for (int key : c.Keys) device.Key(key);
    EXPECT_EQ(AskYesNo(con, "Sure? "), c.Yes);
    // One {300, 800} pair is expected per rejected key, so three wrong keys give three pairs.
    EXPECT_EQ(ToneLog(),
              (std::vector<std::pair<int, int>>(static_cast<std::size_t>(c.Buzzes), {300, 800})));
    EXPECT_EQ(device.KeysLeft(), 0u);
    EXPECT_EQ(con.PendingScan, 0);
  }
}

TEST_F(AskYesNoTest, AnExtendedKeyLeavesNothingBehind) {
  // Down's scan code is 'P'; read as a key of its own it would look like
  // an answer to a later prompt.
  device.Key(kKeyDown).Key('y');
  EXPECT_TRUE(AskYesNo(con, "Delete? "));
  // A scan code left over from Down would be returned here ahead of 'x'.
  device.Key('x');
  EXPECT_EQ(ReadKeyCode(con), 'x');
}

TEST_F(AskYesNoTest, PromptIsWrittenAtTheCursorCutToForty) {
  // The dots and attribute 7 make any cell written outside the prompt visible.
  FillScreen('.', 7);
  SetTextAttr(con, 0x0E);
  GoToXY(con, 5, 24);
  const std::string prompt = "Do you really want to delete this card now? (Y/N) ";
  device.Key('N');
  EXPECT_FALSE(AskYesNo(con, prompt));
  // The prompt has 50 characters; 40 from column 5 fill columns 5 to 44, so columns 4 and 45 keep
  // their dots.
  EXPECT_EQ(ScreenText(con, 5, 24, 40), prompt.substr(0, 40));
  EXPECT_EQ(ScreenText(con, 4, 24, 1), ".");
  EXPECT_EQ(ScreenText(con, 45, 24, 1), ".");
  EXPECT_EQ(ScreenAttr(con, 5, 24), 0x0E);
  EXPECT_EQ(ScreenAttr(con, 44, 24), 0x0E);
  EXPECT_EQ(WhereX(con), 45);  // the answer is not shown
  EXPECT_EQ(WhereY(con), 24);
}

}  // namespace
}  // namespace qdex::test
