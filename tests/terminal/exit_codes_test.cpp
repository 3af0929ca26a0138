// qdmerge and qdxp as a script sees them: each way a run ends and the exit
// code it ends with. A run that could not do its work fails (1, or the
// error number of a fatal error); one that did, also one the user ended
// with ESC, exits 0.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "platform/files.h"
#include "store/card_ops.h"
#include "store/data_file.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tmux_session.h"

namespace qdex::test {
namespace {

namespace fs = std::filesystem;

// Runs a table of command lines, one program run per row, through a single parameterized test. A
// row's Prepare function fills the session's data directory and environment before Start, since
// the program gets both from its launch on. The test then waits for a text and presses a key, step
// by step, and at the end compares the exit code and the last screen. Each test has its own
// TmuxSession with a fresh directory, so file names such as OLD.DAT can recur from row to row.
void MakePair(const std::string& data, const std::string& index,
              const std::vector<const char*>& last_names) {
  Store store(HostFileSystem());
  CreateStore(store, data, index);
  for (const char* last : last_names) {
    CardRecord card = BlankCardRecord();
    card.LastName = last;
    AddCard(store, card);
  }
  CloseStore(store);
}

struct ExitCase {
  const char* Name;
  const char* Program;
  std::vector<std::string> Args;
  // Called without a check, and an empty std::function would throw: a row that needs no setup
  // names Nothing.
  std::function<void(TmuxSession&)> Prepare;
  // Keys pressed once the screen shows the text before each.
  std::vector<std::pair<std::string, std::string>> Steps;
  // An empty string skips the check of the screen; a null pointer is not allowed, as the test
  // reads the first character.
  const char* Shown;  // on the last screen, after the end
  int Code;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ExitCase; failures then show the row's name instead of its bytes.
void PrintTo(const ExitCase& c, std::ostream* os) { *os << c.Name; }

void Nothing(TmuxSession&) {}

void PrinterFile(TmuxSession& s) { s.SetEnv("QDEX_PRN", s.DataFile("printed.txt")); }

void StoreAndPrinter(TmuxSession& s) {
  MakePair(s.DataFile("QDEX.DAT"), s.DataFile("QDEX.IDX"), {"Adams", "Baker"});
  PrinterFile(s);
}

void OldPair(TmuxSession& s) { MakePair(s.DataFile("OLD.DAT"), s.DataFile("OLD.IDX"), {"Moore"}); }

const std::vector<ExitCase> kCases = {
    // qdmerge
    {"MergeUsage", "qdmerge", {}, Nothing, {}, "Usage:  QDMERGE [drive][path][filename]", 0},
    {"MergeDone", "qdmerge", {"OLD"}, OldPair, {}, "QDMERGE completed.", 0},
    {"MergeDuplicateAnsweredEsc",
     "qdmerge",
     {"OLD"},
     [](TmuxSession& s) {
       OldPair(s);
       // The same last name on both sides, with all other fields blank, brings up the question
       // that the row's step answers.
       MakePair(s.DataFile("QDEX.DAT"), s.DataFile("QDEX.IDX"), {"Moore"});
     },
     {{"ESC for neither, or RETURN for both: ", "Escape"}},
     "QDMERGE completed.",
     0},
    {"MergeIndexMissing", "qdmerge", {"OLD"}, Nothing, {}, "ERROR -- Cannot open OLD.IDX", 1},
    {"MergeDataMissing",
     "qdmerge",
     {"OLD"},
     [](TmuxSession& s) { WriteBytes(s.DataFile("OLD.IDX"), {}); },
     {},
     "ERROR -- Cannot open OLD.DAT",
     1},
    {"MergeDateRefused",
     "qdmerge",
     {"OLD", "/d=13/1/89"},
     OldPair,
     {},
     "ERROR -- The date must be given as month/day/year",
     1},
    {"MergeIntoItself",
     "qdmerge",
     {"QDEX"},
     [](TmuxSession& s) { MakePair(s.DataFile("QDEX.DAT"), s.DataFile("QDEX.IDX"), {"Adams"}); },
     {},
     "ERROR -- QDEX is the data file being merged into",
     1},
    {"MergeDamagedSource",
     "qdmerge",
     {"OLD"},
     [](TmuxSession& s) {
       OldPair(s);
       // Part of a second index record: the file ends inside it.
       std::vector<std::uint8_t> index = ReadBytes(s.DataFile("OLD.IDX"));
       // Appends 11 zero bytes and keeps what was there, so the whole records before the cut one
       // stay as MakePair wrote them.
       index.resize(index.size() + 11, 0);
       WriteBytes(s.DataFile("OLD.IDX"), index);
     },
     {},
     "Runtime error 100 at ",
     100},
    // qdxp
    {"PrintEscAtTheMenu",
     "qdxp",
     {},
     StoreAndPrinter,
     {{"  Full Directory Print  ", "Escape"}},
     "",
     0},
    {"PrintAPrintThenEsc",
     "qdxp",
     {},
     StoreAndPrinter,
     {{"  Full Directory Print  ", "a"},
      {"Print job finished -- press any key...", "x"},
      {"  Abbreviated Print    ", "Escape"}},
     "",
     0},
    {"PrintDeviceCannotBeOpened",
     "qdxp",
     {},
     [](TmuxSession& s) { s.SetEnv("QDEX_PRN", s.DataFile("no-such-directory/printer")); },
     {},
     "ERROR:  Unable to open print device PRN",
     1},
    {"PrintDataFileDamaged",
     "qdxp",
     {},
     [](TmuxSession& s) {
       // Gives the run a printer file it can create, so that the damaged data file and not the
       // print device ends it.
       PrinterFile(s);
       WriteBytes(s.DataFile("QDEX.DAT"), std::vector<std::uint8_t>(100, 0));
     },
     {},
     "Runtime error 100 at OpenStore.",
     100},
};

// The session is constructed before SetUp runs, so a skipped test has made its temporary directory
// too; the tmux server starts only with the first program.
class ExitCodeTest : public ::testing::TestWithParam<ExitCase> {
 protected:
  void SetUp() override {
    if (TmuxSession::TmuxProgram().empty()) GTEST_SKIP() << "tmux is not installed";
    ASSERT_EQ(::access(TmuxSession::BuiltProgram(GetParam().Program).c_str(), X_OK), 0)
        << GetParam().Program << " is not built";
  }
  TmuxSession session;
};

TEST_P(ExitCodeTest, EndsWithItsCode) {
  const ExitCase& c = GetParam();
  c.Prepare(session);
  session.Start(TmuxSession::BuiltProgram(c.Program), c.Args);
  for (const auto& [awaited, key] : c.Steps) {
    ASSERT_TRUE(session.WaitForAnywhere(awaited));
    // The default timing holds the key back until the program sleeps waiting for input; sent
    // earlier, it could be discarded as type-ahead.
    session.Press(key);
  }
  // A run still going at the deadline yields no value, which equals no code, so a hang fails here
  // as well.
  EXPECT_EQ(session.WaitForExit(), c.Code);
  // The shell writes the marker after the program has ended. This wait also takes the capture that
  // LastScreen returns below, so it must come before that check.
  ASSERT_TRUE(session.WaitForAnywhere(std::string(TmuxSession::kEndMarker)));
  if (*c.Shown != '\0') {
    EXPECT_TRUE(session.LastScreen().Contains(c.Shown)) << session.LastScreen().Dump();
  }
}

INSTANTIATE_TEST_SUITE_P(Runs, ExitCodeTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ExitCase>& param_info) {
                           // The row's name becomes part of the test's name, so it must be unique
                           // in the table and hold only letters, digits and underscores.
                           return std::string(param_info.param.Name);
                         });

}  // namespace
}  // namespace qdex::test
