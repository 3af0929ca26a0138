// qdex in a real terminal as a Unix command: it refuses a place where it
// cannot draw, names the file of a fatal error, ignores keys while its screen
// cannot be seen, and stores accented letters as their PC bytes.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/files.h"
#include "store/card_ops.h"
#include "store/card_record.h"
#include "store/data_file.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tmux_session.h"

namespace qdex::test {
namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string FileText(const std::string& path) {
  const std::vector<std::uint8_t> bytes = FileBytes(path);
  return {bytes.begin(), bytes.end()};
}

bool HoldsBytes(const std::vector<std::uint8_t>& data, const std::string& part) {
  return std::search(data.begin(), data.end(), part.begin(), part.end(),
                     [](std::uint8_t a, char b) { return a == static_cast<std::uint8_t>(b); }) !=
         data.end();
}

std::string Quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

class UnixTerminalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (TmuxSession::TmuxProgram().empty()) GTEST_SKIP() << "tmux is not installed";
    qdex_ = TmuxSession::BuiltProgram("qdex");
    ASSERT_EQ(::access(qdex_.c_str(), X_OK), 0) << qdex_ << " is not built";
    session_ = std::make_unique<TmuxSession>();
  }

  TmuxSession& S() { return *session_; }

  // Runs qdex through the shell, for redirections and a changed TERM.
  void StartThroughShell(const std::string& before, const std::string& after = {}) {
    S().Start("/bin/sh", {"-c", before + " exec " + Quote(qdex_) + " " + after});
  }

  void ExpectNoDataFiles() {
    EXPECT_FALSE(fs::exists(S().DataFile("QDEX.DAT")));
    EXPECT_FALSE(fs::exists(S().DataFile("QDEX.IDX")));
  }

  ::testing::AssertionResult CardShows(const std::string& last) {
    std::string padded = last;
    padded.resize(27, ' ');
    return S().WaitForText(11, 2, padded);
  }

  std::string qdex_;
  std::unique_ptr<TmuxSession> session_;
};

struct Refusal {
  const char* Name;
  std::string Before;  // shell words before the program
  std::string After;   // its redirections
  std::string Message;
};

void PrintTo(const Refusal& r, std::ostream* os) { *os << r.Name; }

class TerminalRefusalTest : public UnixTerminalTest,
                            public ::testing::WithParamInterface<Refusal> {};

