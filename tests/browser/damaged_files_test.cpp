// QDEX on damaged and hostile files: the start-up word about damaged index
// entries, the pack's report of what it left out, a help file that is no
// regular file, and a link planted as the swap file.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "browser/browser.h"
#include "store/index_file.h"
#include "tests/browser/browser_fixture.h"
#include "tests/support/raw_format.h"

namespace qdex::test {
namespace {

namespace fs = std::filesystem;

// A record added to QDEX.IDX by hand.
void AppendIndexRecord(const std::string& key, std::int32_t pos, std::int16_t len) {
  Bytes bytes = ReadBytes(kIndexFileName);
  AppendRawIndexRecord(bytes, {key, pos, len});
  WriteBytes(kIndexFileName, bytes);
}

class DamagedFilesTest : public BrowserTest {
 protected:
  std::string Row25() const {
    std::string text = ScreenRow(con, 25);
    return text.substr(0, text.find_last_not_of(' ') + 1);
  }
};

TEST_F(DamagedFilesTest, StartUpSaysOnceHowManyEntriesAreDamaged) {
  SeedCards({{"Adams", "Al"}, {"Baker", "Bo"}});
  AppendIndexRecord(std::string(FreeSlotKey), 200, 300);         // in the header
  AppendIndexRecord(std::string(FreeSlotKey), 0x7FFF0000, 500);  // far past the end
  RunUntilKeyWait([&] { RunQdex(browser); });
  EXPECT_EQ(Row25(), "QDEX.IDX has 2 damaged entries; F7 rebuilds the file.") << ScreenDump(con);
  // The program goes on: the first card is shown.
  EXPECT_EQ(LastNameShown(), PaddedTo("Adams", 27));

  // The next time the screen is drawn, the word is not repeated.
  device.Key(kKeyF1);  // no help file: its message waits for a key
  device.Key(kKeyEnter);
  RunUntilKeyWait([&] { CommandLoop(browser); });
  EXPECT_EQ(Row25(), "") << ScreenDump(con);
}

TEST_F(DamagedFilesTest, CleanIndexSaysNothing) {
  SeedCards({{"Adams", "Al"}, {"Baker", "Bo"}});
  RunUntilKeyWait([&] { RunQdex(browser); });
  EXPECT_EQ(Row25(), "") << ScreenDump(con);
}

TEST_F(DamagedFilesTest, PackReportsTheEntriesItLeftOut) {
  SeedCards({{"Adams", "Al"}, {"Baker", "Bo"}});
  // A card whose record would start inside the header cannot be read.
  AppendIndexRecord("ZIMMER         ZOE", 10, 40);
  device.Key(kKeyF7);
  RunUntilKeyWait([&] { RunQdex(browser); });
  EXPECT_EQ(Row25(), "F7 left out 1 damaged entries; QDEX.DBU and QDEX.IBU keep them.")
      << ScreenDump(con);
  EXPECT_EQ(NamesOnDisk(), (std::vector<std::string>{"Adams,Al", "Baker,Bo"}));
}

// A help file that is no regular file cannot be used: F1 says so as for a
// missing file, takes one key and goes back to the command loop.
struct HelpKindCase {
  const char* Name;
  // Puts something that is not a regular help file at path.
  std::function<void(const std::string& path)> Make;
};

void PrintTo(const HelpKindCase& c, std::ostream* os) { *os << c.Name; }

void MakeSocket(const std::string& path) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(path.size(), sizeof address.sun_path);
  std::copy(path.begin(), path.end(), address.sun_path);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ::close(fd);  // the socket file stays
}

const std::vector<HelpKindCase> kHelpKinds = {
    {"Fifo", [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }},
    {"Directory", [](const std::string& path) { fs::create_directory(path); }},
    {"Socket", MakeSocket},
    {"LinkToADevice", [](const std::string& path) { fs::create_symlink("/dev/zero", path); }},
    {"LinkToADirectory",
     [](const std::string& path) { fs::create_directory_symlink("/tmp", path); }},
    {"LinkToAFifo",
     [](const std::string& path) {
       ASSERT_EQ(::mkfifo((path + ".fifo").c_str(), 0600), 0);
       fs::create_symlink(fs::path(path + ".fifo").filename(), path);
     }},
};

class HelpFileKindTest : public DamagedFilesTest,
                         public ::testing::WithParamInterface<HelpKindCase> {
 protected:
  void SetUp() override {
    SeedCards({{"Adams", "Al"}});
    ::alarm(20);  // a blocking open ends the test program instead of hanging
  }
  void TearDown() override { ::alarm(0); }

  void ExpectTheMissingFileMessage() {
    EXPECT_EQ(Shown(14, 24, 41), "Unable to find QDEX.HLP ... Press RETURN ") << ScreenDump(con);
  }
};

TEST_P(HelpFileKindTest, InTheDataDirectoryIsLikeAMissingFile) {
  GetParam().Make("QDEX.HLP");
  OpenQdex();
  RunUntilKeyWait([&] { ShowHelp(browser); });
  ExpectTheMissingFileMessage();
}

TEST_P(HelpFileKindTest, AlongPathIsLikeAMissingFile) {
  const std::string helpdir = dir.MakeDir("help");
  GetParam().Make(helpdir + "/QDEX.HLP");
  ScopedEnv path_env("PATH", helpdir);
  OpenQdex();
  RunUntilKeyWait([&] { ShowHelp(browser); });
  ExpectTheMissingFileMessage();
}

TEST_P(HelpFileKindTest, TheCommandLoopGoesOnAfterTheMessage) {
  GetParam().Make("QDEX.HLP");
  device.Key(kKeyF1);
  device.Key(kKeyEnter);  // acknowledges the message
  device.Key(kKeyDown);   // a command after help: the card screen is back
  RunUntilKeyWait([&] { RunQdex(browser); });
  EXPECT_EQ(LastNameShown(), PaddedTo("Adams", 27)) << ScreenDump(con);
  EXPECT_EQ(Shown(14, 24, 41), Blanks(41));
}

TEST_P(HelpFileKindTest, TheProgramsOwnHelpIsShownWhenTheDataDirectoryHasNone) {
  GetParam().Make("QDEX.HLP");
  const std::string share = dir.MakeDir("prefix/share/quendirex");
  browser.ProgramDirectory = dir.MakeDir("prefix/bin");
  WriteBytes(share + "/QDEX.HLP", {'s', 'h', 'a', 'r', 'e', '\r', '\n'});
  OpenQdex();
  RunUntilKeyWait([&] { ShowHelp(browser); });
  EXPECT_EQ(Shown(1, 1, 6), "share ") << ScreenDump(con);
}

INSTANTIATE_TEST_SUITE_P(Kinds, HelpFileKindTest, ::testing::ValuesIn(kHelpKinds),
                         [](const ::testing::TestParamInfo<HelpKindCase>& param_info) {
                           return std::string(param_info.param.Name);
                         });

TEST_F(DamagedFilesTest, SwapFileIsMadeFreshBesideAPlantedLink) {
  const std::string victim = dir.MakeDir("victims") + "/victim";
  WriteBytes(victim, {'k', 'e', 'e', 'p'});
  ::chmod(victim.c_str(), 0640);
  fs::create_symlink(victim, kSwapFileName);
  NameIndex index;
  AddKey(index, "ADAMS          AL", 1024, 40);

  SwapLauncher launcher;
  ASSERT_TRUE(launcher.InitSwap(index, HostFileSystem(), kSwapFileName));
  EXPECT_EQ(ReadBytes(victim), (std::vector<std::uint8_t>{'k', 'e', 'e', 'p'}));
  struct stat st;
  ASSERT_EQ(::lstat(victim.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  ASSERT_EQ(::lstat(kSwapFileName, &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 07777, 0600u);
}

}  // namespace
}  // namespace qdex::test
