// END's scan, F5's command processor and F9's print utility: the scan's
// pace and its stopping key, the launch lines, the swap file and its one
// preparation per run, the index leaving memory and coming back exactly,
// and the child's directory, arguments and view of the files. The swap
// file's own format is tested in swap_image_test.cpp.

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "browser/browser.h"
#include "browser/launch.h"
#include "browser/swap_launcher.h"
#include "platform/pc_error.h"
#include "store/index_file.h"
#include "store/index_image.h"
#include "tests/browser/browser_fixture.h"
#include "tests/browser/index_picture.h"
#include "tests/support/cards.h"
#include "tests/support/faulty_file_system.h"
#include "views/card_view.h"

namespace qdex::test {
namespace {

namespace fs = std::filesystem;

// Runs END, F5 and F9 against real card files in a temporary directory, with a simulated console
// and clock. Shell scripts take the place of the command processor and of qdxp: they log their
// name, directory, arguments and the swap file's size, and ChildRuns reads that log back.
// WatchingConsole notes the screen at each sending and the state of the index at each hand-over to
// a child. A test seeds the cards first, then either opens the store with OpenQdex and dispatches
// single keys, or scripts the keys for a whole run with RunToEnd.
const std::string kSwapFile = kSwapFileName;
// ---------------------------------------------------------------------------
// QDEX with a console that notes what the screen showed each time it was
// sent, and what stood on the screen and in memory when a child took over.

struct Sending {
  // Simulated time, so the scan's pace can be compared to the exact millisecond.
  std::int64_t AtMs;
  std::string LastName;  // trailing blanks removed
  std::string ScanArea;  // columns 27-54 of row 24
  std::uint8_t ScanAttr;
  bool CardRowChanged;  // row 2 written since the screen was last sent
};

// Taken when the console is suspended, just before a child gets the terminal. EntriesInMemory is 0
// when the index has been swapped out and the number of cards when it has stayed.
struct HandOver {
  std::string Screen;
  bool CursorVisible;
  std::size_t EntriesInMemory;
};

std::string Trimmed(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// Reads the cell buffer itself, because Present is handed a buffer and not the Console that the
// other screen helpers take.
std::string CellText(const CellBuffer& screen, int column, int row, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text.push_back(static_cast<char>(screen.CharAt(column + i, row)));
  return text;
}

class WatchingConsole : public HeadlessConsole {
 public:
  // Must be called before the first Suspend, which follows both pointers. The console and the
  // index have to outlive their use here, as only their addresses are kept.
  void Watch(const Console& con, const NameIndex& index) {
    con_ = &con;
    index_ = &index;
  }
  void Present(CellBuffer& screen) override {
    // The note is made before the base class sends the screen, while the marks of changed rows
    // still tell what is new. Row 2 is bit 1 of DirtyRows, hence the mask 2.
    Sendings.push_back({NowMs(), Trimmed(CellText(screen, 11, 2, 27)), CellText(screen, 27, 24, 28),
                        screen.AttrAt(27, 24), (screen.DirtyRows & 2u) != 0});
    HeadlessConsole::Present(screen);
  }
  void Suspend() override {
    // Counted before the base class suspends, so the number is what was in memory at the moment of
    // the hand-over.
    HandOvers.push_back({ScreenDump(*con_), con_->Screen.CursorVisible, TreeSize(*index_)});
    HeadlessConsole::Suspend();
  }

  std::vector<Sending> Sendings;
  std::vector<HandOver> HandOvers;

 private:
  const Console* con_ = nullptr;
  const NameIndex* index_ = nullptr;
};

// What one run of a recording child saw.
struct ChildRun {
  // The name the script was written with, not its path, so a decoy can be told from the real one.
  std::string Program;
  std::string Directory;
  std::vector<std::string> Arguments;
  std::string SwapFile;  // its size, or "none"
};

// The screen as a child finds it: the given lines just above the last row,
// everything else blank.
std::string ScreenWithLinesAboveTheLast(const std::vector<std::string>& lines) {
  std::vector<std::string> rows(25);
  // Index 24 is the last row and stays blank. One line lands in rows[23], which is row 24 of the
  // screen; three lines land in rows 22 to 24.
  for (std::size_t i = 0; i < lines.size(); ++i) rows[24 - lines.size() + i] = lines[i];
  std::string dump;
  for (const std::string& row : rows) dump += row + "\n";
  return dump;
}

// The scripts log "pwd -P", which resolves symbolic links, so the expected path has to be resolved
// too. The path must exist.
std::string Canonical(const std::string& path) { return fs::canonical(path).string(); }

class LaunchTest : public ::testing::Test {
 protected:
  LaunchTest() {
    // The watcher gets the index of the fixture's store, so its entry counts hold for tests that
    // launch through that store.
    device.Watch(con, store.Index());
    bin = dir.MakeDir("bin");
    WriteRecorder(bin + "/shell", "shell", "");
    WriteRecorder(bin + "/qdxp", "qdxp", "");
    // F9 looks for qdxp in this directory, while F5 finds the shell script through COMSPEC, set
    // below.
    browser.ProgramDirectory = bin;
  }

  // A child that appends what it sees to the log, copies the index file,
  // then runs extra.
  void WriteRecorder(const std::string& script, const std::string& name, const std::string& extra) {
    // Replaces a script of the same path, so a test can call this again to give a child other
    // behaviour.
    std::ofstream out(script);
    // The script sets its own PATH because the fixture replaces the one it would inherit, and it
    // needs cp and wc. The log is appended to, so several runs stand in it in order. The swap
    // file's name is kept in single quotes, as the shell would otherwise turn $$ into its process
    // number.
    out << "#!/bin/sh\nPATH=/usr/bin:/bin\nlog='" << Log() << "'\n"
        << "{\n  echo \"run " << name << "\"\n  echo \"dir $(pwd -P)\"\n"
        << "  for a in \"$@\"; do echo \"arg $a\"; done\n"
        << "  if [ -e 'QDEXSWAP.$$$' ]; then echo \"swap $(wc -c < 'QDEXSWAP.$$$')\";"
        << " else echo 'swap none'; fi\n} >> \"$log\"\n"
        << "cp QDEX.IDX '" << dir.File("index-seen") << "'\n"
        << extra;
    // The text must be on disk, and the file no longer open for writing, before a child is started
    // from it.
    out.close();
    fs::permissions(script, fs::perms::owner_all);
  }

  std::string Log() const { return dir.File("child.log"); }

  // A "run" line opens a new record and the lines after it fill that record. Expects a word, a
  // blank and the rest on each line, as the recorder writes them; the test whose script logs a
  // bare word reads the log itself.
  std::vector<ChildRun> ChildRuns() const {
    std::vector<ChildRun> runs;
    std::ifstream in(Log());
    for (std::string line; std::getline(in, line);) {
      std::string word = line.substr(0, line.find(' '));
      std::string rest = line.substr(word.size() + 1);
      if (word == "run") runs.push_back({rest, "", {}, ""});
      if (runs.empty()) continue;
      if (word == "dir") runs.back().Directory = rest;
      if (word == "arg") runs.back().Arguments.push_back(rest);
      if (word == "swap") runs.back().SwapFile = rest;
    }
    return runs;
  }

  // Cards written to the pair in directory, before QDEX opens it.
  void SeedCards(const std::vector<Name>& names, const std::string& directory = ".") {
    SeedCardsNamed(names, directory);
  }

  // Brings the browser to the card screen on the first card without entering the command loop, so
  // that a test can dispatch one key and look at the result. The cards have to be seeded before.
  void OpenQdex() {
    InitScreen(con);
    OpenStore(store, kDataFileName, kIndexFileName);
    browser.Settings = store.Header();
    FirstCard(store, browser.CurrentCard);
    DrawCardScreen(browser);
    ShowCardFields(browser.Con, browser.CurrentCard);
  }

  void AddNewCard(const std::string& last) {
    // Goes past the F3 form and straight to the store, so DataChanged has to be set here by hand.
    browser.CurrentCard = CardNamed(last);
    AddCard(store, browser.CurrentCard);
    browser.DataChanged = true;
  }

  int RunToEnd() {
    // Stays -1 if RunQdex does not return, which matches none of the exit codes the tests expect.
    int code = -1;
    EXPECT_TRUE(RunsToScriptEnd(con, [&] { code = RunQdex(browser); }));
    return code;
  }

  std::string Shown(int column, int row, int count) const {
    return ScreenText(con, column, row, count);
  }

  // Ask only after a launch that swapped: the byte count comes from the preparation at the first
  // one.
  std::string SwapLine() const {
    return "Swapping " + std::to_string(browser.Swap.BytesSwapped()) + " bytes of RAM to disk.";
  }

  // Members are built in this order and destroyed in reverse. The directory comes first because
  // COMSPEC is made from it, and it goes last, so the browser can still delete its swap file. The
  // file system and the console precede the store, console state and browser that refer to them.
  TempDir dir;
  ScopedEnv path{"PATH", ""};
  ScopedEnv vmode{"VMODE", ""};
  ScopedEnv comspec{"COMSPEC", dir.File("bin/shell")};
  std::string bin;
  FaultyFileSystem files;
  WatchingConsole device;
  Console con{device};
  Store store{files};
  Browser browser{store, con};
};

// Added out of name order, so name order (Adams, Baker, Clark) differs from the order in the data
// file.
const std::vector<Name> kThree = {{"Baker", "Bo"}, {"Adams", "Al"}, {"Clark", "Cy"}};

// ---------------------------------------------------------------------------
// END

struct ScanCase {
  const char* Title;
  std::vector<Name> Cards;
  // Starts with the card after the first one, since the scan moves on before it draws.
  std::vector<std::string> ShownInTurn;
};

void PrintTo(const ScanCase& c, std::ostream* os) { *os << c.Title; }

class ScanTest : public LaunchTest, public ::testing::WithParamInterface<ScanCase> {};

TEST_P(ScanTest, ShowsTheNextCardEvery300MsUntilAKeyWaits) {
  SeedCards(GetParam().Cards);
  OpenQdex();
  // Sends what OpenQdex drew and then forgets that sending, so the first changed card row noted
  // belongs to the scan.
  PresentScreen(con);
  device.Sendings.clear();
  // Falls between two steps: cards are drawn at 0, 300, 600 and 900 ms, the key comes at 1000 and
  // is noticed when the fourth wait ends at 1200.
  device.Key(kKeyF1, 1000);

  ScanCards(browser);

  // The screen also goes out at each test for a key; the card is drawn
  // anew only before each wait.
  std::vector<Sending> drawn;
  for (const Sending& sent : device.Sendings) {
    EXPECT_EQ(sent.ScanArea, "Press any key to stop SCAN  ");
    EXPECT_EQ(sent.ScanAttr, AttrAlert);
    // Sendings made only to test for a key leave row 2 unchanged and are left out of the count.
    if (sent.CardRowChanged) drawn.push_back(sent);
  }
  const std::vector<std::string>& names = GetParam().ShownInTurn;
  ASSERT_EQ(drawn.size(), names.size()) << "one card for each 300 ms until the key";
  for (std::size_t i = 0; i < names.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(drawn[i].AtMs, static_cast<std::int64_t>(300 * i));
    EXPECT_EQ(drawn[i].LastName, names[i]);
  }
  EXPECT_EQ(device.NowMs(), 1200);
  EXPECT_EQ(browser.CurrentCard.LastName.Str(), names.back());
  CardRecord under_cursor = BlankCardRecord();
  // Reads the record at the store's own cursor, to show that it moved along with the card on the
  // screen.
  ReadCurrentCard(store, under_cursor);
  EXPECT_EQ(under_cursor.LastName.Str(), names.back());
  // The message is blanked out, but its cells keep the alert colour.
  EXPECT_EQ(Shown(27, 24, 28), Blanks(28));
  EXPECT_EQ(ScreenAttr(con, 27, 24), AttrAlert);
  EXPECT_EQ(ScreenAttr(con, 54, 24), AttrAlert);
  EXPECT_EQ(device.KeysLeft(), 1u) << "the key that stopped the scan is left waiting";
}

INSTANTIATE_TEST_SUITE_P(
    Files, ScanTest,
    ::testing::Values(
        ScanCase{"OneCardAgainAndAgain", {{"Smith", "Anna"}}, {"Smith", "Smith", "Smith", "Smith"}},
        ScanCase{"ThreeCardsWrapAround", kThree, {"Baker", "Clark", "Adams", "Baker"}}),
    [](const ::testing::TestParamInfo<ScanCase>& param_info) {
      return std::string(param_info.param.Title);
    });

TEST_F(LaunchTest, KeysTypedBeforeTheScanDoNotStopIt) {
  SeedCards(kThree);
  OpenQdex();
  // x and y are waiting before the scan begins and have to be thrown away. Baker is drawn at 0 ms
  // and Clark at 300, and F1 at 600 ends it there with Clark on the screen.
  device.Key('x', 0).KeyTypedAhead('y').Key(kKeyF1, 600);
  ASSERT_TRUE(DispatchCommand(browser, kKeyEnd));
  EXPECT_FALSE(browser.RedrawScreen) << "the scan leaves its last card on screen";
  EXPECT_EQ(device.NowMs(), 600);
  EXPECT_EQ(browser.CurrentCard.LastName.Str(), "Clark");
  EXPECT_EQ(device.KeysLeft(), 1u);
}

TEST_F(LaunchTest, KeyThatStopsTheScanIsNotRunAsACommand) {
  SeedCards(kThree);
  device.Key(kKeyEnd).Key(kKeyF1);
  // The run ends by exhausted script: after the scan the loop has dropped F1 and waits for a key
  // that is not there.
  EXPECT_THROW(RunQdex(browser), ScriptExhausted);

  // F1 would have put the help viewer's message on row 24 and waited.
  EXPECT_EQ(device.KeysLeft(), 0u);
  EXPECT_EQ(ScreenRow(con, 24), Blanks(80)) << ScreenDump(con);
  // The two characters are the double-line corner and bar of code page 437, the top left of the
  // card frame.
  EXPECT_EQ(Shown(1, 1, 2), "\xC9\xCD") << "the card screen stays";
  EXPECT_EQ(Trimmed(Shown(11, 2, 27)), "Baker");
  EXPECT_EQ(browser.CurrentCard.LastName.Str(), "Baker");
}

// ---------------------------------------------------------------------------
// F5 and F9: the launch lines and the swap file

struct LinesCase {
  const char* Name;
  KeyCode Key;
  bool SwapDisabled;
  std::vector<std::string> Lines;  // "%swap%" stands for the swapping line
};

void PrintTo(const LinesCase& c, std::ostream* os) { *os << c.Name; }

class LaunchLinesTest : public LaunchTest, public ::testing::WithParamInterface<LinesCase> {};

TEST_P(LaunchLinesTest, StandAboveTheLastRowWhileTheChildRuns) {
  const LinesCase& c = GetParam();
  SeedCards(kThree);
  OpenQdex();
  browser.Settings.SwapDisabled = c.SwapDisabled ? 1 : 0;
  // Taken after opening and before the launch, so the comparison at the end covers shape, cursor,
  // count and walk of the index.
  const IndexPicture before = Picture(store.Index());

  ASSERT_TRUE(DispatchCommand(browser, c.Key));

  ASSERT_EQ(device.HandOvers.size(), 1u);
  const HandOver& hand_over = device.HandOvers[0];
  std::vector<std::string> lines = c.Lines;
  for (std::string& line : lines) {
    // The byte count is known only once the launch has prepared the swap, so the placeholder is
    // filled in here and not in the table.
    if (line == "%swap%") line = SwapLine();
  }
  EXPECT_EQ(hand_over.Screen, ScreenWithLinesAboveTheLast(lines));
  EXPECT_TRUE(hand_over.CursorVisible);
  // With swapping the index is gone from memory while the child runs; without it the three entries
  // stay.
  EXPECT_EQ(hand_over.EntriesInMemory, c.SwapDisabled ? 3u : 0u);

  const std::vector<ChildRun> runs = ChildRuns();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].Program, c.Key == kKeyF5 ? "shell" : "qdxp");
  EXPECT_EQ(runs[0].Directory, Canonical(dir.Path()));
  EXPECT_EQ(runs[0].Arguments, std::vector<std::string>{});
  if (c.SwapDisabled) {
    EXPECT_EQ(runs[0].SwapFile, "none");
    // SwapState is 0 while no swap has been prepared, 1 once it is ready and -1 after a failure to
    // write the file.
    EXPECT_EQ(browser.SwapState, 0);
  } else {
    // The size the child measured must be the size announced on the screen.
    EXPECT_EQ(runs[0].SwapFile, std::to_string(browser.Swap.BytesSwapped()));
    EXPECT_GT(browser.Swap.BytesSwapped(), 0u);
    EXPECT_EQ(browser.SwapState, 1);
  }

