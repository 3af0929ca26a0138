// QDXP's menu, the run from start-up to its end, and the print device.

#include <ostream>
#include <string>
#include <vector>

#include "console/keyboard.h"
#include "store/header.h"
#include "tests/print/print_fixture.h"

namespace qdex::test {
namespace {

// Drives the menu and whole runs with keys queued on a headless device, then checks screen cells,
// tones, files and return values. The menu tests call PrintMenu on a print side opened in SetUp;
// the run tests prepare a data file, point QDEX_PRN at a file and go through RunQdxp, which opens
// everything itself. Environment, header and keys must all be in place before the run starts,
// because it takes them in as it goes. A script that should reach the end of the run finishes with
// the ESC that leaves the menu.
std::string FileText(const std::string& path) {
  std::vector<std::uint8_t> bytes = ReadBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

class MenuTest : public PrintTest {
 protected:
  void SetUp() override { OpenPrint(); }
};

TEST_F(MenuTest, DrawsTitleBoxOptionsAndTheSelectorOnTheFirst) {
  // No key is queued, so PrintMenu draws, stops at its first wait, and the screen can be read as
  // it stands.
  RunUntilKeyWait([&] { PrintMenu(run); });
  EXPECT_EQ(ScreenText(con, 20, 2, 39), "      QUENDIREX Printing Utility       ");
  EXPECT_EQ(ScreenText(con, 20, 4, 39), "             Version 2.01              ");
  // The two cells are opposite corners of the title box: 39 columns from column 20 end at 58, rows
  // 1 to 5.
  EXPECT_EQ(ScreenAttr(con, 20, 1), AttrInput);
  EXPECT_EQ(ScreenAttr(con, 58, 5), AttrInput);
  EXPECT_EQ(ScreenText(con, 20, 9, 39),
            "\xC9\xCD\xCD\xCD\xCD\xCD\xCD\xCD  SELECTION CRITERIA  "
            "\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBB");
  EXPECT_EQ(ScreenText(con, 20, 17, 39), "\xBA" + std::string(37, ' ') + "\xBA");
  EXPECT_EQ(ScreenText(con, 20, 18, 39), "\xC8" + std::string(37, '\xCD') + "\xBC");
  EXPECT_EQ(ScreenText(con, 20, 21, 41), " Press ENTER to choose, or ESC to quit.  ");
  EXPECT_EQ(ScreenText(con, 28, 16, 24), "  Change Print Options  ");
  // The selector is nothing but an attribute: the first option, on row 11, has the input colour
  // and the next row the plain one. The six options take rows 11 to 16.
  EXPECT_EQ(ScreenAttr(con, 28, 11), AttrInput);
  EXPECT_EQ(ScreenAttr(con, 28, 12), AttrData);
  EXPECT_EQ(ScreenAttr(con, 20, 9), AttrData);
}

// Choice is what PrintMenu must return after reading Keys in order: 1 to 6 for the options from
// top to bottom, 0 for ESC.
struct MenuCase {
  const char* Name;
  std::vector<int> Keys;
  int Choice;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// MenuCase; without it a failure would show the parameter as raw bytes.
void PrintTo(const MenuCase& c, std::ostream* os) { *os << c.Name; }

class MenuKeysTest : public MenuTest, public ::testing::WithParamInterface<MenuCase> {};

TEST_P(MenuKeysTest, ChoosesTheFunction) {
  for (int key : GetParam().Keys) device.Key(key);
  EXPECT_EQ(PrintMenu(run), GetParam().Choice);
  // An empty queue proves that the menu read the whole script and did not return at an earlier
  // key.
  EXPECT_EQ(device.KeysLeft(), 0u);
}

// Letters work in either case and need no Enter; with the selector on the third option, 'd' still
// gives 4. The arrows wrap: Up from 1 lands on 6, and Down from there is back on 1. The names
// become part of the test names, so they must be unique and free of blanks.
INSTANTIATE_TEST_SUITE_P(
    Keys, MenuKeysTest,
    ::testing::Values(MenuCase{"F", {'f'}, 1}, MenuCase{"A", {'A'}, 2}, MenuCase{"S", {'s'}, 3},
                      MenuCase{"LetterWhereverTheSelectorIs", {kKeyDown, kKeyDown, 'd'}, 4},
                      MenuCase{"K", {'K'}, 5}, MenuCase{"C", {'c'}, 6},
                      MenuCase{"EnterOnTheFirst", {kKeyEnter}, 1},
                      MenuCase{"UpFromTheFirstIsTheSixth", {kKeyUp, kKeyEnter}, 6},
                      MenuCase{"DownFromTheSixthIsTheFirst", {kKeyUp, kKeyDown, kKeyEnter}, 1},
                      MenuCase{"DownTwice", {kKeyDown, kKeyDown, kKeyEnter}, 3},
                      MenuCase{"Esc", {kKeyEsc}, 0}),
    [](const auto& param_info) { return std::string(param_info.param.Name); });

TEST_F(MenuTest, OtherKeysSoundATone) {
  device.Key('x').Key(kKeyF1).Key(kKeyEsc);
  EXPECT_EQ(PrintMenu(run), 0);
  // One tone each for 'x' and F1, none for ESC. ASSERT stops the test here, since indexing a
  // shorter list below would be undefined.
  ASSERT_EQ(device.Tones().size(), 2u);
  EXPECT_EQ(device.Tones()[0].Hz, 500);
  EXPECT_EQ(device.Tones()[0].Ms, 40);
}

// Whole runs of QDXP on a data file in the current directory, printing to
// a file through QDEX_PRN.
class QdxpRunTest : public PrintTest {
 protected:
  std::string Out() const { return dir.File("printer.out"); }

  // The header block as it stands in QDEX.DAT, with LastPrintDate 1 and a
  // byte behind a string's length and one in the reserved tail that no
  // program writes: a run must keep them.
  HeaderBlock PrepareHeader(const std::string& device_name = "PRN") {
    SeedCards({MakeCard("Brown"), MakeCard("Smith")});
    Store seed(HostFileSystem());
    OpenStore(seed, kDataFileName, kIndexFileName);
    HeaderBlock block{};
    // Starting from the stored block keeps every byte that is not changed below as the store wrote
    // it.
    ReadHeader(seed, block);
    // The date is a 16-bit value with its low byte first, so 1, 0 is the packed date 1, which
    // differs from today's and shows whether a run stored a new one.
    block[header_offset::LastPrintDate] = 1;
    block[header_offset::LastPrintDate + 1] = 0;
    block[header_offset::DialCommand + 8] = 'Q';
    block[0x3F0] = 0x5A;
    const std::size_t device_at = header_offset::PrintDevice;
    // The device is a length byte followed by its characters: "PRN" is stored as 3, 'P', 'R', 'N'.
    block[device_at] = static_cast<std::uint8_t>(device_name.size());
    for (std::size_t i = 0; i < device_name.size(); ++i) {
      block[device_at + 1 + i] = static_cast<std::uint8_t>(device_name[i]);
    }
    WriteHeader(seed, block);
    CloseStore(seed);
    // The caller gets the exact bytes written, to compare with HeaderOnDisk() after the run.
    return block;
  }

  HeaderBlock HeaderOnDisk() const {
    // The file is read directly instead of through ReadHeader, so the comparison sees the raw
    // bytes. It must hold at least kHeaderSize of them, because copy_n takes that many unchecked.
    std::vector<std::uint8_t> bytes = ReadBytes(dir.File(kDataFileName));
    HeaderBlock block{};
    std::copy_n(bytes.begin(), kHeaderSize, block.begin());
    return block;
  }

  int Run() {
    // Lets go of any print file still held in run, so that the output checked afterwards went to a
    // device the run opened itself.
    run.PrintFile.reset();
    // If RunQdxp does not return, the -1 stays and the caller's check of the code fails too.
    int code = -1;
    EXPECT_TRUE(RunsToScriptEnd(con, [&] { code = RunQdxp(run); }));
    return code;
  }

  // As a member it is in force before the test body starts; dir belongs to the base class and so
  // is ready for this initializer. Tests needing another target set QDEX_PRN again in a local.
  ScopedEnv prn{"QDEX_PRN", dir.File("printer.out")};
};

TEST_F(QdxpRunTest, EscAtOnceStoresTheDateAndResetsThePrinter) {
  HeaderBlock before = PrepareHeader();
  device.Key(kKeyEsc);
  EXPECT_EQ(Run(), 0);
  HeaderBlock after = HeaderOnDisk();
  const std::uint16_t today = TodayPacked().Value;
  EXPECT_EQ(after[header_offset::LastPrintDate], today & 0xFF);
  EXPECT_EQ(after[header_offset::LastPrintDate + 1], today >> 8);
  // Apart from the two date bytes the header must come back unchanged, including the odd bytes
  // PrepareHeader planted.
  for (std::size_t i = 0; i < kHeaderSize; ++i) {
    if (i == header_offset::LastPrintDate || i == header_offset::LastPrintDate + 1) continue;
    EXPECT_EQ(after[i], before[i]) << "header byte " << i;
  }
  // ESC @ is the ESC/P command that initializes a printer. With nothing printed, one reset and a
  // carriage return are the whole output.
  EXPECT_EQ(FileText(Out()), "\x1B@\r");
}

// The pair of the directory given is the one printed and dated; none is
// made in the current directory, whatever PATH holds.
TEST_F(QdxpRunTest, PairOfTheGivenDirectoryIsPrintedAndDated) {
  const std::string cards = dir.MakeDir("cards");
  const std::string on_path = dir.MakeDir("on_path");
  ::qdex::test::SeedCards(cards, {MakeCard("Given")});
  ::qdex::test::SeedCards(on_path, {MakeCard("Path")});
  // PATH leads to a second, valid pair, so a run that searched it would print the wrong card and
  // be caught below.
  ScopedEnv path_env{"PATH", on_path};
  run.PairDirectory = cards;
  device.Type("a").Key('x').Key(kKeyEsc);
  EXPECT_EQ(Run(), 0);
  // The print upper-cases last names, hence GIVEN for the card "Given" and PATH for "Path".
  EXPECT_NE(FileText(Out()).find("GIVEN"), std::string::npos) << FileText(Out());
  EXPECT_EQ(FileText(Out()).find("PATH"), std::string::npos);
  EXPECT_FALSE(Exists(dir.File(kDataFileName)));
  const std::vector<std::uint8_t> data = ReadBytes(cards + "/" + kDataFileName);
  const std::uint16_t today = TodayPacked().Value;
  EXPECT_EQ(data[header_offset::LastPrintDate], today & 0xFF);
  EXPECT_EQ(data[header_offset::LastPrintDate + 1], today >> 8);
}

struct PrintTextCase {
  const char* Name;
  const char* Value;  // QDEX_PRINT_TEXT
  bool Plain;
};

class PrintTextTest : public QdxpRunTest, public ::testing::WithParamInterface<PrintTextCase> {};

// The abbreviated print of BROWN and SMITH to a file, then quit: the
// printer codes around it only when the code page is printed.
TEST_P(PrintTextTest, ChoosesTheBytesOfEveryPrint) {
  PrepareHeader();
  // The variable is read during the run, which sets run.PlainText from it; setting it after Run()
  // would have no effect.
  ScopedEnv text{"QDEX_PRINT_TEXT", GetParam().Value};
  device.Type("a").Key('x').Key(kKeyEsc);
  EXPECT_EQ(Run(), 0);
  const std::string in_file = FileText(Out());
  EXPECT_NE(in_file.find("BROWN"), std::string::npos);
  EXPECT_NE(in_file.find("SMITH"), std::string::npos);
  EXPECT_EQ(run.PlainText, GetParam().Plain);
  if (GetParam().Plain) {
    // These are ESC, SO and SI, control bytes that printers take as commands. The carriage return
    // that follows the closing reset is still printed in plain text, which is why the output ends
    // in "\r\n\r".
    EXPECT_EQ(in_file.find_first_of("\x1B\x0E\x0F"), std::string::npos) << Readable(in_file);
    EXPECT_TRUE(in_file.ends_with("\r\n\r")) << Readable(in_file);
  } else {
    EXPECT_TRUE(in_file.starts_with("\x1B@")) << Readable(in_file);
    EXPECT_TRUE(in_file.ends_with("\x1B@\r")) << Readable(in_file);
  }
}

INSTANTIATE_TEST_SUITE_P(Values, PrintTextTest,
                         ::testing::Values(PrintTextCase{"Unset", "", false},
                                           PrintTextCase{"Utf8", "utf-8", true},
                                           PrintTextCase{"UpperCase", "UTF-8", true},
                                           PrintTextCase{"WithoutDash", "utf8", true}),
                         [](const auto& case_info) { return std::string(case_info.param.Name); });

// A value it does not know ends the run before anything is opened: a
// printer that takes only text must not get the codes by a slip of the
// keyboard.
TEST_F(QdxpRunTest, UnknownPrintTextIsRefusedAtStart) {
  ScopedEnv text{"QDEX_PRINT_TEXT", "latin1"};
  // No key is queued, so the refusal has to come without the menu asking for one.
  EXPECT_EQ(Run(), 1);
  const std::string said = "ERROR:  QDEX_PRINT_TEXT must be utf-8 or unset, not \"latin1\"";
  // Padding to 80 columns checks that nothing else is left on the row.
  EXPECT_EQ(ScreenRow(con, 1), said + std::string(80 - said.size(), ' '));
  EXPECT_EQ(ScreenRow(con, 2).substr(0, 11), "Aborting...");
  // A run that gets further creates a missing data file, so its absence shows that the refusal
  // came first.
  EXPECT_FALSE(Exists(dir.File(kDataFileName)));
  EXPECT_FALSE(Exists(Out()));
}

TEST_F(QdxpRunTest, OptionChangesOfTheRunAreNotStored) {
  HeaderBlock before = PrepareHeader();
  // Change Print Options: device PRN, format CARD, then ESC; then quit.
  device.Type("c").Key(kKeyEnter).Type(" ").Key(kKeyEnter).Key(kKeyEsc).Key(kKeyEsc);
  EXPECT_EQ(Run(), 0);
  // Shows that the keys did change the option in memory; otherwise the comparison of the stored
  // header would prove nothing.
  EXPECT_EQ(run.Settings.PrintOptions.PrintFormat, 2);
  HeaderBlock after = HeaderOnDisk();
  // Comparing from PrintDevice on leaves out the print date, which the run rewrites.
  EXPECT_TRUE(std::equal(after.begin() + header_offset::PrintDevice, after.end(),
                         before.begin() + header_offset::PrintDevice));
}

TEST_F(QdxpRunTest, PrintsGoToTheFileAfterWhatItHeld) {
  PrepareHeader();
  WriteBytes(Out(), {'o', 'l', 'd'});
  device.Type("a").Key('x').Key(kKeyEsc);
  EXPECT_EQ(Run(), 0);
  const std::string text = FileText(Out());
  // Three old bytes, then the two of the opening reset: the file is appended to, not truncated.
  EXPECT_EQ(text.substr(0, 5), "old\x1B@");
  EXPECT_NE(text.find("BROWN"), std::string::npos);
  EXPECT_NE(text.find("SMITH"), std::string::npos);
  EXPECT_EQ(text.substr(text.size() - 3), "\x1B@\r");
}

TEST_F(QdxpRunTest, UnableToOpenThePrintDevice) {
  HeaderBlock before = PrepareHeader("LPT1");
  // The directory is never made, so opening the file in it fails.
  ScopedEnv lpt1("QDEX_LPT1", dir.File("no-such-directory/printer"));
  EXPECT_EQ(Run(), 1);
  EXPECT_EQ(ScreenRow(con, 1).substr(0, 40), "ERROR:  Unable to open print device LPT1");
  EXPECT_EQ(ScreenRow(con, 2).substr(0, 12), "Aborting... ");
  // The whole header is compared, date included: a run that cannot open its printer does not count
  // as a print.
  EXPECT_EQ(HeaderOnDisk(), before);
  ASSERT_FALSE(device.Tones().empty());  // the bell
}

TEST_F(QdxpRunTest, MissingDataFileIsCreatedAndTheMenuShown) {
  device.Key(kKeyEsc);
  EXPECT_EQ(Run(), 0);
  // A new data file is the header alone, without any card.
  EXPECT_EQ(ReadBytes(dir.File(kDataFileName)).size(), kHeaderSize);
  EXPECT_TRUE(Exists(dir.File(kIndexFileName)));
}

TEST_F(QdxpRunTest, SlashBSwitchesToBiosOutput) {
  PrepareHeader();
  // The switch is recognised behind another character, not just at the start of an argument.
  run.Arguments = {"x/b"};
  device.Key(kKeyEsc);
  Run();
  EXPECT_TRUE(con.Screen.BiosOutput);
}

// Change Print Options keys: device Space times `spaces` and Enter, then ESC
// at the format step.
void ChooseDevice(HeadlessConsole& device, int spaces) {
  device.Type("c");
  // Each space moves on to the next device, so one space goes from PRN to LPT1. The Enter makes
  // the choice hold even though ESC then leaves at the format step.
  for (int i = 0; i < spaces; ++i) device.Type(" ");
  device.Key(kKeyEnter).Key(kKeyEsc);
}

TEST_F(QdxpRunTest, AnotherDeviceTakesTheFollowingJobs) {
  PrepareHeader();
  ScopedEnv lpt1("QDEX_LPT1", dir.File("lpt1.out"));
  ChooseDevice(device, 1);
  device.Type("a").Key('x').Key(kKeyEsc);
  EXPECT_EQ(Run(), 0);
  // PRN gets not even a reset: the closing one goes to the device in use at the end.
  EXPECT_EQ(FileText(Out()), "");
  const std::string text = FileText(dir.File("lpt1.out"));
  EXPECT_NE(text.find("BROWN"), std::string::npos);
  EXPECT_EQ(text.substr(text.size() - 3), "\x1B@\r");
}

TEST_F(QdxpRunTest, ADeviceThatCannotBeOpenedKeepsThePreviousOne) {
  PrepareHeader();
  ScopedEnv lpt1("QDEX_LPT1", dir.File("no-such-directory/printer"));
  ChooseDevice(device, 1);
  // The message waits for a key the script does not have, so the run is stopped there and looked
  // at, not finished through Run().
  RunUntilKeyWait([&] { RunQdxp(run); });
  EXPECT_EQ(ScreenRow(con, 25).substr(0, 71),
            "Unable to open print device LPT1 -- still printing to PRN. Press a key ");
  // A failed change has to put the old name back into the settings as well, or they would disagree
  // with the device in use.
  EXPECT_EQ(run.Settings.PrintDevice.View(), "PRN");
}

TEST_F(QdxpRunTest, PrintsThroughACommand) {
  PrepareHeader();
  // A leading "|" makes the rest a shell command that reads the print on its standard input. Its
  // relative file name lands in the test's directory.
  ScopedEnv command("QDEX_PRN", "|/bin/cat > piped.out");
  device.Type("a").Key('x').Key(kKeyEsc);
  EXPECT_EQ(Run(), 0) << ScreenDump(con);
  const std::string text = FileText(dir.File("piped.out"));
  EXPECT_NE(text.find("BROWN"), std::string::npos);
  EXPECT_EQ(text.substr(text.size() - 3), "\x1B@\r");
}

struct FailingCommand {
  const char* Name;
  const char* Command;
  const char* Report;
};

void PrintTo(const FailingCommand& c, std::ostream* os) { *os << c.Name; }

class FailingCommandTest : public QdxpRunTest,
                           public ::testing::WithParamInterface<FailingCommand> {};

TEST_P(FailingCommandTest, IsReportedWhenThePrintEnds) {
  PrepareHeader();
  ScopedEnv command("QDEX_PRN", GetParam().Command);
  device.Key(kKeyEsc);
  RunUntilKeyWait([&] { RunQdxp(run); });
  // Just the length of the expected report is compared, as more text may follow on the row.
  EXPECT_EQ(ScreenRow(con, 25).substr(0, std::string(GetParam().Report).size()), GetParam().Report);
}

// The first command reads all its input before it exits with 3, so the status alone is the
// failure. A shell gives 127 for a command it cannot find, and that has its own wording.
INSTANTIATE_TEST_SUITE_P(
    Commands, FailingCommandTest,
    ::testing::Values(FailingCommand{"NonZeroExit", "|/bin/cat >/dev/null; exit 3",
                                     "ERROR: print command of PRN failed (status 3)"},
                      FailingCommand{"NotFound", "|no-such-qdex-print-command",
                                     "ERROR: print command of PRN could not be run (status 127)"}),
    [](const auto& param_info) { return std::string(param_info.param.Name); });

}  // namespace
}  // namespace qdex::test
