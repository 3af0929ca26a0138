// After a search: the commands act on the card shown before a search that
// found nothing, and the names given on the command line are searched and
// dialed before the first command.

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

// Queues keys and command-line names for a simulated console, runs the browser on them, and then
// checks the current card, the screen and the names left on disk. One suite crosses several ways
// for a search to end without a card with the commands that may follow; the other tests feed names
// through FindPrompt or StartQdex. The keys are queued before the run, so a key taken by the wrong
// prompt shifts those behind it and changes the outcome.
struct FollowUpCase {
  const char* Name;
  std::vector<int> Keys;
  const char* Current;
  std::vector<std::string> OnDisk;
};

void PrintTo(const FollowUpCase& c, std::ostream* os) { *os << c.Name; }

// Keys must carry the search to its very end, including the key that ends the no-match message.
// Otherwise the first follow-up key would be spent on that message.
struct FailedSearch {
  const char* Name;
  std::vector<int> Keys;
};

void PrintTo(const FailedSearch& c, std::ostream* os) { *os << c.Name; }

class AfterAFailedSearchTest
    : public SearchTest,
      public ::testing::WithParamInterface<std::tuple<FailedSearch, FollowUpCase>> {};

// Baker is current when the search starts and nothing is taken: every
// command after it acts on Baker.
TEST_P(AfterAFailedSearchTest, CommandsActOnTheCardShownBefore) {
  const auto& [search, follow_up] = GetParam();
  SeedCards(
      {{"Adams", "Al"}, {"Baker", "Bo"}, {"Clark", "Cy"}, {"Smith", "Sam"}, {"Smythe", "Sy"}});
  // Moves from Adams to Baker, so that a search falling back to the first card would not pass for
  // one that kept its place.
  device.Key(kKeyDown);
  for (int key : search.Keys) device.Key(key);
  for (int key : follow_up.Keys) device.Key(key);
  device.Key(kKeyShiftF10);
  EXPECT_EQ(RunToEnd(), 0);
  EXPECT_EQ(Current(), follow_up.Current);
  // The disk shows which record the command really changed: F2 and F4 could act on another card
  // than the one displayed.
  EXPECT_EQ(NamesOnDisk(), follow_up.OnDisk);
}

const std::vector<std::string> kUnchanged = {"Adams,Al", "Baker,Bo", "Clark,Cy", "Smith,Sam",
                                             "Smythe,Sy"};

// Four searches times four commands give 16 tests. "sm" fits Smith and Smythe, hence two 'n' and
// then 'x' for the message; "q" fits no card, so no answer is needed. Esc in the speed search
// leaves no message to end. F2 with 'Q' overwrites the B of Baker, and Qaker then sorts behind
// Clark. F4 with 'Y' deletes Baker and leaves Clark current.
INSTANTIATE_TEST_SUITE_P(
    Searches, AfterAFailedSearchTest,
    ::testing::Combine(
        ::testing::Values(
            FailedSearch{"KeySearchRefused", {kKeyF6, 's', 'm', kKeyEnter, 'n', 'n', 'x'}},
            FailedSearch{"KeySearchWithoutMatch", {kKeyF6, 'q', kKeyEnter, 'x'}},
            FailedSearch{"GeneralSearchRefused", {kKeyF6, 's', 'm', kKeyCtrlEnter, 'n', 'n', 'x'}},
            FailedSearch{"SpeedSearchEsc", {kKeyTab, 's', 'm', 'y', kKeyEsc}}),
        ::testing::Values(FollowUpCase{"Up", {kKeyUp}, "Adams,Al", kUnchanged},
                          FollowUpCase{"Down", {kKeyDown}, "Clark,Cy", kUnchanged},
                          FollowUpCase{
                              "F2",
                              {kKeyF2, 'Q', kKeyF10},
                              "Qaker,Bo",
                              {"Adams,Al", "Clark,Cy", "Qaker,Bo", "Smith,Sam", "Smythe,Sy"}},
                          FollowUpCase{"F4",
                                       {kKeyF4, 'Y'},
                                       "Clark,Cy",
                                       {"Adams,Al", "Clark,Cy", "Smith,Sam", "Smythe,Sy"}})),
    [](const ::testing::TestParamInfo<std::tuple<FailedSearch, FollowUpCase>>& param_info) {
      // The test framework wants unique names of letters and digits, such as
      // "KeySearchRefusedThenUp".
      return std::string(std::get<0>(param_info.param).Name) + "Then" +
             std::get<1>(param_info.param).Name;
    });