  // Back: the screen cleared for the loop to redraw, the index as it was.
  EXPECT_EQ(ScreenDump(con), std::string(25, '\n'));
  EXPECT_FALSE(con.Screen.CursorVisible);
  EXPECT_TRUE(browser.RedrawScreen);
  // The tree is compared link by link, so an index rebuilt with the same names in another shape
  // would not pass.
  EXPECT_EQ(Picture(store.Index()), before);
  EXPECT_EQ(device.Suspends(), 1);
  EXPECT_EQ(device.Resumes(), 1);
  EXPECT_TRUE(device.Tones().empty());
}

// With swapping on, the swap line stands alone for both keys. With it disabled both keys show the
// two loading lines, and only F5 puts "Swapping inactive" above them.
INSTANTIATE_TEST_SUITE_P(
    Children, LaunchLinesTest,
    ::testing::Values(LinesCase{"ShellSwapping", kKeyF5, false, {"%swap%"}},
                      LinesCase{"ShellWithSwappingDisabled",
                                kKeyF5,
                                true,
                                {"Swapping inactive", "Loading Secondary Command Processor.",
                                 "Type EXIT to return to QUENDIREX"}},
                      LinesCase{"PrintUtilitySwapping", kKeyF9, false, {"%swap%"}},
                      LinesCase{"PrintUtilityWithSwappingDisabled",
                                kKeyF9,
                                true,
                                {"Loading Secondary Command Processor.",
                                 "Type EXIT to return to QUENDIREX"}}),
    [](const ::testing::TestParamInfo<LinesCase>& param_info) {
      return std::string(param_info.param.Name);
    });

// Whatever qdxp ends with (a run done, a print device it could not open,
// a fatal error), F9 comes back to the card it was started on.
TEST_F(LaunchTest, PrintUtilityEndingWithAnyExitCodeLeavesQdexAsItWas) {
  SeedCards(kThree);
  for (int code : {0, 1, 100}) {
    SCOPED_TRACE(code);
    WriteRecorder(bin + "/qdxp", "qdxp", "exit " + std::to_string(code) + "\n");
    // Each run starts on Adams. The first Down goes to Baker, F9 runs the child there, and the
    // second Down must reach Clark.
    device.Key(kKeyDown).Key(kKeyF9).Key(kKeyDown).Key(kKeyShiftF10);
    EXPECT_EQ(RunToEnd(), 0);
    // The Down after F9 went on from the card F9 was pressed on.
    EXPECT_EQ(browser.CurrentCard.LastName.Str(), "Clark");
    EXPECT_EQ(device.KeysLeft(), 0u);
  }
  EXPECT_EQ(ChildRuns().size(), 3u);
}

// Three launches with both keys, as the preparation could otherwise happen at a later launch than
// the first. SwapState stays 0: it was not even tried.
TEST_F(LaunchTest, SwapDisabledNeverCreatesTheSwapFile) {
  SeedCards(kThree);
  OpenQdex();
  browser.Settings.SwapDisabled = 1;
  for (KeyCode key : {kKeyF5, kKeyF9, kKeyF5}) ASSERT_TRUE(DispatchCommand(browser, key));
  const std::vector<ChildRun> runs = ChildRuns();
  ASSERT_EQ(runs.size(), 3u);
  for (const ChildRun& run : runs) EXPECT_EQ(run.SwapFile, "none");
  EXPECT_FALSE(Exists(kSwapFile));
  EXPECT_EQ(browser.SwapState, 0);
}

TEST_F(LaunchTest, LauncherIsPreparedOnlyAtTheFirstLaunchButSwapsTheIndexAsItIsNow) {
  SeedCards(kThree);
  OpenQdex();
  ASSERT_TRUE(DispatchCommand(browser, kKeyF5));
  // The count from the first launch, kept because the later lines must still announce it after the
  // index has grown.
  const std::uint32_t bytes = browser.Swap.BytesSwapped();
  AddNewCard("Dodd");
  const IndexPicture grown = Picture(store.Index());
  ASSERT_TRUE(DispatchCommand(browser, kKeyF5));
  ASSERT_TRUE(DispatchCommand(browser, kKeyF9));

  ASSERT_EQ(device.HandOvers.size(), 3u);
  // The line is expected unchanged at all three launches, although the file itself gets bigger
  // after Dodd is added.
  const std::string line = "Swapping " + std::to_string(bytes) + " bytes of RAM to disk.";
  for (const HandOver& hand_over : device.HandOvers) {
    EXPECT_EQ(hand_over.Screen, ScreenWithLinesAboveTheLast({line}));
  }
  const std::vector<ChildRun> runs = ChildRuns();
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[0].SwapFile, std::to_string(bytes));
  // The file is written afresh before each child: one entry more now.
  EXPECT_EQ(runs[1].SwapFile, std::to_string(bytes + kImageEntrySize));
  EXPECT_EQ(runs[2].SwapFile, std::to_string(bytes + kImageEntrySize));
  // The index that came back includes the card added between the launches, not the state at the
  // time of preparation.
  EXPECT_EQ(Picture(store.Index()), grown);
  EXPECT_EQ(browser.SwapState, 1);
}

