// The speed search: the card found while the name is typed, letter by
// letter, first by last name and then by first name.

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "browser/browser.h"
#include "console/text_utils.h"
#include "tests/browser/browser_fixture.h"
#include "tests/browser/search_fixture.h"

namespace qdex::test {
namespace {

// Types into SpeedSearch and checks its box, the card it shows and what it returns. Each letter
// extends the key and moves to the first card that fits; a letter that leads nowhere beeps and is
// taken back. Tab completes the last name from the card shown and goes on to the first name, and
// Shift-Tab goes back. Enter keeps the card found and Esc restores the earlier one, both returning
// 0, while other ending keys are returned to the caller. Tests of the open box stop at a key wait;
// the others queue the ending key too.
TEST_F(SearchTest, SpeedSearchDrawsItsBoxBelowTheFrame) {
  Open({{"Adams", "Al"}});
  RunUntilKeyWait([&] { SpeedSearch(browser); });
  EXPECT_EQ(Shown(1, 23, 40), kBoxTop);
  EXPECT_EQ(Shown(1, 24, 40), kBoxMiddle);
  EXPECT_EQ(Shown(1, 25, 40), kBoxBottom);
  for (int row = 23; row <= 25; ++row) {
    EXPECT_EQ(ScreenAttr(con, 1, row), AttrFrame);
    EXPECT_EQ(ScreenAttr(con, 40, row), AttrFrame);
  }
  EXPECT_EQ(Shown(50, 24, 29), kLastNameHint);
  EXPECT_EQ(Shown(50, 25, 21), "ESC or RETURN to end.");
  EXPECT_EQ(ScreenAttr(con, 50, 25), AttrText);
  EXPECT_EQ(CursorColumn(con), 9);
  EXPECT_EQ(CursorRow(con), 24);
  EXPECT_EQ(con.Screen.Video.Cursor, CursorStyle::Underline);
  EXPECT_EQ(con.TextAttr, AttrData);
}

TEST_F(SearchTest, SpeedSearchShowsTheCardAsTheNameIsTyped) {
  // Alexander is longer than Bo, so letters of the first card left on the screen would be seen in
  // the first-name check.
  Open({{"Adams", "Alexander"}, {"Baker", "Bo"}, {"Bates", "Bea"}, {"Clark", "Cy"}});
  device.Type("ba");
  RunUntilKeyWait([&] { SpeedSearch(browser); });
  EXPECT_EQ(Current(), "Baker,Bo");
  EXPECT_EQ(LastNameShown(), PaddedTo("Baker", 27));
  EXPECT_EQ(Shown(11, 3, 27), PaddedTo("Bo", 27));
  EXPECT_EQ(Shown(9, 24, 15), PaddedTo("BA", 15));
  EXPECT_EQ(ScreenAttr(con, 9, 24), AttrData);
  EXPECT_EQ(ScreenAttr(con, 10, 24), AttrData);
  // The last-name cells begin at column 9; two letters put the cursor on column 11.
  EXPECT_EQ(CursorColumn(con), 11);
}

TEST_F(SearchTest, SpeedSearchTakesBackALetterThatNoNameContinues) {
  Open({{"Adams", "Al"}, {"Smith", "Sam"}, {"Smythe", "Sy"}});
  // "SM" finds Smith, but no name begins with "SMX", so the 'x' is taken back.
  device.Type("smx");
  RunUntilKeyWait([&] { SpeedSearch(browser); });
  EXPECT_EQ(device.ToneFrequencies(), std::vector<int>{kBeepHz});
  EXPECT_EQ(Shown(9, 24, 4), "SM  ");
  // The cell of the refused letter has its frame colour again, not just a blank in it.
  EXPECT_EQ(ScreenAttr(con, 11, 24), AttrFrame);
  EXPECT_EQ(CursorColumn(con), 11);
  EXPECT_EQ(LastNameShown(), PaddedTo("Smith", 27));
  EXPECT_EQ(Current(), "Smith,Sam");
}

TEST_F(SearchTest, SpeedSearchGoesOnFromTheKeyWithoutTheRefusedLetter) {
  Open({{"Adams", "Al"}, {"Smith", "Sam"}, {"Smythe", "Sy"}});
  // With 'x' dropped the key goes on as "SMY", which fits Smythe. Had the 'x' stayed in the key,
  // the 'y' would be refused as well and beep a second time.
  device.Type("smxy").Key(kKeyEnter);
  EXPECT_EQ(SpeedSearch(browser), 0);
  EXPECT_EQ(device.ToneFrequencies(), std::vector<int>{kBeepHz});
  EXPECT_EQ(Current(), "Smythe,Sy");
  ExpectCursorOnCurrentCard("Adams,Al");
}

TEST_F(SearchTest, SpeedSearchBackspaceKeepsTheCardShown) {
  Open({{"Baker", "Bo"}, {"Bates", "Bea"}, {"Clark", "Cy"}});
  // "BAT" finds Bates. The shortened key "BA" would fit Baker first, but taking a letter back does
  // not search again.
  device.Type("bat").Key(kKeyBackspace);
  RunUntilKeyWait([&] { SpeedSearch(browser); });
  EXPECT_EQ(LastNameShown(), PaddedTo("Bates", 27));
  EXPECT_EQ(Shown(9, 24, 4), "BA  ");
  EXPECT_EQ(ScreenAttr(con, 11, 24), AttrFrame);
  EXPECT_EQ(CursorColumn(con), 11);
  EXPECT_TRUE(device.Tones().empty());
}

TEST_F(SearchTest, SpeedSearchAfterBackspaceSearchesTheShortenedKey) {
  Open({{"Baker", "Bo"}, {"Bates", "Bea"}, {"Clark", "Cy"}});
  // The next letter makes "BAK". Baker lies before Bates, the card shown, so the search must not
  // merely go forward from there.
  device.Type("bat").Key(kKeyBackspace).Type("k").Key(kKeyEnter);
  EXPECT_EQ(SpeedSearch(browser), 0);
  EXPECT_EQ(Current(), "Baker,Bo");
  EXPECT_TRUE(device.Tones().empty());
  ExpectCursorOnCurrentCard("Bates,Bea");
}

TEST_F(SearchTest, SpeedSearchRefusesWhatDoesNotFitOrHasNoPlaceToGo) {
  Open({{kLongName, "Al"}, {"Zed", "Zoe"}});
  // Backspace and Shift-TAB at the start of the last name, then one letter
  // more than the 15 cells of the last name hold.
  device.Key(kKeyBackspace).Key(kKeyShiftTab).Type("abcdefghijklmnop");
  RunUntilKeyWait([&] { SpeedSearch(browser); });
  // One beep each for Backspace, Shift-Tab and the 16th letter, 'p'.
  EXPECT_EQ(device.ToneFrequencies(), (std::vector<int>{kBeepHz, kBeepHz, kBeepHz}));
  EXPECT_EQ(Shown(9, 24, 16), "ABCDEFGHIJKLMNO ");
  // All 15 cells are full, columns 9 to 23, and the cursor stands just behind them.
  EXPECT_EQ(CursorColumn(con), 24);
  EXPECT_EQ(Current(), std::string(kLongName) + ",Al");
}

TEST_F(SearchTest, SpeedSearchTabCompletesTheLastNameToFifteenCharacters) {
  Open({{kLongName, "Al"}, {kLongName, "Bo"}, {"Zed", "Zoe"}});
  device.Type("ab").Key(kKeyTab);
  RunUntilKeyWait([&] { SpeedSearch(browser); });
  // The typed letters stay in capitals; the other 13 are copied from the card as its name is
  // written. The colours tell them apart: data colour for typed cells, frame colour for completed
  // ones.
  EXPECT_EQ(Shown(9, 24, 15), "ABcdefghijklmno");
  EXPECT_EQ(ScreenAttr(con, 10, 24), AttrData);
  EXPECT_EQ(ScreenAttr(con, 11, 24), AttrFrame);
  EXPECT_EQ(ScreenAttr(con, 23, 24), AttrFrame);
  EXPECT_EQ(Shown(24, 24, 9), "  First: ") << "nothing past the 15th character";
  // The first-name cells start at column 33, behind the label.
  EXPECT_EQ(CursorColumn(con), 33);
  EXPECT_EQ(con.TextAttr, AttrData);
  EXPECT_EQ(Shown(50, 24, 29), kFirstNameHint);
  EXPECT_EQ(ScreenAttr(con, 50, 24), AttrText);
}

TEST_F(SearchTest, SpeedSearchTabFillsAShortNameWithBlanks) {
  Open({{"Lee", "Al"}, {"Lee", "Bo"}, {"Leeds", "Cy"}});
  // With nothing typed, Tab takes the last name of the card shown. "Lee" fills 3 of the 15 cells
  // and blanks the other 12, so 'b' counts as the first letter of the first name and Leeds no
  // longer fits.
  device.Key(kKeyTab).Type("b").Key(kKeyEnter);
  EXPECT_EQ(SpeedSearch(browser), 0);
  EXPECT_EQ(Current(), "Lee,Bo");
  EXPECT_TRUE(device.Tones().empty());
  ExpectCursorOnCurrentCard("Leeds,Cy");
}

struct SpeedCase {
  const char* Name;
  std::vector<int> Keys;  // Enter is added
  int Beeps;
  // The first name alone; the test puts the shared last name in front.
  const char* Current;
  // The full name of the card after it, a std::string because some values are joined from kLong
  // and a first name.
  std::string Next;
};

void PrintTo(const SpeedCase& c, std::ostream* os) { *os << c.Name; }

class SpeedFirstNameTest : public SearchTest, public ::testing::WithParamInterface<SpeedCase> {};

// Three cards share the first 15 characters of their last name.
TEST_P(SpeedFirstNameTest, FirstNameNarrowsTheCardsWithTheSameLastName) {
  const SpeedCase& c = GetParam();
  Open({{kLongName, "Al"}, {kLongName, "Bob"}, {kLongName, "Bonnie"}, {"Zed", "Zoe"}});
  for (int key : c.Keys) device.Key(key);
  device.Key(kKeyEnter);
  EXPECT_EQ(SpeedSearch(browser), 0);
  EXPECT_EQ(Beeps(), c.Beeps);
  EXPECT_EQ(Current(), std::string(kLongName) + "," + c.Current);
  ExpectCursorOnCurrentCard(c.Next);
}

// Last name and comma, the form in which the expected following cards are given.
const std::string kLong = std::string(kLongName) + ",";

// In FiveLettersAtMost "BONNI" fills the first-name cells and the 'e' beeps, with Bonnie already
// found. In LetterNoFirstNameContinues the 'x' is dropped and the key goes on to "BON". In
// BackspaceInTheFirstName "BON" has found Bonnie, yet "BOB" goes back to the earlier Bob.
// Backspace at the start of the first name returns to the last name, whose key is "A", so 'b' and
// 'c' make "ABC".
INSTANTIATE_TEST_SUITE_P(
    Keys, SpeedFirstNameTest,
    ::testing::Values(SpeedCase{"Narrowed", {'a', kKeyTab, 'b', 'o', 'n'}, 0, "Bonnie", "Zed,Zoe"},
                      SpeedCase{"TabInTheFirstNameDoesNothing",
                                {'a', kKeyTab, 'b', kKeyTab, 'o'},
                                0,
                                "Bob",
                                kLong + "Bonnie"},
                      SpeedCase{"FiveLettersAtMost",
                                {'a', kKeyTab, 'b', 'o', 'n', 'n', 'i', 'e'},
                                1,
                                "Bonnie",
                                "Zed,Zoe"},
                      SpeedCase{"LetterNoFirstNameContinues",
                                {'a', kKeyTab, 'b', 'x', 'o', 'n'},
                                1,
                                "Bonnie",
                                "Zed,Zoe"},
                      SpeedCase{"BackspaceInTheFirstName",
                                {'a', kKeyTab, 'b', 'o', 'n', kKeyBackspace, 'b'},
                                0,
                                "Bob",
                                kLong + "Bonnie"},
                      // Back in the last name the key is "A" again: "AX" finds nothing,
                      // "AB" the first of the three.
                      SpeedCase{"ShiftTabBackToTheLastName",
                                {'a', kKeyTab, 'b', kKeyShiftTab, 'x', 'b'},
                                1,
                                "Al",
                                kLong + "Bob"},
                      SpeedCase{"BackspaceAtTheFirstNamesStart",
                                {'a', kKeyTab, kKeyBackspace, 'b', 'c'},
                                0,
                                "Al",
                                kLong + "Bob"}),
    [](const ::testing::TestParamInfo<SpeedCase>& param_info) {
      return std::string(param_info.param.Name);
    });

TEST_F(SearchTest, SpeedSearchTabInTheFirstNameLeavesTheCursor) {
  Open({{kLongName, "Al"}, {kLongName, "Bob"}, {"Zed", "Zoe"}});
  device.Type("a").Key(kKeyTab).Type("b").Key(kKeyTab);
  RunUntilKeyWait([&] { SpeedSearch(browser); });
  EXPECT_EQ(Shown(33, 24, 2), "B ");
  // One letter from column 33 gives column 34; the second Tab must not move it.
  EXPECT_EQ(CursorColumn(con), 34);
  EXPECT_TRUE(device.Tones().empty());
}

TEST_F(SearchTest, SpeedSearchShiftTabWipesTheFirstNameAndKeepsTheCard) {
  Open({{kLongName, "Al"}, {kLongName, "Bob"}, {"Zed", "Zoe"}});
  device.Type("ab").Key(kKeyTab).Type("bo").Key(kKeyShiftTab);
  RunUntilKeyWait([&] { SpeedSearch(browser); });
  // The 13 completed letters are blanked together with the first name, leaving just the typed
  // "AB". The 15 blanks are those 13 cells and the two before the label.
  EXPECT_EQ(Shown(1, 24, 40), std::string("\xB3 Last: AB") + Blanks(15) + "First:        \xB3");
  EXPECT_EQ(ScreenAttr(con, 9, 24), AttrData);
  EXPECT_EQ(ScreenAttr(con, 10, 24), AttrData);
  EXPECT_EQ(ScreenAttr(con, 11, 24), AttrFrame);
  EXPECT_EQ(ScreenAttr(con, 33, 24), AttrFrame);
  EXPECT_EQ(CursorColumn(con), 11);
  EXPECT_EQ(Shown(50, 24, 29), kLastNameHint);
  // Bob was found through the first name and stays, although the key is "AB" again and would fit
  // Al first.
  EXPECT_EQ(Current(), std::string(kLongName) + ",Bob");
  EXPECT_EQ(Shown(11, 3, 27), PaddedTo("Bob", 27));
}

TEST_F(SearchTest, SpeedSearchEnterKeepsTheCardFound) {
  Open({{"Adams", "Al"}, {"Baker", "Bo"}, {"Clark", "Cy"}});
  device.Type("b").Key(kKeyEnter);
  EXPECT_EQ(SpeedSearch(browser), 0);
  EXPECT_EQ(Current(), "Baker,Bo");
  // Leaving the search hides the cursor and restores the text colour, both of which the box had
  // changed.
  EXPECT_EQ(con.Screen.Shape, (CursorShape{15, 15}));
  EXPECT_EQ(con.Screen.Video.Cursor, CursorStyle::Hidden);
  EXPECT_EQ(con.TextAttr, AttrText);
  EXPECT_EQ(Shown(1, 24, 9), "\xB3 Last: B") << "the box stays until the loop redraws";
  ExpectCursorOnCurrentCard("Clark,Cy");
}

TEST_F(SearchTest, SpeedSearchEscBringsBackTheCardShownBefore) {
  Open({{"Adams", "Al"}, {"Baker", "Bo"}, {"Clark", "Cy"}, {"Dole", "Di"}}, 1);
  // "DO" moves to Dole, so Esc has a different card to come back from.
  device.Type("do").Key(kKeyEsc);
  EXPECT_EQ(SpeedSearch(browser), 0);
  EXPECT_EQ(Current(), "Baker,Bo");
  EXPECT_EQ(con.Screen.Shape, (CursorShape{15, 15}));
  EXPECT_EQ(con.TextAttr, AttrText);
  ExpectCursorOnCurrentCard("Clark,Cy");
}

struct AccentCase {
  const char* Typed;  // code page 437
  const char* Box;    // the box's last-name cells as shown
  const char* Current;
  int Beeps;
};

void PrintTo(const AccentCase& c, std::ostream* os) { *os << '"' << c.Typed << '"'; }

class SpeedSearchAccentTest : public SearchTest,
                              public ::testing::WithParamInterface<AccentCase> {};

// Accented letters are letters: shown upper-cased where the code page has
// the capital, and matched in either case. Name keys keep such a letter as
// the name has it, so a typed one matches that letter alone (either case),
// not its letter without the accent.
TEST_P(SpeedSearchAccentTest, AccentedLettersSearchInEitherCase) {
  const AccentCase& c = GetParam();
  // Names with and without the accent stand side by side, so that matching the wrong one changes
  // the current card.
  Open({{"Adams", "Al"},
        {"\x86kesson", "Bo"},
        {"\x8Fstr\x94m", "Cy"},
        {"Mueller", "Di"},
        {"M\x81ller", "Ed"},
        {"Zorn", "Fa"}});
  device.Type(c.Typed).Key(kKeyEnter);
  EXPECT_EQ(SpeedSearch(browser), 0);
  // Six cells are compared, enough to show that a refused letter is gone from the box.
  EXPECT_EQ(Shown(9, 24, 6), PaddedTo(c.Box, 6));
  EXPECT_EQ(Current(), c.Current);
  EXPECT_EQ(Beeps(), c.Beeps);
}

// "mu" finds Mueller and passes over the name with the accent, while "m\x81" finds that name. In
// the last two cases the second accented letter continues no name: it beeps, is removed from the
// box, and the card found by the key before it stays.
INSTANTIATE_TEST_SUITE_P(
    Typed, SpeedSearchAccentTest,
    ::testing::Values(AccentCase{"\x8F", "\x8F", "\x86kesson,Bo", 0},  // å before Å in key order
                      AccentCase{"\x86", "\x8F", "\x86kesson,Bo", 0},
                      AccentCase{"\x8Fs", "\x8FS", "\x8Fstr\x94m,Cy", 0},
                      AccentCase{"\x86str\x94", "\x8FSTR\x99", "\x8Fstr\x94m,Cy", 0},
                      AccentCase{"\x8FSTR\x99M", "\x8FSTR\x99M", "\x8Fstr\x94m,Cy", 0},
                      AccentCase{"m\x81", "M\x9A", "M\x81ller,Ed", 0},
                      AccentCase{"M\x9Al", "M\x9AL", "M\x81ller,Ed", 0},
                      AccentCase{"mu", "MU", "Mueller,Di", 0},
                      AccentCase{"a\x81", "A", "Adams,Al", 1},
                      AccentCase{"\x8Fk\x8F", "\x8FK", "\x86kesson,Bo", 1}));

// The parameter is a key that is neither typed into the name nor handled by the search itself.
class SpeedSearchEndKeyTest : public SearchTest, public ::testing::WithParamInterface<int> {};

TEST_P(SpeedSearchEndKeyTest, OtherKeysEndTheSearchAndComeBack) {
  Open({{"Adams", "Al"}, {"Baker", "Bo"}, {"Clark", "Cy"}});
  device.Type("b").Key(GetParam());
  // The key comes back as the result instead of 0, so that the command loop can carry it out. The
  // card found stays current for it.
  EXPECT_EQ(SpeedSearch(browser), GetParam());
  EXPECT_EQ(Current(), "Baker,Bo");
  EXPECT_TRUE(device.Tones().empty());
  EXPECT_EQ(con.Screen.Shape, (CursorShape{15, 15}));
  EXPECT_EQ(con.TextAttr, AttrText);
  ExpectCursorOnCurrentCard("Clark,Cy");
}

// Some printable codes are among them: '{', '~' and 200 are no letters, so they end the search
// instead of beeping as a refused letter does.
INSTANTIATE_TEST_SUITE_P(Keys, SpeedSearchEndKeyTest,
                         ::testing::Values(kKeyF2, kKeyF1, kKeyF6, kKeyDown, kKeyHome, kKeyEnd,
                                           kKeyLeft, '{', '~', 127, 200, kKeyCtrlEnter, 1));

// The command loop around the searches.

TEST_F(SearchTest, TabTypingThenF2EditsTheCardFound) {
  SeedCards({{"Adams", "Al"}, {"Baker", "Bo"}, {"Clark", "Cy"}});
  // F2 ends the speed search and is then run as a command on Baker, the card found by "BA".
  device.Key(kKeyTab).Type("ba").Key(kKeyF2);
  device.Type("Q").Key(kKeyF10);  // the form opens on the last name
  device.Key(kKeyShiftF10);
  EXPECT_EQ(RunToEnd(), 0);
  // Only Baker's first letter is overwritten, and the card moves behind Clark under its new name.
  // Had the edit gone to the card shown before the search, Adams would have changed instead.
  EXPECT_EQ(NamesOnDisk(), (std::vector<std::string>{"Adams,Al", "Clark,Cy", "Qaker,Bo"}));
  EXPECT_TRUE(device.Tones().empty());
}

}  // namespace
}  // namespace qdex::test
