// Start-up: the progress lines, the choice of the data directory, the
// version check, the switches and the failed serial port check.

#include <algorithm>
#include <filesystem>
#include <functional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "browser/browser.h"
#include "platform/pc_error.h"
#include "store/header.h"
#include "tests/browser/browser_fixture.h"

namespace qdex::test {
namespace {

// Tests start-up against a scripted device, a console held in memory and real files in the
// fixture's directory. A test first lays out files, environment, arguments and key script, since
// start-up reads them as it goes. It then calls StartQdex to look at the state right after
// start-up, or RunToEnd to go on through the command loop to the end of the run. Results are read
// back from screen rows, browser fields and bytes on disk. Data file names are relative, so tests
// change the current directory both to seed a pair elsewhere and to inspect it afterwards.
class StartupTest : public BrowserTest {
 protected:
  // Rewrites header fields of the data file in the current directory.
  static void PatchHeader(const std::function<void(DataFileHeader&)>& change) {
    // The file must exist and hold at least kHeaderSize bytes, because the fixed-size span below
    // is made from the bare pointer without a length check. Tests therefore call SeedCards first.
    std::vector<std::uint8_t> bytes = ReadBytes(kDataFileName);
    DataFileHeader header =
        DecodeHeader(std::span<const std::uint8_t, kHeaderSize>(bytes.data(), kHeaderSize));
    change(header);
    HeaderBlock block = EncodeHeader(header);
    // Overwrites just the front of the buffer, so the bytes of the cards behind the header go back
    // to disk unchanged.
    std::copy(block.begin(), block.end(), bytes.begin());
    WriteBytes(kDataFileName, bytes);
  }
  // Decodes the file afresh, which lets a test tell what was saved from what browser.Settings
  // holds in memory. The default path is looked up in the directory current at the time of the
  // call.
  static DataFileHeader HeaderOnDisk(const std::string& path = kDataFileName) {
    std::vector<std::uint8_t> bytes = ReadBytes(path);
    return DecodeHeader(std::span<const std::uint8_t, kHeaderSize>(bytes.data(), kHeaderSize));
  }
  // Row text without its trailing blanks.
  std::string Line(int row) const {
    std::string text = ScreenRow(con, row);
    // For a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the result is an
    // empty string. For "Done." followed by blanks it gives 4, and five characters are kept.
    return text.substr(0, text.find_last_not_of(' ') + 1);
  }
};

TEST_F(StartupTest, WritesBannerAndProgressLines) {
  // No cards are seeded, so this start also has to create the data and index files checked at the
  // end.
  ASSERT_TRUE(StartQdex(browser));
  EXPECT_EQ(Line(1), "QUENDIREX  version 2.11");
  EXPECT_EQ(Line(2), "");
  EXPECT_EQ(Line(3), "Loading data and index files...Done.");
  EXPECT_EQ(Line(4), "");
  EXPECT_EQ(Line(5), "Dialing DISABLED -- COM port check bypassed.");
  EXPECT_EQ(Line(6), "");
  EXPECT_GE(device.NowMs(), 100) << "the pause after the modem line";
  EXPECT_EQ(con.TextAttr, AttrText);
  EXPECT_TRUE(device.Tones().empty());
  EXPECT_EQ(browser.StartDirectory, std::filesystem::current_path().string());
  EXPECT_TRUE(Exists(dir.File(kDataFileName))) << "a new pair is made where QDEX starts";
  EXPECT_TRUE(Exists(dir.File(kIndexFileName)));
}

// The traces of a pack cut short before its new pair was whole: the open
// removes them, and start-up says so and waits until a key is waiting.
TEST_F(StartupTest, InterruptedPackIsReportedAndWaitsForAKey) {
  SeedCards({{"Clark", "Cy"}, {"Adams", "Al"}});
  const std::vector<std::uint8_t> data = ReadBytes(kDataFileName);
  WriteBytes(std::string(kDataFileName) + ".pack", {1, 2, 3});
  // The traces are a three-byte data file that is clearly not whole and a full copy under the
  // backup's pack name. The real data file stays in place, so undoing the pack means deleting both
  // traces and leaving that file byte for byte as it was.
  WriteBytes(std::string(kDataBackupName) + ".pack", data);
  device.Key('x');
  ASSERT_TRUE(StartQdex(browser));
  EXPECT_EQ(Line(3), "Loading data and index files...Done.");
  EXPECT_EQ(Line(4), "An interrupted pack was undone; the cards are as they were before it.");
  EXPECT_EQ(Line(5), "Press any key...");
  EXPECT_EQ(device.KeysLeft(), 1u) << "the key is left waiting";
  EXPECT_FALSE(Exists(std::string(kDataFileName) + ".pack"));
  EXPECT_FALSE(Exists(std::string(kDataBackupName) + ".pack"));
  EXPECT_EQ(ReadBytes(kDataFileName), data);
  EXPECT_EQ(browser.CurrentCard.LastName.Str(), "Adams");
}

TEST_F(StartupTest, LoadsTheFirstCardInNameOrder) {
  // Seeded against name order, so that showing Adams first proves the index was followed and not
  // the order in the file.
  SeedCards({{"Clark", "Cy"}, {"Adams", "Al"}});
  // Both fields get values opposite to the ones expected below; otherwise the checks could pass on
  // values start-up never set.
  browser.RedrawScreen = false;
  browser.PendingKey = kKeyF1;
  ASSERT_TRUE(StartQdex(browser));
  EXPECT_EQ(browser.CurrentCard.LastName.Str(), "Adams");
  EXPECT_TRUE(browser.RedrawScreen);
  EXPECT_EQ(browser.PendingKey, 0);
  EXPECT_FALSE(browser.DataChanged);
}

TEST_F(StartupTest, BuiltInDataDirectoryIsUsedAndLeftAtTheEnd) {
  const std::string cards = dir.MakeDir("cards");
  std::filesystem::current_path(cards);
  SeedCards({{"Adams", "Al"}});
  // Back to the starting directory before the run, so that cards can be reached through
  // DataDirectory alone and the return at the end has a known target.
  std::filesystem::current_path(dir.Path());
  browser.DataDirectory = cards;
  device.Key(kKeyF3).Type("Lee").Key(kKeyF10).Key(kKeyShiftF10);
  EXPECT_EQ(RunToEnd(), 0);
  EXPECT_EQ(std::filesystem::current_path(), std::filesystem::path(dir.Path()));
  EXPECT_FALSE(Exists(dir.File(kDataFileName)));
  // NamesOnDisk looks in the current directory, which the run has just restored to the starting
  // one. The entry "Lee," is a card with a last name and an empty first name.
  std::filesystem::current_path(cards);
  EXPECT_EQ(NamesOnDisk(), (std::vector<std::string>{"Adams,Al", "Lee,"}));
}

// A directory given (QDEX_DIR, or the one built in) is where the pair is
// made when it holds none: a pair on PATH is not taken instead.
TEST_F(StartupTest, GivenDataDirectoryWithoutAPairGetsANewOneWhateverPathHolds) {
  const std::string elsewhere = dir.MakeDir("elsewhere");
  SeedCards({{"Other", ""}}, elsewhere);
  // Kept to compare after the run: had the pair on PATH been opened, the added card Lee would have
  // changed these bytes.
  const std::vector<std::uint8_t> other = ReadBytes(elsewhere + "/" + kDataFileName);
  ScopedEnv path_env("PATH", elsewhere);
  const std::string cards = dir.MakeDir("cards");
  browser.DataDirectory = cards;
  device.Key(kKeyF3).Type("Lee").Key(kKeyF10).Key(kKeyShiftF10);
  EXPECT_EQ(RunToEnd(), 0);
  EXPECT_EQ(ReadBytes(elsewhere + "/" + kDataFileName), other);
  EXPECT_FALSE(Exists(dir.File(kDataFileName)));
  std::filesystem::current_path(cards);
  EXPECT_EQ(NamesOnDisk(), (std::vector<std::string>{"Lee,"}));
}

TEST_F(StartupTest, MissingDataDirectoryIsARuntimeError) {
  browser.DataDirectory = dir.File("nowhere");
  try {
    StartQdex(browser);
    // Reached when StartQdex returns at all, whether true or false; without it a start that raises
    // nothing would pass the test.
    FAIL() << "no error";
  } catch (const RuntimeError& error) {
    EXPECT_EQ(error.Code, kErrPathNotFound);
  }
}

TEST_F(StartupTest, DataFileFoundOnPathMakesItsDirectoryCurrentForTheRun) {
  const std::string elsewhere = dir.MakeDir("elsewhere");
  std::filesystem::current_path(elsewhere);
  SeedCards({{"Adams", "Al"}});
  std::filesystem::current_path(dir.Path());
  // The first entry names a directory this test never creates, so the search has to get past a
  // useless entry before it reaches the pair in the second one.
  ScopedEnv path_env("PATH", dir.File("empty") + ":" + elsewhere);

  device.Key(kKeyF4).Key(kKeyEnter);  // one card: refused
  device.Key(kKeyF3).Type("Lee").Key(kKeyF10).Key(kKeyShiftF10);
  EXPECT_EQ(RunToEnd(), 0);
  EXPECT_EQ(std::filesystem::current_path(), std::filesystem::path(dir.Path()));
  EXPECT_FALSE(Exists(dir.File(kDataFileName)));
  EXPECT_FALSE(Exists(dir.File(kIndexFileName)));
  std::filesystem::current_path(elsewhere);
  EXPECT_EQ(NamesOnDisk(), (std::vector<std::string>{"Adams,Al", "Lee,"}));
}

TEST_F(StartupTest, DataFileInTheCurrentDirectoryWinsOverPath) {
  const std::string elsewhere = dir.MakeDir("elsewhere");
  std::filesystem::current_path(elsewhere);
  SeedCards({{"Other", ""}});
  std::filesystem::current_path(dir.Path());
  // Both places hold a pair with a different name in it, so the card loaded tells which pair was
  // opened.
  SeedCards({{"Mine", ""}});
  ScopedEnv path_env("PATH", elsewhere);
  ASSERT_TRUE(StartQdex(browser));
  EXPECT_EQ(std::filesystem::current_path(), std::filesystem::path(dir.Path()));
  EXPECT_EQ(browser.CurrentCard.LastName.Str(), "Mine");
}

TEST_F(StartupTest, VersionMismatchStopsBeforeTheLoopAndTouchesNothing) {
  SeedCards({{"Adams", "Al"}});
  PatchHeader([](DataFileHeader& h) { h.Version = 0x0101; });
  // Read after the patch, so the comparison below includes the wrong version number: a refused
  // file must not be given a new header either.
  const std::vector<std::uint8_t> data = ReadBytes(kDataFileName);
  const std::vector<std::uint8_t> index = ReadBytes(kIndexFileName);
  EXPECT_EQ(RunToEnd(), 0);  // no key is read: the script is empty
  EXPECT_EQ(Line(3),
            "Loading data and index files... ERROR: QDEX.DAT version mismatch.  Aborting...");
  EXPECT_EQ(device.Tones().size(), 1u) << "the bell";
  EXPECT_EQ(ReadBytes(kDataFileName), data);
  EXPECT_EQ(ReadBytes(kIndexFileName), index);
}

TEST_F(StartupTest, VersionWithTheVersionBitIsAccepted) {
  SeedCards({{"Adams", "Al"}});
  // 0x0200 has just bit 9 set, while the refused 0x0101 of the test before has bits 0 and 8. The
  // value need not equal the program's own version to be accepted.
  PatchHeader([](DataFileHeader& h) { h.Version = 0x0200; });
  EXPECT_TRUE(StartQdex(browser));
}

struct SwitchCase {
  const char* Name;
  std::vector<std::string> Arguments;
  const char* Vmode;
  bool BiosOutput;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// SwitchCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const SwitchCase& c, std::ostream* os) { *os << c.Name; }

// WithParamInterface adds just the parameter. TestWithParam would bring in a second
// ::testing::Test base beside the one StartupTest already has.
class SwitchTest : public StartupTest, public ::testing::WithParamInterface<SwitchCase> {};

TEST_P(SwitchTest, BiosOutputFromSwitchOrEnvironment) {
  ScopedEnv vmode_env("VMODE", GetParam().Vmode);
  browser.Arguments = GetParam().Arguments;
  // A name among the parameters finds no card in the empty file; its
  // message waits for this key, which start-up leaves unread.
  device.Key(kKeyEnter);
  ASSERT_TRUE(StartQdex(browser));
  EXPECT_EQ(con.Screen.BiosOutput, GetParam().BiosOutput);
  EXPECT_EQ(browser.Settings.ComPort, kDialingDisabled);
}

// The switch is a slash directly followed by b in either case, found anywhere in a parameter:
// "x/by" counts, while "b" and "B/" do not. VMODE may hold it within a list, as in "mono,bios".
INSTANTIATE_TEST_SUITE_P(
    Arguments, SwitchTest,
    ::testing::Values(SwitchCase{"Nothing", {}, "", false}, SwitchCase{"SlashB", {"/B"}, "", true},
                      SwitchCase{"SlashSmallB", {"/b"}, "", true},
                      SwitchCase{"InsideAParameter", {"x/by"}, "", true},
                      SwitchCase{"NamesAndOtherSwitches", {"smith", "/c"}, "", false},
                      SwitchCase{"LetterWithoutSlash", {"b", "B/"}, "", false},
                      SwitchCase{"AfterAName", {"jones", "/b"}, "", true},
                      SwitchCase{"VmodeBios", {}, "mono,bios", true},
                      SwitchCase{"VmodeMono", {}, "MONO", false}),
    [](const ::testing::TestParamInfo<SwitchCase>& param_info) {
      // The name becomes the last part of the test's name, so it has to be unique in the table and
      // made of letters and digits.
      return std::string(param_info.param.Name);
    });

struct PortCase {
  const char* Name;
  std::vector<std::string> Arguments;
  // Stored counting from zero, while the message counts from one: 0 is reported as port 1 and 3 as
  // port 4. kDialingDisabled means that no port is set.
  std::int16_t FilePort;
  const char* Checked;
};

void PrintTo(const PortCase& c, std::ostream* os) { *os << c.Name; }

class PortCheckTest : public StartupTest, public ::testing::WithParamInterface<PortCase> {};

TEST_P(PortCheckTest, FailedCheckDisablesDialingForTheRunOnly) {
  const PortCase& c = GetParam();
  SeedCards({{"Adams", "Al"}});
  // Written to the file before the start, so the port takes the same way in as a saved setting.
  PatchHeader([&](DataFileHeader& h) { h.ComPort = c.FilePort; });
  browser.Arguments = c.Arguments;
  device.Key('x');
  ASSERT_TRUE(StartQdex(browser));

  EXPECT_EQ(device.KeysLeft(), 1u) << "the key is left waiting";
  EXPECT_EQ(browser.Settings.ComPort, kDialingDisabled);
  // The failure changes the setting in memory alone. Were it saved too, one failed check would
  // switch dialing off for later runs.
  EXPECT_EQ(HeaderOnDisk().ComPort, c.FilePort);
  EXPECT_EQ(device.Tones().size(), 1u) << "the bell";
  // FAILURE! went to column 16 of row 24; the two lines after it scrolled
  // the screen by one row.
  EXPECT_EQ(Line(4), std::string("Checking COM port ") + c.Checked + " ...");
  // Written on row 24 and moved up to 23 by the scroll, as the port line moved from row 5 to 4.
  // Fifteen blanks put the first letter in column 16.
  EXPECT_EQ(Line(23), std::string(15, ' ') + "FAILURE!");
  // The arguments are column, then row. FAILURE! has eight letters, so 16 and 23 are its first and
  // last columns.
  EXPECT_EQ(ScreenAttr(con, 16, 23), AttrAlert);
  EXPECT_EQ(ScreenAttr(con, 23, 23), AttrAlert);
  EXPECT_EQ(Line(24), "CALL function will be unavailable.");
  EXPECT_EQ(ScreenAttr(con, 1, 24), AttrText);
  EXPECT_EQ(Line(25), "Press any key...");
}

// The two switch cases show that "/2" wins over the header, whether that holds no port or port 0.
// The other two have no switch and check the port from the header.
INSTANTIATE_TEST_SUITE_P(
    Ports, PortCheckTest,
    ::testing::Values(PortCase{"SlashTwoOverDisabled", {"/2"}, kDialingDisabled, "2"},
                      PortCase{"SlashTwoOverCom1", {"x/2"}, 0, "2"}, PortCase{"Com1", {}, 0, "1"},
                      PortCase{"Com4", {}, 3, "4"}),
    [](const ::testing::TestParamInfo<PortCase>& param_info) {
      return std::string(param_info.param.Name);
    });

TEST_F(StartupTest, KeyThatEndsThePortMessageIsNotACommand) {
  SeedCards({{"Adams", "Al"}, {"Baker", "Bo"}});
  browser.Arguments = {"/2"};
  // The first key answers the port message, the second ends the run. Had Down also reached the
  // command loop, the current card would no longer be Adams.
  device.Key(kKeyDown).Key(kKeyShiftF10);
  EXPECT_EQ(RunToEnd(), 0);
  EXPECT_EQ(browser.CurrentCard.LastName.Str(), "Adams");
  // Here the run goes through to its end, so this also shows that neither the port from the switch
  // nor the failed check is saved on the way out.
  EXPECT_EQ(HeaderOnDisk().ComPort, kDialingDisabled);
}

}  // namespace
}  // namespace qdex::test