struct FaultCase {
  const char* Name;
  FsOp Op;
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.Name; }

class SwapFileFaultTest : public LaunchTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(SwapFileFaultTest, SwapFileThatCannotBeWrittenMeansNoSwappingThisRun) {
  SeedCards(kThree);
  OpenQdex();
  // Armed only after the store is open, so that the fault meets the writing of the swap file and
  // not the opening of the pair.
  files.Arm({1, ENOSPC, false, OpBit(GetParam().Op)});
  ASSERT_TRUE(DispatchCommand(browser, kKeyF5));
  EXPECT_EQ(files.Injected(), 1u);
  // -1 lasts for the run: the next F5 goes straight to the child without swapping.
  EXPECT_EQ(browser.SwapState, -1);
  EXPECT_FALSE(Exists(kSwapFile)) << "a partly written file is not left behind";

  // Not tried again, though the file could be written now.
  ASSERT_TRUE(DispatchCommand(browser, kKeyF5));
  EXPECT_EQ(browser.SwapState, -1);
  const std::vector<std::string> inactive = {"Swapping inactive",
                                             "Loading Secondary Command Processor.",
                                             "Type EXIT to return to QUENDIREX"};
  ASSERT_EQ(device.HandOvers.size(), 2u);
  for (const HandOver& hand_over : device.HandOvers) {
    EXPECT_EQ(hand_over.Screen, ScreenWithLinesAboveTheLast(inactive));
    // The index must still be in memory, as there is no file it could come back from.
    EXPECT_EQ(hand_over.EntriesInMemory, 3u);
  }
  const std::vector<ChildRun> runs = ChildRuns();
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[1].SwapFile, "none");
}

