// The command loop: the empty-file rule, the dispatch table, browsing,
// type-ahead, and every way of leaving with what each writes to disk.

#include <csignal>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "browser/browser.h"
#include "store/card_ops.h"
#include "store/index_file.h"
#include "tests/browser/browser_fixture.h"

namespace qdex::test {
namespace {

// Drives the command loop with scripted keys and signals and checks the tones, the screen, the
// current card and the files left on disk. Some tests open the store and hand single keys to
// DispatchCommand, which isolates one command and its effect on RedrawScreen and PendingKey.
// Others queue a whole session and let RunToEnd carry it to its exit code, so the last key or
// signal queued has to end the loop. Cards are seeded before the store is opened, and browsing
// follows the order of the names, not the order of seeding.
constexpr int kUnassignedHz = 1500;
// 255 + 0x2D gives 300, beyond the range of a single character, so it cannot be mistaken for a
// typed letter.
constexpr KeyCode kAltX = 255 + 0x2D;

using CommandLoopTest = BrowserTest;

TEST_F(CommandLoopTest, EmptyFileOnlyBeepsAtCommandsOtherThanHelpAddAndQuit) {
  // Even 'x' and ESC, which have no command, get the ordinary beep here and not the high tone, so
  // the empty-file rule is applied before the dispatch table.
  const std::vector<int> refused = {kKeyF2,  kKeyF4,  kKeyF5,   kKeyF6,   kKeyF7,   kKeyF8,
                                    kKeyF9,  kKeyUp,  kKeyDown, kKeyPgUp, kKeyPgDn, kKeyHome,
                                    kKeyTab, kKeyEnd, 'x',      kKeyEsc};
  for (int key : refused) device.Key(key);
  // Ends the run without a prompt, so the 16 beeps expected below all come from the refused keys.
  device.Key(kKeyShiftF10);
  EXPECT_EQ(RunToEnd(), 0);
  EXPECT_EQ(device.ToneFrequencies(), std::vector<int>(refused.size(), kBeepHz));
  EXPECT_FALSE(browser.DataChanged);
}

TEST_F(CommandLoopTest, EmptyFileRefusalRedrawsTheScreen) {
  OpenQdex();
  // Set by hand, as the loop does before a command; a refused key must leave it set.
  browser.RedrawScreen = true;
  EXPECT_TRUE(DispatchCommand(browser, kKeyDown));
  EXPECT_TRUE(browser.RedrawScreen);
  EXPECT_EQ(device.ToneFrequencies(), std::vector<int>{kBeepHz});
}

TEST_F(CommandLoopTest, EmptyFileTakesHelpAndAdd) {
  device.Key(kKeyF1).Key(kKeyEnter);            // help: missing, one key
  // F10 files the new card, so the file is no longer empty and the DOWN that follows must pass
  // without a beep.
  device.Key(kKeyF3).Type("Lee").Key(kKeyF10);  // the first card
  device.Key(kKeyDown);                         // now a command like any other
  device.Key(kKeyShiftF10);
  EXPECT_EQ(RunToEnd(), 0);
  EXPECT_TRUE(device.Tones().empty());
  EXPECT_EQ(NamesOnDisk(), (std::vector<std::string>{"Lee,"}));
}

// F7 packs the file and shows its first card on a full redraw.
TEST_F(CommandLoopTest, F8RunsTheDialerOnTheCardShown) {
  SeedCards({{"Adams", "Al"}, {"Baker", "Bo"}});
  OpenQdex();
  std::vector<std::string> dialed;
  browser.Dialer.Dial = [&](CardRecord& card) { dialed.push_back(card.LastName.Str()); };
  // Moves off the first card, so that a dialer handed anything but the current card is noticed.
  EXPECT_TRUE(DispatchCommand(browser, kKeyDown));
  browser.RedrawScreen = true;  // as the loop sets it before each command
  EXPECT_TRUE(DispatchCommand(browser, kKeyF8));
  EXPECT_EQ(dialed, std::vector<std::string>{"Baker"});
  EXPECT_TRUE(browser.RedrawScreen) << "the card screen is drawn again after dialing";
}

TEST_F(CommandLoopTest, F8WithoutADialerSaysDialingIsOff) {
  SeedCards({{"Adams", "Al"}});
  OpenQdex();
  // Two keys are queued to show that the message takes exactly one: 'y' must still be waiting
  // afterwards.
  device.Key('x').Key('y');
  EXPECT_TRUE(DispatchCommand(browser, kKeyF8));
  EXPECT_EQ(device.KeysLeft(), 1u);
  // The message has 61 characters and starts in column (80 - 61) / 2 = 9.
  EXPECT_EQ(Shown(9, 23, 61), "DIALING DISABLED -- Use QDEXINST to change.  Press any key...");
  EXPECT_TRUE(device.Tones().empty());
}

TEST_F(CommandLoopTest, QuitRunsTheDialersCloseOnEveryEnd) {
  SeedCards({{"Adams", "Al"}});
  int quits = 0;
  // Counts the calls, since closing the dialer twice would be as wrong as not closing it.
  browser.Dialer.Quit = [&] { ++quits; };
  device.Key(kKeyShiftF10);
  EXPECT_EQ(RunToEnd(), 0);
  EXPECT_EQ(quits, 1);
}

TEST_F(CommandLoopTest, F7PacksAndShowsTheFirstCard) {
  SeedCards({{"Cole", "Cy"}, {"Adams", "Al"}, {"Baker", "Bo"}});
  OpenQdex();
  ASSERT_TRUE(ReadCardByKey(store, browser.CurrentCard, "BAKER"));
  DeleteCard(store, browser.CurrentCard);
  // Steps off the deleted card, so that the current card is a live one when F7 is pressed.
  NextCard(store, browser.CurrentCard);
  // The deletion was made directly on the store and not through a command, so the change has to be
  // flagged here.
  browser.DataChanged = true;
  // The deleted card still has its node in the tree. It is packing that brings the count from 3
  // down to 2.
  ASSERT_EQ(TreeSize(store.Index()), 3u);
  DrawScreen();

  EXPECT_TRUE(DispatchCommand(browser, kKeyF7));
  EXPECT_TRUE(browser.RedrawScreen);
  EXPECT_EQ(browser.CurrentCard.LastName.Str(), "Adams");
  EXPECT_EQ(TreeSize(store.Index()), 2u);
  EXPECT_TRUE(Exists(kDataBackupName));
  // The index on disk holds two entries as soon as F7 is done, without waiting for the store to be
  // closed.
  EXPECT_EQ(ReadBytes(kIndexFileName).size(), 2 * kIndexRecordSize);
  EXPECT_EQ(Shown(1, 24, 80), Blanks(80));
  EXPECT_TRUE(device.Tones().empty());
}

class UnassignedKeyTest : public CommandLoopTest, public ::testing::WithParamInterface<int> {};

TEST_P(UnassignedKeyTest, GivesTheHighToneAndLeavesTheScreen) {
  SeedCards({{"Adams", "Al"}, {"Baker", "Bo"}});
  OpenQdex();
  DrawScreen();
  // A dump of the whole screen is compared afterwards, so a key without a command may not change a
  // single character.
  const std::string before = ScreenDump(con);
  EXPECT_TRUE(DispatchCommand(browser, static_cast<KeyCode>(GetParam())));
  ASSERT_EQ(device.Tones().size(), 1u);
  EXPECT_EQ(device.Tones()[0].Hz, kUnassignedHz);
  EXPECT_EQ(device.Tones()[0].Ms, 30);
  EXPECT_FALSE(browser.RedrawScreen);
  EXPECT_EQ(ScreenDump(con), before);
  EXPECT_EQ(browser.CurrentCard.LastName.Str(), "Adams");
}

INSTANTIATE_TEST_SUITE_P(Keys, UnassignedKeyTest,
                         ::testing::Values('x', 'A', ' ', kKeyEsc, kKeyEnter, kAltX, kKeyLeft,
                                           kKeyIns, kKeyDel, kKeyShiftTab));

// Pending is the key the search hands on as the next command, or 0 when it hands on none.
struct SearchCommandCase {
  const char* Name;
  KeyCode Command;
  std::vector<int> Keys;
  KeyCode Pending;
  const char* Shown;
};

void PrintTo(const SearchCommandCase& c, std::ostream* os) { *os << c.Name; }

class SearchCommandTest : public CommandLoopTest,
                          public ::testing::WithParamInterface<SearchCommandCase> {};

// F6 and TAB leave the screen to be redrawn; the key that ends a speed
// search becomes the next command.
TEST_P(SearchCommandTest, SearchesAndLeavesTheScreenToBeRedrawn) {
  const SearchCommandCase& c = GetParam();
  SeedCards({{"Adams", "Al"}, {"Baker", "Bo"}});
  OpenQdex();
  DrawScreen();
  for (int key : c.Keys) device.Key(key);
  // Raised before the command, as in the loop, to show that a search does not lower it.
  browser.RedrawScreen = true;
  EXPECT_TRUE(DispatchCommand(browser, c.Command));
  EXPECT_TRUE(browser.RedrawScreen);
  EXPECT_EQ(browser.PendingKey, c.Pending);
  EXPECT_EQ(browser.CurrentCard.LastName.Str(), c.Shown);
  EXPECT_TRUE(device.Tones().empty());
  // No key may be left over; for the F6 search this means that its 'y' was read as an answer too.
  EXPECT_EQ(device.KeysLeft(), 0u);
}

// ENTER ends a speed search and is used up, so Pending is 0, while F2 and DOWN are handed on. In
// the last case the card is still Adams, because DOWN has been stored but not yet carried out.
INSTANTIATE_TEST_SUITE_P(
    Commands, SearchCommandTest,
    ::testing::Values(SearchCommandCase{"F6ThenEsc", kKeyF6, {kKeyEsc}, 0, "Adams"},
                      SearchCommandCase{"F6KeySearch", kKeyF6, {'b', kKeyEnter, 'y'}, 0, "Baker"},
                      SearchCommandCase{"TabEndedByEnter", kKeyTab, {'b', kKeyEnter}, 0, "Baker"},
                      SearchCommandCase{"TabEndedByF2", kKeyTab, {'b', kKeyF2}, kKeyF2, "Baker"},
                      SearchCommandCase{"TabEndedByDown", kKeyTab, {kKeyDown}, kKeyDown, "Adams"}),
    [](const ::testing::TestParamInfo<SearchCommandCase>& param_info) {
      return std::string(param_info.param.Name);
    });

struct BrowseCase {
  const char* Name;
  std::vector<int> Keys;
  const char* Shown;
};

void PrintTo(const BrowseCase& c, std::ostream* os) { *os << c.Name; }

class BrowseTest : public CommandLoopTest, public ::testing::WithParamInterface<BrowseCase> {};

TEST_P(BrowseTest, ShowsTheCardReached) {
  // Seeded out of order on purpose: browsing must go Adams, Baker, Clark.
  SeedCards({{"Clark", "Cy"}, {"Adams", "Al"}, {"Baker", "Bo"}});
  OpenQdex();
  DrawScreen();
  for (int key : GetParam().Keys) {
    ASSERT_TRUE(DispatchCommand(browser, static_cast<KeyCode>(key)));
    EXPECT_FALSE(browser.RedrawScreen);
  }
  EXPECT_EQ(browser.CurrentCard.LastName.Str(), GetParam().Shown);
  // Compares all 27 columns of the field, so remains of the card shown before would fail as well.
  EXPECT_EQ(LastNameShown(), PaddedTo(GetParam().Shown, 27));
  EXPECT_TRUE(device.Tones().empty());
}

// The ring has three cards: three DOWNs from Adams come back to Adams, one UP goes to Clark and a
// second UP to Baker.
INSTANTIATE_TEST_SUITE_P(
    Keys, BrowseTest,
    ::testing::Values(BrowseCase{"StartsOnTheFirstName", {}, "Adams"},
                      BrowseCase{"DownGoesToTheNext", {kKeyDown}, "Baker"},
                      BrowseCase{"PgDnIsDown", {kKeyPgDn, kKeyPgDn}, "Clark"},
                      BrowseCase{"DownWrapsToTheFirst", {kKeyDown, kKeyDown, kKeyDown}, "Adams"},
                      BrowseCase{"UpWrapsToTheLast", {kKeyUp}, "Clark"},
                      BrowseCase{"PgUpIsUp", {kKeyPgUp, kKeyPgUp}, "Baker"},
                      BrowseCase{"HomeGoesToTheFirst", {kKeyDown, kKeyDown, kKeyHome}, "Adams"}),
    [](const ::testing::TestParamInfo<BrowseCase>& param_info) {
      return std::string(param_info.param.Name);
    });

TEST_F(CommandLoopTest, OneCardStaysOnDownAndUp) {
  SeedCards({{"Smith", "Anna"}});
  OpenQdex();
  DrawScreen();
  // With one card, the next, the previous and the first are all the same card, so the wrap must
  // come back to it.
  for (KeyCode key : {kKeyDown, kKeyUp, kKeyPgDn, kKeyHome}) {
    ASSERT_TRUE(DispatchCommand(browser, key));
    EXPECT_EQ(LastNameShown(), PaddedTo("Smith", 27));
  }
}

TEST_F(CommandLoopTest, ShorterNameLeavesNothingOfTheLongerOne) {
  SeedCards({{"Adams", "Bartholomew"}, {"Baker", "Al"}});
  OpenQdex();
  DrawScreen();
  ASSERT_TRUE(DispatchCommand(browser, kKeyDown));
  // "Al" must be followed by 25 blanks; without wiping the field, the tail of "Bartholomew" would
  // stay. The caption in front must survive the wiping.
  EXPECT_EQ(Shown(11, 3, 27), PaddedTo("Al", 27));
  EXPECT_EQ(Shown(1, 3, 10), "\xBA F Name: ");
}

TEST_F(CommandLoopTest, KeysTypedAheadOfACommandAreDropped) {
  SeedCards({{"Adams", "Al"}, {"Baker", "Bo"}, {"Clark", "Cy"}});
  // Just the first DOWN counts, which gives Baker. If the two typed ahead were obeyed as well, the
  // run would go on through Clark and wrap to Adams.
  device.Key(kKeyDown).KeyTypedAhead(kKeyDown).KeyTypedAhead(kKeyDown);
  device.Key(kKeyShiftF10);
  EXPECT_EQ(RunToEnd(), 0);
  EXPECT_EQ(browser.CurrentCard.LastName.Str(), "Baker");
}

TEST_F(CommandLoopTest, SecondHalfOfAKeyThatEndedAMessageIsDropped) {
  SeedCards({{"Adams", "Al"}, {"Baker", "Bo"}});
  // No help file: the message takes one raw character, the first half of F5.
  device.Key(kKeyF1).Key(kKeyF5).Key(kKeyDown).Key(kKeyShiftF10);
  EXPECT_EQ(RunToEnd(), 0);
  EXPECT_EQ(browser.CurrentCard.LastName.Str(), "Baker");
  // Had the second half of F5 been taken for a command, it would have sounded a tone or moved the
  // card.
  EXPECT_TRUE(device.Tones().empty());
}

TEST_F(CommandLoopTest, QuitPromptStandsOnRow24AfterThreeBeeps) {
  SeedCards({{"Adams", "Al"}});
  device.Key(kKeyF10);
  RunUntilKeyWait([&] { RunQdex(browser); });
  // The prompt has 31 characters and starts in column (80 - 31) / 2 = 24.
  EXPECT_EQ(Shown(24, 24, 31), "Are you sure you want to quit? ");
  EXPECT_EQ(Shown(1, 24, 23), Blanks(23));
  EXPECT_EQ(ScreenRow(con, 23), Blanks(80));
  EXPECT_EQ(ScreenRow(con, 25), Blanks(80));
  EXPECT_EQ(device.ToneFrequencies(), (std::vector<int>{kBeepHz, kBeepHz, kBeepHz}));
  EXPECT_TRUE(con.Screen.CursorVisible);
}

TEST_F(CommandLoopTest, QuitAnsweredNoRedrawsAndGoesOn) {
  SeedCards({{"Adams", "Al"}});
  device.Key(kKeyF10).Key('n');
  // The run is stopped at the wait after 'n', so what is checked is the card screen drawn anew,
  // with the prompt gone and the cursor hidden again.
  RunUntilKeyWait([&] { RunQdex(browser); });
  EXPECT_EQ(Shown(1, 1, 2), "\xC9\xCD");
  EXPECT_EQ(LastNameShown(), PaddedTo("Adams", 27));
  EXPECT_EQ(ScreenRow(con, 24), Blanks(80));
  EXPECT_FALSE(con.Screen.CursorVisible);
}

TEST_F(CommandLoopTest, QuitAnsweredNoThenYes) {
  SeedCards({{"Adams", "Al"}, {"Baker", "Bo"}});
  device.Key(kKeyF10).Key('N').Key(kKeyDown).Key(kKeyF10).Key('x').Key('Y');
  EXPECT_EQ(RunToEnd(), 0);
  EXPECT_EQ(browser.CurrentCard.LastName.Str(), "Baker");
  // Three beeps for each of the two prompts, then one tone of 300 Hz for 'x', which is neither yes
  // nor no and leaves the second prompt waiting for 'Y'.
  EXPECT_EQ(device.ToneFrequencies(),
            (std::vector<int>{kBeepHz, kBeepHz, kBeepHz, kBeepHz, kBeepHz, kBeepHz, 300}));
}

// Every way out: the exit code, whether the index reached the disk, and
// the cards on disk afterwards.
struct QuitCase {
  const char* Name;
  std::vector<int> Keys;
  int Signal;  // 0: the keys end the run
  int ExitCode;
  bool IndexWritten;
  // The names in index order, each written as last name, comma, first name.
  std::vector<std::string> Left;
};

void PrintTo(const QuitCase& c, std::ostream* os) { *os << c.Name; }

class QuitTest : public CommandLoopTest, public ::testing::WithParamInterface<QuitCase> {};

TEST_P(QuitTest, WritesTheIndexOnlyAfterAChange) {
  const QuitCase& c = GetParam();
  SeedCards({{"Adams", "Al"}, {"Baker", "Bo"}, {"Clark", "Cy"}});
  // An old time stamp, so that a rewrite within the same second shows.
  const auto old_time = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
  std::filesystem::last_write_time(kIndexFileName, old_time);
  // The bytes are compared besides the time stamp, so an index that should be untouched is checked
  // in both ways.
  const std::vector<std::uint8_t> index_before = ReadBytes(kIndexFileName);
  const std::string start = std::filesystem::current_path().string();

  for (int key : c.Keys) device.Key(key);
  // Queued after the keys, so the signal arrives once they have been used up.
  if (c.Signal != 0) device.Signal(c.Signal);
  EXPECT_EQ(RunToEnd(), c.ExitCode);

  EXPECT_EQ(std::filesystem::last_write_time(kIndexFileName) != old_time, c.IndexWritten);
  if (!c.IndexWritten) {
    EXPECT_EQ(ReadBytes(kIndexFileName), index_before);
  }
  EXPECT_EQ(NamesOnDisk(), c.Left);
  // The run must end in the directory it started from.
  EXPECT_EQ(std::filesystem::current_path().string(), start);
  // The dump holds 25 empty lines, so not one character is left on the screen.
  EXPECT_EQ(ScreenDump(con), std::string(25, '\n')) << "the screen is cleared";
}

const std::vector<std::string> kAllThree = {"Adams,Al", "Baker,Bo", "Clark,Cy"};
const std::vector<std::string> kBakerGone = {"Adams,Al", "Clark,Cy"};

// A signal ends the run with 128 plus its number, the convention of the shells. A deletion writes
// the index whichever way the run ends, but an unanswered delete prompt removes nothing and writes
// nothing. In the last case F9 files "D" and opens the next new card, so the hang-up loses just
// the unfinished "E" and the index is written with four names.
INSTANTIATE_TEST_SUITE_P(
    Ways, QuitTest,
    ::testing::Values(
        QuitCase{"ShiftF10", {kKeyShiftF10}, 0, 0, false, kAllThree},
        QuitCase{"BrowsingOnly",
                 {kKeyDown, kKeyUp, kKeyHome, kKeyPgDn, 'x', kKeyF1, kKeyEnter, kKeyShiftF10},
                 0,
                 0,
                 false,
                 kAllThree},
        QuitCase{"ConfirmedF10", {kKeyF10, 'y'}, 0, 0, false, kAllThree},
        QuitCase{"EditAborted", {kKeyF2, 'Q', kKeyF2, kKeyF10, 'Y'}, 0, 0, false, kAllThree},
        QuitCase{"OneDeletion", {kKeyDown, kKeyF4, 'Y', kKeyF10, 'Y'}, 0, 0, true, kBakerGone},
        QuitCase{
            "OneDeletionShiftF10", {kKeyDown, kKeyF4, 'Y', kKeyShiftF10}, 0, 0, true, kBakerGone},
        QuitCase{"HangUpAfterADeletion",
                 {kKeyDown, kKeyF4, 'Y'},
                 SIGHUP,
                 128 + SIGHUP,
                 true,
                 kBakerGone},
        QuitCase{"HangUpWhileBrowsing", {kKeyDown}, SIGHUP, 128 + SIGHUP, false, kAllThree},
        QuitCase{"TerminatedAtTheDeletePrompt",
                 {kKeyDown, kKeyF4},
                 SIGTERM,
                 128 + SIGTERM,
                 false,
                 kAllThree},
        QuitCase{"HangUpInTheFormAfterOneNewCard",
                 {kKeyF3, 'D', kKeyF9, 'E'},
                 SIGHUP,
                 128 + SIGHUP,
                 true,
                 {"Adams,Al", "Baker,Bo", "Clark,Cy", "D,"}}),
    [](const ::testing::TestParamInfo<QuitCase>& param_info) {
      return std::string(param_info.param.Name);
    });

}  // namespace
}  // namespace qdex::test
