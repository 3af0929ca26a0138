// The help viewer: where QDEX.HLP is found, how it is cut into pages and
// lines, the paging keys, and the help text delivered with the programs.

#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "browser/browser.h"
#include "console/console_output.h"
#include "platform/pc_error.h"
#include "tests/browser/browser_fixture.h"
#include "tests/support/faulty_file_system.h"

namespace qdex::test {
namespace {

// Writes small QDEX.HLP files, runs the help viewer on scripted keys and reads the simulated
// screen back. A test writes its file first and then calls ShowWith, which queues the keys and
// leaves the viewer open, waiting for one more, so that the page reached can be compared row by
// row. Tests in which the viewer has to return or fail call ShowHelp directly. The last group
// takes the help text built for delivery instead, checking its form and that the viewer finds it
// from the program's directory.
constexpr const char* kHelpName = "QDEX.HLP";

void WriteText(const std::string& path, const std::string& text) {
  WriteBytes(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

// "line 1" to "line n", each ending with CR LF.
std::string NumberedLines(int n) {
  std::string text;
  for (int i = 1; i <= n; ++i) text += "line " + std::to_string(i) + "\r\n";
  return text;
}

class HelpTest : public BrowserTest {
 protected:
  void SetUp() override { OpenQdex(); }

  // Opens help with the keys scripted and stops at the next key wait.
  void ShowWith(const std::vector<int>& keys) {
    // The keys are queued before the viewer starts. When they run out it is still open, so the
    // screen holds the page and not what ESC leaves behind.
    for (int key : keys) device.Key(key);
    RunUntilKeyWait([&] { ShowHelp(browser); });
  }
  std::string Line(int row) const { return ScreenRow(con, row); }
  void ExpectPageStartsWith(const std::string& first_line) {
    EXPECT_EQ(Line(1), PaddedTo(first_line, 80)) << ScreenDump(con);
  }
};

struct PagingCase {
  const char* Name;
  int Lines;
  std::vector<int> Keys;
  int FirstLineShown;  // 0: an empty page
};

void PrintTo(const PagingCase& c, std::ostream* os) { *os << c.Name; }

class HelpPagingTest : public HelpTest, public ::testing::WithParamInterface<PagingCase> {};

TEST_P(HelpPagingTest, ShowsThePageReached) {
  const PagingCase& c = GetParam();
  WriteText(kHelpName, NumberedLines(c.Lines));
  ShowWith(c.Keys);
  for (int row = 1; row <= 23; ++row) {
    int number = c.FirstLineShown + row - 1;
    std::string expected = number <= c.Lines ? "line " + std::to_string(number) : "";
    EXPECT_EQ(Line(row), PaddedTo(expected, 80)) << "row " << row;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Pages, HelpPagingTest,
    ::testing::Values(PagingCase{"FirstPage", 50, {}, 1},
                      PagingCase{"TwentyThreeLinesAreOnePage", 23, {kKeyPgDn}, 1},
                      PagingCase{"PgUpOnTheOnlyPage", 23, {kKeyPgUp}, 1},
                      PagingCase{"TwentyFourthLineOnASecondPage", 24, {kKeyPgDn}, 24},
                      PagingCase{"PgDnOnTheLastPageStays", 24, {kKeyPgDn, kKeyPgDn}, 24},
                      PagingCase{"PgUpGoesBack", 24, {kKeyPgDn, kKeyPgUp}, 1},
                      PagingCase{"PgUpOnTheFirstPageStays", 50, {kKeyPgUp, kKeyPgUp}, 1},
                      PagingCase{"ThirdPage", 50, {kKeyPgDn, kKeyPgDn}, 47},
                      PagingCase{"OtherKeysRedrawTheSamePage", 50, {kKeyPgDn, 'x', kKeyF1}, 24}),
    [](const ::testing::TestParamInfo<PagingCase>& param_info) {
      return std::string(param_info.param.Name);
    });

TEST_F(HelpTest, FooterAndTextColours) {
  WriteText(kHelpName, NumberedLines(3));
  ShowWith({});
  // 21 blanks put the text at column 22. Only 79 columns are compared, as the footer's colour ends
  // there too and column 80 keeps the frame colour.
  EXPECT_EQ(Line(25).substr(0, 79),
            "                     PGUP/PGDN to scroll, ESC to leave Help                    ");
  EXPECT_EQ(ScreenAttr(con, 1, 25), AttrInput);
  // "PGUP/PGDN to scroll," fills columns 22 to 41, so 41 and 42 are the two sides of the point
  // where the ESC half begins.
  EXPECT_EQ(ScreenAttr(con, 41, 25), AttrInput);
  EXPECT_EQ(ScreenAttr(con, 42, 25), AttrInput);
  EXPECT_EQ(ScreenAttr(con, 79, 25), AttrInput);
  EXPECT_EQ(ScreenAttr(con, 80, 25), AttrFrame);
  EXPECT_EQ(ScreenAttr(con, 1, 1), AttrFrame);
  EXPECT_EQ(ScreenAttr(con, 40, 12), AttrFrame);
  // Text ends at row 23; row 24 stays free between the page and the footer.
  EXPECT_EQ(Line(24), Blanks(80));
}

TEST_F(HelpTest, LongLineIsCutAndTheNextLineFollows) {
  std::string long_line;
  // The digits repeat every ten columns, so a row that starts at the wrong character does not
  // match.
  for (int i = 0; i < 100; ++i) long_line += static_cast<char>('0' + i % 10);
  WriteText(kHelpName, long_line + "\r\nafter\r\n");
  ShowWith({});
  // Characters 81 to 100 are dropped, not wrapped: row 2 already belongs to the next line of the
  // file.
  EXPECT_EQ(Line(1), long_line.substr(0, 80));
  EXPECT_EQ(Line(2), PaddedTo("after", 80));
  EXPECT_EQ(Line(3), Blanks(80));
}

TEST_F(HelpTest, LinesEndWithCrLfOrLf) {
  // Mixes both line ends, has an empty line that must keep its row, and ends without a line end,
  // which must not lose "five".
  WriteText(kHelpName, "one\r\ntwo\nthree\r\n\r\nfive");
  ShowWith({});
  EXPECT_EQ(Line(1), PaddedTo("one", 80));
  EXPECT_EQ(Line(2), PaddedTo("two", 80));
  EXPECT_EQ(Line(3), PaddedTo("three", 80));
  EXPECT_EQ(Line(4), Blanks(80));
  EXPECT_EQ(Line(5), PaddedTo("five", 80));
  EXPECT_EQ(Line(6), Blanks(80));
}

TEST_F(HelpTest, EmptyFileShowsOneEmptyPage) {
  WriteText(kHelpName, "");
  ShowWith({kKeyPgDn});
  // Row 24 is included, so neither the text rows nor the gap above the footer may show anything,
  // even after PgDn.
  for (int row = 1; row <= 24; ++row) EXPECT_EQ(Line(row), Blanks(80)) << "row " << row;
  EXPECT_EQ(Line(25).substr(21, 20), "PGUP/PGDN to scroll,");
}

TEST_F(HelpTest, EscClearsTheScreenAndEveryF1ReadsTheFileAgain) {
  WriteText(kHelpName, "first text\r\n");
  // ESC is queued by hand because ShowWith expects the viewer to be still waiting, while here
  // ShowHelp must return.
  device.Key(kKeyEsc);
  ShowHelp(browser);
  EXPECT_EQ(ScreenDump(con), std::string(25, '\n'));
  EXPECT_EQ(con.TextAttr, AttrText);

  WriteText(kHelpName, "second text\r\n");
  // The file was rewritten after the first showing; text kept from that showing would still begin
  // with "first text".
  ShowWith({});
  ExpectPageStartsWith("second text");
}

TEST_F(HelpTest, FoundAlongPathWhenNotInTheDataDirectory) {
  const std::string helpdir = dir.MakeDir("help");
  WriteText(helpdir + "/" + kHelpName, "from path\r\n");
  // The first PATH entry is a directory that this test never makes, so the search has to go on to
  // the second one.
  ScopedEnv path_env("PATH", dir.File("nothing") + ":" + helpdir);
  ShowWith({});
  ExpectPageStartsWith("from path");
}

TEST_F(HelpTest, DataDirectoryWinsOverPathAndPathOverTheProgramsShare) {
  const std::string helpdir = dir.MakeDir("help");
  const std::string share = dir.MakeDir("prefix/share/quendirex");
  // The share directory is reached from the program's directory: prefix/bin leads to
  // prefix/share/quendirex.
  browser.ProgramDirectory = dir.MakeDir("prefix/bin");
  WriteText(share + "/" + kHelpName, "from share\r\n");
  ShowWith({});
  ExpectPageStartsWith("from share");

  // Files are added from the weakest place to the strongest and the earlier ones stay, so each new
  // text can only appear by winning over them.
  WriteText(helpdir + "/" + kHelpName, "from path\r\n");
  ScopedEnv path_env("PATH", helpdir);
  ShowWith({});
  ExpectPageStartsWith("from path");

  WriteText(kHelpName, "from data\r\n");
  ShowWith({});
  ExpectPageStartsWith("from data");
}

TEST_F(HelpTest, MissingFileTakesOneRawCharacter) {
  // An extended key arrives as two characters, a zero and then a scan code, which shows how many
  // characters the prompt takes.
  device.Key(kKeyF5);
  ShowHelp(browser);
  EXPECT_EQ(Shown(14, 24, 41), "Unable to find QDEX.HLP ... Press RETURN ");
  EXPECT_TRUE(con.Screen.CursorVisible);
  // Only the first half of the extended key was taken; the command loop
  // drops the rest.
  EXPECT_TRUE(KeyWaiting(con));
  // 0x3F is the scan code of F5, the second half that the prompt left in the keyboard.
  EXPECT_EQ(ReadKeyboardChar(con), 0x3F);
}

// A file that cannot be closed after its text was read is a failed file
// operation like any other.
TEST_F(HelpTest, FailedCloseOfTheTextIsFatal) {
  WriteText(kHelpName, "text\r\n");
  FaultyFileSystem files;
  // The viewer reads through the store's file system, so a second store and browser are built on
  // the faulty one. They share the fixture's console.
  Store faulty_store(files);
  Browser faulty_browser(faulty_store, con);
  files.Arm({1, EIO, false, OpBit(FsOp::Close)});
  try {
    ShowHelp(faulty_browser);
  } catch (const ScriptExhausted&) {
    // No key is scripted, so a viewer that ignored the error would reach its key wait and run out
    // of script.
    ADD_FAILURE() << "the failed close went unreported: the text was shown";
  } catch (const RuntimeError& error) {
    EXPECT_EQ(error.Place, "ShowHelp");
    EXPECT_EQ(error.HostErrno, EIO);
  }
  // Shows that a close really was made to fail.
  EXPECT_EQ(files.Injected(), 1u);
}

// With no key scripted the prompt is still waiting, so the message is read while it stands.
TEST_F(HelpTest, MissingFileWaitsWithTheMessage) {
  ShowWith({});
  EXPECT_EQ(Shown(14, 24, 41), "Unable to find QDEX.HLP ... Press RETURN ");
}

// The help text built for delivery: a DOS text file of whole pages, in
// share/quendirex beside bin/, where this test program is built too.
class DeliveredHelpTest : public HelpTest {
 protected:
  static std::string BinDir() {
    // Linux gives the running program's own path here, so the result does not depend on the
    // directory the test is started from.
    return std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
  }
  static std::string HelpPath() { return BinDir() + "/../share/quendirex/QDEX.HLP"; }
};

TEST_F(DeliveredHelpTest, IsWholePagesOfCrLfLinesWithinEightyColumns) {
  const std::vector<std::uint8_t> bytes = ReadBytes(HelpPath());
  ASSERT_FALSE(bytes.empty());
  std::vector<std::string> lines;
  std::string line;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\n') {
      // A line feed without a carriage return before it stops the test, since the pop_back below
      // relies on that character being there.
      ASSERT_TRUE(i > 0 && bytes[i - 1] == '\r') << "line " << lines.size() + 1;
      // Takes off the carriage return, which the other branch had stored like a normal character.
      line.pop_back();
      lines.push_back(line);
      line.clear();
    } else {
      line.push_back(static_cast<char>(bytes[i]));
    }
  }
  EXPECT_TRUE(line.empty()) << "the last line has its line end";
  // The viewer cuts the text every 23 lines, so a page padded too short or too long would shift
  // the pages after it.
  EXPECT_EQ(lines.size() % 23, 0u);
  EXPECT_GE(lines.size(), 23u * 5);
  std::string all;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_LE(lines[i].size(), 80u) << "line " << i + 1;
    // Only the carriage return of the line end was removed; one found here stands in the middle of
    // a line.
    EXPECT_EQ(lines[i].find('\r'), std::string::npos) << "line " << i + 1;
    all += lines[i] + "\n";
  }
  for (const char* topic :
       {"F1",       "F2",       "F3",         "F4",        "F5",         "F6",        "F7",
        "F8",       "F9",       "F10",        "Shift-F10", "TAB",        "END",       "HOME",
        "PgUp",     "PgDn",     "CTRL-ENTER", "CTRL-J",    "INS",        "DEL",       "BACKSPACE",
        "ESC",      "@",        "qdxp",       "qdmerge",   "qdexinst",   "QDEX.DAT",  "QDEX.IDX",
        "QDEX.DBU", "QDEX.IBU", "PATH",       "VMODE",     "QDEX_SOUND", "QDEX_COM1", "QDEX_PRN",
        "COMSPEC",  "SHELL",    "/2",         "/B"}) {
    EXPECT_NE(all.find(topic), std::string::npos) << topic;
  }
}

TEST_F(DeliveredHelpTest, IsFoundBesideTheBuiltProgram) {
  // No help file is written here, so the delivered text has to be reached through the program's
  // directory.
  browser.ProgramDirectory = BinDir();
  ShowWith({});
  EXPECT_NE(Line(1).find("QUENDIREX"), std::string::npos) << ScreenDump(con);
}

}  // namespace
}  // namespace qdex::test