// Close is a case of its own because a write error may be reported only then; the file counts as
// written only after a good close.
INSTANTIATE_TEST_SUITE_P(Faults, SwapFileFaultTest,
                         ::testing::Values(FaultCase{"Create", FsOp::Open},
                                           FaultCase{"Write", FsOp::Write},
                                           FaultCase{"Close", FsOp::Close}),
                         [](const ::testing::TestParamInfo<FaultCase>& param_info) {
                           return std::string(param_info.param.Name);
                         });

TEST_F(LaunchTest, SwapFileThatCannotBeRewrittenLeavesTheIndexInMemory) {
  SeedCards(kThree);
  OpenQdex();
  ASSERT_TRUE(DispatchCommand(browser, kKeyF5));
  // Differs from the fault cases above in time: the swap was prepared well at the first F5, and
  // the writes fail from the second one on.
  files.Arm({1, ENOSPC, true, OpBit(FsOp::Write)});
  const IndexPicture before = Picture(store.Index());
  ASSERT_TRUE(DispatchCommand(browser, kKeyF5));
  ASSERT_EQ(device.HandOvers.size(), 2u);
  // The child still runs, but the index is not released, because its copy on disk was not
  // completed.
  EXPECT_EQ(device.HandOvers[1].EntriesInMemory, 3u);
  EXPECT_EQ(ChildRuns().size(), 2u);
  EXPECT_EQ(Picture(store.Index()), before);
}