// Names on the command line.

struct PresetCase {
  const char* Name;
  const char* Preset;
  // Answers given before the run stops; an empty string stops it at the first candidate.
  const char* Answers;
  // Last name of the card on offer when the run stops, not of an accepted card.
  const char* Current;
};

void PrintTo(const PresetCase& c, std::ostream* os) { *os << c.Name; }

class PresetTest : public SearchTest, public ::testing::WithParamInterface<PresetCase> {};

// The two cards after the first share the first 20 characters of their
// last name, which is as much of a given name as is searched.
TEST_P(PresetTest, PresetIsSearchedUpperCasedWithoutAPrompt) {
  const PresetCase& c = GetParam();
  Open({{"Adams", "Al"},
        {"Abcdefghijklmnopqrstuvwxyz", "Pqrst"},
        {kLongName, "Zed"},
        {"Smith", "Sam"}});
  // Hidden first, so that the last check proves that the question itself turns the cursor on.
  HideCursor(con);
  Answer(c.Answers);
  RunUntilKeyWait([&] { FindPrompt(browser, c.Preset); });
  EXPECT_EQ(Shown(11, 23, 17), kIsThisTheOne);
  // The prompt's "Enter" would stand in columns 6 to 10, left of the question.
  EXPECT_EQ(Shown(6, 23, 5), Blanks(5)) << "no prompt";
  EXPECT_EQ(Shown(11, 2, 27), PaddedTo(c.Current, 27));
  EXPECT_TRUE(con.Screen.CursorVisible);
}

// Only 20 of the 26 letters are searched in the last case, so both long names match: 'n' refuses
// the first and the run stops at kLongName.
INSTANTIATE_TEST_SUITE_P(Presets, PresetTest,
                         ::testing::Values(PresetCase{"LowerCase", "smith", "", "Smith"},
                                           PresetCase{"MixedCase", "sMiTh", "", "Smith"},
                                           PresetCase{"CutToTwentyCharacters",
                                                      "abcdefghijklmnopqrstuvwxyz", "n",
                                                      kLongName}),
                         [](const ::testing::TestParamInfo<PresetCase>& param_info) {
                           return std::string(param_info.param.Name);
                         });

TEST_F(SearchTest, TwoNamesAreSearchedAndDialedInOrderBeforeTheFirstCommand) {
  SeedCards({{"Adams", "Al"}, {"Jones", "Jo"}, {"Smith", "Sam"}});
  // Given against name order, so that the result tells the order of the arguments from that of the
  // cards.
  browser.Arguments = {"smith", "jones"};
  // Each card accepted, then the key the dial screen reads.
  device.Key('y').Key('k').Key('y').Key('k');
  ASSERT_TRUE(StartQdex(browser));
  EXPECT_EQ(device.KeysLeft(), 0u);
  EXPECT_TRUE(device.Tones().empty());
  EXPECT_EQ(Current(), "Jones,Jo") << "the second name is looked up last";
  ExpectCursorOnCurrentCard("Smith,Sam");
}