TEST_P(TerminalRefusalTest, SaysWhatItNeedsAndTouchesNoFile) {
  const Refusal& r = GetParam();
  StartThroughShell(r.Before, r.After);
  ASSERT_EQ(S().WaitForExit(), 1);
  ASSERT_TRUE(S().WaitForAnywhere(std::string(TmuxSession::kEndMarker)));
  // One line, wrapped on the screen when longer than the pane.
  EXPECT_TRUE(S().WaitForHistory("qdex: " + r.Message + "\n"));
  ExpectNoDataFiles();
  // Nothing of a screen was drawn: no alternate screen, no banner.
  EXPECT_EQ(S().Output().find("\x1b[?1049h"), std::string::npos);
  EXPECT_EQ(S().Output().find("QUENDIREX"), std::string::npos);
  EXPECT_EQ(S().History().find("QUENDIREX"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, TerminalRefusalTest,
    ::testing::Values(
        Refusal{"Dumb", "TERM=dumb", "",
                "the terminal \"dumb\" cannot move its cursor; a terminal that can (such as "
                "xterm-256color) is needed"},
        Refusal{"Unknown", "TERM=no-such-terminal", "",
                "the terminal type \"no-such-terminal\" is unknown to terminfo; set TERM to the "
                "type of the terminal"},
        Refusal{"Unset", "unset TERM;", "",
                "TERM is not set; set it to the type of the terminal (such as xterm-256color)"},
        Refusal{"OutputToAFile", "", "> ../out.txt",
                "standard output is not a terminal; a terminal of at least 80 x 25 is needed"}),
    [](const ::testing::TestParamInfo<Refusal>& param_info) { return param_info.param.Name; });

// A data file shorter than its header block cannot be opened: the report on
// the screen's last line as always, then the file and the reason.
TEST_F(UnixTerminalTest, FatalErrorNamesTheFileOnStandardError) {
  WriteBytes(S().DataFile("QDEX.DAT"), std::vector<std::uint8_t>(100, 0));
  StartThroughShell("", "2> ../err.txt");
  ASSERT_EQ(S().WaitForExit(), 100);
  const std::string err = FileText(fs::path(S().DataDir()).parent_path() / "err.txt");
  EXPECT_EQ(err, "Runtime error 100 at OpenStore.\nqdex: " + S().DataFile("QDEX.DAT") +
                     ": disk read error (the file ends too soon)\n");
  ASSERT_TRUE(S().WaitForAnywhere(std::string(TmuxSession::kEndMarker)));
  EXPECT_TRUE(S().LastScreen().Contains("Runtime error 100 at OpenStore."))
      << S().LastScreen().Dump();
  EXPECT_EQ(FileBytes(S().DataFile("QDEX.DAT")).size(), 100u);
}

TEST_F(UnixTerminalTest, FatalErrorOnTheTerminalAlsoNamesTheFile) {
  fs::create_directory(S().DataFile("QDEX.DAT"));
  S().Start(qdex_);
  ASSERT_EQ(S().WaitForExit(), 5);
  // The report on the last screen left in view, the file and the reason on
  // the line after it.
  ASSERT_TRUE(S().WaitForHistory(
      "Runtime error 5 at CreateStore.\nqdex: " + S().DataFile("QDEX.DAT") + ": Is a directory\n"));
}

// While the request to enlarge stands, F4 and Y delete nothing.
TEST_F(UnixTerminalTest, KeysWhileTooSmallDoNothing) {
  {
    Store store(HostFileSystem());
    CreateStore(store, S().DataFile("QDEX.DAT"), S().DataFile("QDEX.IDX"));
    for (const char* name : {"Baker", "Carter"}) {
      CardRecord card = BlankCardRecord();
      card.LastName = name;
      AddCard(store, card);
    }
    CloseStore(store);
  }
  const std::vector<std::uint8_t> index = FileBytes(S().DataFile("QDEX.IDX"));
  S().Start(qdex_);
  ASSERT_TRUE(CardShows("Baker"));
  S().Resize(60, 20);
  ASSERT_TRUE(S().WaitForAnywhere("Please enlarge the terminal to at least 80 x 25"));
  // Each key has been read once Press returns: the window grows again
  // only after all of them.
  for (const char* key : {"F4", "Y", "y", "Down", "F3"}) S().Press(key);
  S().Resize(80, 25);
  ASSERT_TRUE(CardShows("Baker"));
  // Had the keys been kept, Down would now show the next card.
  EXPECT_EQ(S().LastScreen().Row(23), "") << S().LastScreen().Dump();
  S().Press("S-F10");
  ASSERT_EQ(S().WaitForExit(), 0);
  EXPECT_EQ(FileBytes(S().DataFile("QDEX.IDX")), index);
}

// Typed accented letters are stored as the PC's bytes: u umlaut 0x81, e
// acute 0x82; in the C locale too, where a burst keeps all its keys.
struct Typing {
  const char* Name;
  const char* Locale;
  std::string Last;
  std::string First;
  std::string LastBytes;
  std::string FirstBytes;
};

void PrintTo(const Typing& t, std::ostream* os) { *os << t.Name; }

class AccentTest : public UnixTerminalTest, public ::testing::WithParamInterface<Typing> {};

TEST_P(AccentTest, TypedLettersAreStoredAsPcBytes) {
  const Typing& t = GetParam();
  S().SetEnv("LANG", t.Locale);
  S().SetEnv("LC_ALL", t.Locale);
  S().Start(qdex_);
  ASSERT_TRUE(S().WaitForAnywhere("DATA FILE IS EMPTY"));
  S().Press("F3");
  ASSERT_TRUE(S().WaitForAnywhere("PF10 -- Save/Done"));
  S().Type(t.Last);
  S().Press("Tab");
  S().Type(t.First);
  S().Press("F10");
  ASSERT_TRUE(S().WaitUntil([](const Screen& s) { return s.Row(24).empty(); }, "form closed"));
  S().Press("S-F10");
  ASSERT_EQ(S().WaitForExit(), 0);
  const std::vector<std::uint8_t> data = FileBytes(S().DataFile("QDEX.DAT"));
  ASSERT_GT(data.size(), 1024u);
  // The record's first two texts, each ended by the separator.
  const std::string fields = t.LastBytes + '\x1c' + t.FirstBytes + '\x1c';
  EXPECT_TRUE(HoldsBytes(data, fields));
  // The name key upper-cases a to z only.
  const std::vector<std::uint8_t> index = FileBytes(S().DataFile("QDEX.IDX"));
  std::string key = t.LastBytes;
  for (char& c : key) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  EXPECT_TRUE(HoldsBytes(index, key));
}

INSTANTIATE_TEST_SUITE_P(
    Locales, AccentTest,
    ::testing::Values(Typing{"Utf8", "C.UTF-8", "Müller", "René", "M\x81ller", "Ren\x82"},
                      Typing{"PlainC", "C", "AéBCD", "Zoë",
                             "A\x82"
                             "BCD",
                             "Zo\x89"}),
    [](const ::testing::TestParamInfo<Typing>& param_info) { return param_info.param.Name; });

}  // namespace
}  // namespace qdex::test