struct SpoiledCase {
  const char* Name;
  // Run by the child after its logging, while the index exists only in the swap file.
  const char* Command;
  int Error;
};

void PrintTo(const SpoiledCase& c, std::ostream* os) { *os << c.Name; }

class SpoiledSwapFileTest : public LaunchTest, public ::testing::WithParamInterface<SpoiledCase> {};

TEST_P(SpoiledSwapFileTest, IndexThatCannotComeBackIsFatal) {
  WriteRecorder(bin + "/shell", "shell", std::string(GetParam().Command) + "\n");
  SeedCards(kThree);
  OpenQdex();
  try {
    // Dispatching must throw: with the index gone from memory and its file spoiled there is
    // nothing to go on with.
    DispatchCommand(browser, kKeyF5);
    ADD_FAILURE() << "no run-time error";
  } catch (const RuntimeError& error) {
    EXPECT_EQ(error.Code, GetParam().Error);
    EXPECT_EQ(error.Place, "ExecSwapped");
  }
  // Equal counts show that the console was resumed before the error left the launcher, so a
  // message can reach the screen.
  EXPECT_EQ(device.Resumes(), device.Suspends()) << "the terminal is taken back first";
}

// A missing file and a damaged one give different codes: a short file and one with foreign content
// both count as a read error.
INSTANTIATE_TEST_SUITE_P(
    Spoils, SpoiledSwapFileTest,
    ::testing::Values(SpoiledCase{"Deleted", "rm 'QDEXSWAP.$$$'", kErrFileNotFound},
                      SpoiledCase{"Truncated", "truncate -s 30 'QDEXSWAP.$$$'", kErrDiskRead},
                      SpoiledCase{"Overwritten", "echo junk > 'QDEXSWAP.$$$'", kErrDiskRead}),
    [](const ::testing::TestParamInfo<SpoiledCase>& param_info) {
      return std::string(param_info.param.Name);
    });