TEST_F(SearchTest, AcceptedNameOpensTheDialScreen) {
  SeedCards({{"Adams", "Al"}, {"Smith", "Sam"}});
  browser.Arguments = {"Smith"};
  // The single key accepts Smith. Nothing is left for the dial screen, so the run stops while that
  // screen waits.
  device.Key('y');
  RunUntilKeyWait([&] { StartQdex(browser); });
  EXPECT_EQ(Shown(1, 23, 80), PaddedTo(Blanks(8) + kDialingOffMessage, 80));
  EXPECT_EQ(ScreenRow(con, 24), Blanks(80));
  EXPECT_EQ(ScreenRow(con, 25), Blanks(80));
  EXPECT_EQ(Shown(1, 1, 2), "\xC9\xCD") << "on the card screen";
  EXPECT_EQ(LastNameShown(), PaddedTo("Smith", 27));
}

TEST_F(SearchTest, DialScreenWithDialingOffTakesOneKey) {
  Open({{"Adams", "Al"}});
  // Old text on row 25 lets the later check prove that the dial screen clears the row.
  WriteAt(con, 1, 25, AttrText, "old");
  // Of the two keys only 'x' may be left: reading just half of F2 would leave its scan code in the
  // queue too.
  device.Key(kKeyF2).Key('x');
  DialCard(browser, browser.CurrentCard);
  EXPECT_EQ(device.KeysLeft(), 1u) << "both halves of F2 are one key";
  EXPECT_EQ(Shown(9, 23, 61), kDialingOffMessage);
  EXPECT_EQ(ScreenRow(con, 25), Blanks(80));
  EXPECT_EQ(Current(), "Adams,Al");
}

TEST_F(SearchTest, NameMatchingNothingShowsTheMessageOnTheCardScreen) {
  SeedCards({{"Adams", "Al"}});
  browser.Arguments = {"zz"};
  RunUntilKeyWait([&] { StartQdex(browser); });
  EXPECT_EQ(Shown(11, 23, 41), kNoMatch);
  EXPECT_EQ(Shown(1, 1, 2), "\xC9\xCD");
}

TEST_F(SearchTest, KeyEndingTheNoMatchWaitIsNotACommand) {
  SeedCards({{"Adams", "Al"}, {"Baker", "Bo"}});
  browser.Arguments = {"zz"};
  // Taken as a command, Down would make Baker current. It may only end the message wait, after
  // which Shift-F10 ends the program.
  device.Key(kKeyDown).Key(kKeyShiftF10);
  EXPECT_EQ(RunToEnd(), 0);
  EXPECT_EQ(Current(), "Adams,Al");
  EXPECT_TRUE(device.Tones().empty());
}

struct NotANameCase {
  const char* Name;
  std::vector<std::string> Arguments;
};

void PrintTo(const NotANameCase& c, std::ostream* os) { *os << c.Name; }

class NotANameTest : public SearchTest, public ::testing::WithParamInterface<NotANameCase> {};

// A card whose name begins with each parameter, so that a search would
// stop at "Is this the one?" and take the keys meant for the command loop.
TEST_P(NotANameTest, ParameterIsNotSearched) {
  SeedCards({{"/2 Club", ""}, {"/b", ""}, {"X/y", ""}, {"Adams", "Al"}});
  browser.Arguments = GetParam().Arguments;
  device.Key('x').Key(kKeyShiftF10);  // 'x' ends the port check's wait
  EXPECT_EQ(RunToEnd(), 0);
  // A question would refuse 'x' with a beep, so silence shows that no search was started.
  EXPECT_EQ(Beeps(), 0);
  EXPECT_EQ(Current(), "/2 Club,");
}

// The empty parameter matters because FindPrompt given an empty preset asks for a key, and that
// prompt would swallow the queued keys.
INSTANTIATE_TEST_SUITE_P(Arguments, NotANameTest,
                         ::testing::Values(NotANameCase{"SlashTwo", {"/2"}},
                                           NotANameCase{"SlashB", {"/2", "/b"}},
                                           NotANameCase{"SlashInside", {"/2", "x/y"}},
                                           NotANameCase{"Empty", {"/2", ""}}),
                         [](const ::testing::TestParamInfo<NotANameCase>& param_info) {
                           return std::string(param_info.param.Name);
                         });

}  // namespace
}  // namespace qdex::test