// ---------------------------------------------------------------------------
// What the child finds

class CommitBeforeChildTest : public LaunchTest, public ::testing::WithParamInterface<KeyCode> {};

TEST_P(CommitBeforeChildTest, ChildFindsEveryChangeInTheIndexFile) {
  SeedCards(kThree);
  OpenQdex();
  AddNewCard("Dodd");
  ASSERT_TRUE(DispatchCommand(browser, GetParam()));

  ASSERT_EQ(ChildRuns().size(), 1u);
  // Writes the index in memory to a second file and compares bytes, so the child's copy has to
  // match in content and order, not just in length.
  SaveIndex(store.Index(), HostFileSystem(), dir.File("expected.idx"));
  const std::vector<std::uint8_t> seen = ReadBytes(dir.File("index-seen"));
  // Three seeded cards and Dodd.
  EXPECT_EQ(seen.size(), 4 * kIndexRecordSize);
  EXPECT_EQ(seen, ReadBytes(dir.File("expected.idx")));
}

INSTANTIATE_TEST_SUITE_P(Keys, CommitBeforeChildTest, ::testing::Values(kKeyF5, kKeyF9));

struct SwitchCase {
  const char* Name;
  // What qdex itself was started with; Expected is what qdxp must then receive.
  std::vector<std::string> Arguments;
  const char* Vmode;
  std::vector<std::string> Expected;
};

void PrintTo(const SwitchCase& c, std::ostream* os) { *os << c.Name; }

class PrintUtilitySwitchTest : public LaunchTest,
                               public ::testing::WithParamInterface<SwitchCase> {};

TEST_P(PrintUtilitySwitchTest, QdxpBesideQdexGetsSlashBWithBiosOutput) {
  const SwitchCase& c = GetParam();
  // Data and program directories differ here, which tells apart where the child runs from where it
  // is found.
  const std::string data = dir.MakeDir("data");
  SeedCards(kThree, data);
  // A qdxp in the data directory must never be the one that runs.
  WriteRecorder(data + "/qdxp", "decoy", "");
  browser.DataDirectory = data;
  browser.Arguments = c.Arguments;
  // Replaces the fixture's VMODE for this test only.
  ScopedEnv mode("VMODE", c.Vmode);
  device.Key(kKeyF9).Key(kKeyShiftF10);

  EXPECT_EQ(RunToEnd(), 0);

  const std::vector<ChildRun> runs = ChildRuns();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].Program, "qdxp");
  EXPECT_EQ(runs[0].Arguments, c.Expected);
  EXPECT_EQ(runs[0].Directory, Canonical(data));
}

// The switch is found in either case and inside a longer parameter, as in "x/by", and is passed on
// in lower case. VMODE set to bios has the same effect without any parameter.
INSTANTIATE_TEST_SUITE_P(
    Switches, PrintUtilitySwitchTest,
    ::testing::Values(SwitchCase{"None", {}, "", {}}, SwitchCase{"SlashB", {"/B"}, "", {"/b"}},
                      SwitchCase{"LowerCaseInAParameter", {"x/by"}, "", {"/b"}},
                      SwitchCase{"VmodeBios", {}, "bios", {"/b"}}),
    [](const ::testing::TestParamInfo<SwitchCase>& param_info) {
      return std::string(param_info.param.Name);
    });

class MissingPrintUtilityTest : public LaunchTest, public ::testing::WithParamInterface<bool> {};

TEST_P(MissingPrintUtilityTest, ComesBackAtOnceWithoutAMessage) {
  SeedCards(kThree);
  // The data directory's own qdxp is no stand-in.
  WriteRecorder(dir.File("qdxp"), "decoy", "");
  OpenQdex();
  const bool swapping = GetParam();
  browser.Settings.SwapDisabled = swapping ? 0 : 1;
  // An existing directory without a qdxp, so the lookup itself works and finds nothing.
  browser.ProgramDirectory = dir.MakeDir("empty");
  const IndexPicture before = Picture(store.Index());

  ASSERT_TRUE(DispatchCommand(browser, kKeyF9));

  EXPECT_TRUE(ChildRuns().empty());
  EXPECT_EQ(ScreenDump(con), std::string(25, '\n'));
  EXPECT_EQ(device.NowMs(), 0) << "nothing waited";
  EXPECT_TRUE(device.Tones().empty());
  // Compared with each other and not with a number: what matters is that the terminal is not left
  // suspended.
  EXPECT_EQ(device.Suspends(), device.Resumes());
  EXPECT_EQ(Picture(store.Index()), before);
  // The swap is prepared even though no child could be run, so the state reads 1 when swapping is
  // on.
  EXPECT_EQ(browser.SwapState, swapping ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Swapping, MissingPrintUtilityTest, ::testing::Bool());

TEST_F(LaunchTest, MissingPrintUtilityInAWholeRunGoesBackToTheCards) {
  SeedCards(kThree);
  browser.ProgramDirectory = dir.MakeDir("empty");
  // Down must take effect right after F9, moving from Adams to Baker; a prompt would have
  // swallowed it.
  device.Key(kKeyF9).Key(kKeyDown).Key(kKeyShiftF10);
  EXPECT_EQ(RunToEnd(), 0);
  EXPECT_EQ(browser.CurrentCard.LastName.Str(), "Baker");
  EXPECT_TRUE(device.Tones().empty());
}

TEST_F(LaunchTest, UnknownProgramDirectoryRunsNoPrintUtility) {
  SeedCards(kThree);
  // Put in the current directory, where a bare "qdxp" would be found if the directory name were
  // simply left off.
  WriteRecorder(dir.File("qdxp"), "decoy", "");
  OpenQdex();
  browser.ProgramDirectory.clear();
  ASSERT_TRUE(DispatchCommand(browser, kKeyF9));
  EXPECT_TRUE(ChildRuns().empty());
  EXPECT_EQ(ScreenDump(con), std::string(25, '\n'));
}

struct EndCase {
  const char* Name;
  std::vector<int> Keys;
  // 0 sends no signal; otherwise the run must end with 128 plus its number, as shells report it.
  int Signal;
  int ExitCode;
};

void PrintTo(const EndCase& c, std::ostream* os) { *os << c.Name; }

class SwapFileEndTest : public LaunchTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(SwapFileEndTest, SwapFileLivesInTheDataDirectoryUntilQdexEnds) {
  const EndCase& c = GetParam();
  const std::string data = dir.MakeDir("data");
  SeedCards(kThree, data);
  browser.DataDirectory = data;
  // F5 comes first in each case, so a swap file exists before the run is ended by keys or by a
  // signal.
  device.Key(kKeyF5);
  for (int key : c.Keys) device.Key(key);
  if (c.Signal != 0) device.Signal(c.Signal);

  EXPECT_EQ(RunToEnd(), c.ExitCode);

  const std::vector<ChildRun> runs = ChildRuns();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].Directory, Canonical(data));
  // The child saw the file, so its absence below means it was deleted and not that it was never
  // made.
  EXPECT_NE(runs[0].SwapFile, "none");
  EXPECT_FALSE(Exists(data + "/" + kSwapFile));
  // The directory the test started in must be free of it too, as the swap file belongs to the data
  // directory.
  EXPECT_FALSE(Exists(dir.File(kSwapFile)));
}

INSTANTIATE_TEST_SUITE_P(Ends, SwapFileEndTest,
                         ::testing::Values(EndCase{"ShiftF10", {kKeyShiftF10}, 0, 0},
                                           EndCase{"ConfirmedF10", {kKeyF10, 'Y'}, 0, 0},
                                           EndCase{"Terminated", {}, SIGTERM, 128 + SIGTERM},
                                           EndCase{"HungUp", {kKeyDown}, SIGHUP, 128 + SIGHUP}),
                         [](const ::testing::TestParamInfo<EndCase>& param_info) {
                           return std::string(param_info.param.Name);
                         });

TEST_F(LaunchTest, SwapFileGoesWithTheBrowserWhenARunIsCutShort) {
  SeedCards(kThree);
  {
    // A browser of its own, so that it is destroyed at the end of the block while the directory
    // can still be looked at. OpenQdex would have used the fixture's browser.
    Browser short_lived(store, con);
    short_lived.ProgramDirectory = bin;
    InitScreen(con);
    OpenStore(store, kDataFileName, kIndexFileName);
    FirstCard(store, short_lived.CurrentCard);
    ASSERT_TRUE(DispatchCommand(short_lived, kKeyF5));
    // Returning from the child does not delete the file; it stays for later launches until the
    // browser goes.
    EXPECT_TRUE(Exists(kSwapFile));
  }
  EXPECT_FALSE(Exists(kSwapFile));
}

// ---------------------------------------------------------------------------
// Which command processor

struct ShellCase {
  const char* Comspec;
  const char* Shell;
  const char* Expected;
};

// COMSPEC wins even when SHELL is set, and /bin/sh is the last resort.
TEST(CommandProcessor, ComspecThenShellThenBinSh) {
  const std::vector<ShellCase> cases = {
      {"/opt/command", "/bin/bash", "/opt/command"},
      {"", "/bin/bash", "/bin/bash"},
      {"", "", "/bin/sh"},
  };
  for (const ShellCase& c : cases) {
    ScopedEnv comspec("COMSPEC", c.Comspec);
    ScopedEnv shell("SHELL", c.Shell);
    EXPECT_EQ(CommandProcessorPath(), c.Expected) << c.Comspec << " / " << c.Shell;
  }
}

// ---------------------------------------------------------------------------
// The pair while a child runs

// A shell line that copies from/name to to.
std::string CopyCommand(const std::string& from, const std::string& name, const std::string& to) {
  // Gives, for example, cp '/tmp/other/QDEX.DAT' QDEX.DAT. The target is relative to the child's
  // directory, and cp writes into an existing file instead of replacing it.
  std::string line = "cp '";
  line += from;
  line += "/";
  line += name;
  line += "' ";
  line += to;
  line += "\n";
  return line;
}

// The child finds the data file free to lock, changes the pair (as a merge
// run from the shell would), and QDEX goes on with the child's pair: it
// stays on the card it showed, and its own commit at quit keeps the card
// the child added.
TEST_F(LaunchTest, PairChangedByTheChildIsReloadedAndKeptAtQuit) {
  SeedCards(kThree);
  const std::string other = dir.MakeDir("other");
  SeedCards({{"Baker", "Bo"}, {"Adams", "Al"}, {"Clark", "Cy"}, {"Dover", "Di"}}, other);
  // flock -n fails at once if the lock is held, so the line is logged only when QDEX has let go of
  // the data file. $log is set at the top of the recorder script.
  std::string extra = "if flock -n QDEX.DAT true; then echo lock-free >> \"$log\"; fi\n";
  extra += CopyCommand(other, "QDEX.DAT", "QDEX.DAT");
  extra += CopyCommand(other, "QDEX.IDX", "QDEX.IDX");
  WriteRecorder(bin + "/shell", "shell", extra);
  // From Adams, two Downs reach Clark, the card on which the child is started; F10 and Y then
  // quit.
  device.Key(kKeyDown).Key(kKeyDown).Key(kKeyF5).Key(kKeyF10).Key('Y');
  OpenQdex();
  // Eve is on disk before the child runs but not in the child's pair. If QDEX wrote back its own
  // index at quit, Eve would show up again and Dover would be lost.
  AddNewCard("Eve");
  CommitStore(store);
  // AddNewCard left Eve as the current card; this goes back to Adams, where the scripted Downs
  // count from.
  FirstCard(store, browser.CurrentCard);
  CommandLoop(browser);

  std::ifstream log(Log());
  // The extra parentheses keep this from being read as the declaration of a function.
  std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("lock-free"), std::string::npos) << "the lock was let go for the child";
  EXPECT_EQ(browser.CurrentCard.LastName.Str(), "Clark");
  EXPECT_EQ(NamesOnDisk(),
            (std::vector<std::string>{"Adams,Al", "Baker,Bo", "Clark,Cy", "Dover,Di"}));
}

// A child that packs leaves a new data file under the name: QDEX goes on
// with it, and the card it adds afterwards lands in the new file.
TEST_F(LaunchTest, PackByTheChildIsFollowed) {
  SeedCards(kThree);
  const std::string other = dir.MakeDir("other");
  SeedCards({{"Adams", "Al"}, {"Clark", "Cy"}}, other);
  // A new file under the name, as a pack leaves it.
  std::string extra = CopyCommand(other, "QDEX.DAT", "QDEX.DAT.tmp");
  // Unlike cp onto the name, mv puts another file there; a handle opened before would still lead
  // to the old one.
  extra += "mv QDEX.DAT.tmp QDEX.DAT\n";
  extra += CopyCommand(other, "QDEX.IDX", "QDEX.IDX");
  WriteRecorder(bin + "/shell", "shell", extra);
  device.Key(kKeyDown).Key(kKeyF5);
  OpenQdex();
  // No quit key is scripted, so the loop stops at its next key wait with the store still open, and
  // the test can add a card and quit itself.
  EXPECT_THROW(CommandLoop(browser), ScriptExhausted);
  EXPECT_EQ(browser.CurrentCard.LastName.Str(), "Adams") << "Baker is gone: the first card";
  AddNewCard("Eve");
  CommitStore(store);
  QuitQdex(browser);
  // Eve next to the child's two cards shows that index and data were both written to the new pair.
  EXPECT_EQ(NamesOnDisk(), (std::vector<std::string>{"Adams,Al", "Clark,Cy", "Eve,"}));
}

// Where the index cannot be replaced (a read-only directory, a full disk),
// the user learns it at the first card stored, not at quit, and every card
// stored before is still on disk.
TEST_F(LaunchTest, ChangeThatCannotBeKeptEndsTheRunAtOnce) {
  SeedCards(kThree);
  OpenQdex();
  // Opens and renames fail from here on, which stops a new index file from being put in place,
  // while the files opened before stay usable.
  files.Arm({1, EACCES, true, OpBit(FsOp::Open) | OpBit(FsOp::Rename)});
  // The keys fill in and store the F3 form, so the commit happens inside DispatchCommand.
  device.Type("Lee").Key(kKeyF10);
  try {
    DispatchCommand(browser, kKeyF3);
    ADD_FAILURE() << "the card was accepted";
  } catch (const RuntimeError& error) {
    // EACCES from the host comes out as run-time error 5.
    EXPECT_EQ(error.Code, 5);
    EXPECT_EQ(error.Place, "SaveIndex");
  }
  // Disarmed before the pair is read back. The list must hold the three seeded cards and not Lee.
  files.Disarm();
  EXPECT_EQ(NamesOnDisk(), (std::vector<std::string>{"Adams,Al", "Baker,Bo", "Clark,Cy"}));
}

}  // namespace
}  // namespace qdex::test
