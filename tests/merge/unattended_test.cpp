// QDMERGE from scripts: into the pair of the directory QDEX_DIR names, and
// with option i without a terminal, its progress, messages and report
// written to a log instead of the screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/merge/merge_fixture.h"

namespace qdex::test {
namespace {

constexpr std::uint16_t kToday = kMergeDay.Value;

void WriteText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

const std::string kOneContact = "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Young;Yann;;;\r\nEND:VCARD\r\n";
constexpr std::uint16_t kSeedDay = MakePackedDate(1988, 6, 1).Value;

struct SourceCase {
  const char* Name;
  std::vector<std::string> Arguments;
  std::vector<StoredCard> Merged;
};

// The source is named from the current directory; the pair it goes into
// stands in the directory given, and none is made here.
TEST_F(MergeTest, GivenDirectoryHoldsTheTargetWhateverTheSource) {
  MakeSource({{"Smith", "John"}});
  WriteText("contacts.vcf", kOneContact);
  const SourceCase cases[] = {
      {"CardFile", {"OLD"}, {{"Adams", "Ann", "", kSeedDay}, {"Smith", "John", "", kToday}}},
      {"ContactFile",
       {"contacts.vcf", "/i"},
       {{"Adams", "Ann", "", kSeedDay}, {"Young", "Yann", "", kToday}}},
  };
  for (const SourceCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string cards = dir.MakeDir(c.Name);
    WritePair(cards + "/" + kDataFileName, cards + "/" + kIndexFileName, {{"Adams", "Ann"}});
    merger.PairDirectory = cards;
    EXPECT_EQ(Run(c.Arguments), 0) << ScreenDump(con);
    EXPECT_FALSE(Exists(kDataFileName));
    EXPECT_FALSE(Exists(kIndexFileName));
    std::filesystem::current_path(cards);
    EXPECT_EQ(CardsInStore(), c.Merged);
    std::filesystem::current_path(dir.Path());
  }
}

TEST(MergeAsksNothing, OnlyASourceWithOptionIAsksNothing) {
  struct Case {
    std::vector<std::string> Arguments;
    bool AsksNothing;
  };
  const Case cases[] = {
      {{"OLD", "/i"}, true},
      {{"contacts.vcf", "i"}, true},
      {{"OLD"}, false},                  // duplicates are asked about
      {{"OLD", "/d=3/15/89"}, false},    // so here
      {{"OLD", "/I"}, false},            // not an option
      {{"OLD", "/i/d=13/1/89"}, false},  // refused: the screen says why
      {{"", "/i"}, false},               // the usage text
      {{}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Arguments.empty() ? "" : c.Arguments[0] + " " + c.Arguments.back());
    EXPECT_EQ(MergeAsksNothing(c.Arguments), c.AsksNothing);
  }
}

// Without a terminal the run says on the log what the screen shows, in
// UTF-8; a key's bytes arrive as their glyphs, never as controls.
TEST_F(MergeTest, LogTellsTheRunLineByLine) {
  MakeTarget({{"Smith", "John", "stored"}});
  MakeSource({{"Smith", "John", "source"}, {"M\x81ller\x1B", "Ann"}});
  std::ostringstream log;
  merger.Log = &log;
  EXPECT_EQ(Run({"OLD", "/i"}), 0);
  const std::string text = log.str();
  EXPECT_TRUE(text.starts_with("QUENDIREX version 2.00      Data File Merge Utility\n\n")) << text;
  EXPECT_NE(text.find("\nAdding SMITH          JOHN...\n"), std::string::npos) << text;
  // The escape byte of the name is its glyph, an arrow.
  EXPECT_NE(text.find("\nAdding M\xC3\xBCLLER\xE2\x86\x90"), std::string::npos) << text;
  EXPECT_EQ(text.find('\x1B'), std::string::npos);
  EXPECT_TRUE(text.ends_with("...\nPacking new data file...\nQDMERGE completed.\n")) << text;
  EXPECT_EQ(CardsInStore().size(), 2u);
}

// A console without a terminal on which a termination arrives while the
// second card is merged.
class TerminatedAtTheSecondCard : public HeadlessConsole {
 public:
  bool KeyWaiting() override {
    if (++polls_ == 2) throw TerminateRequest{SIGTERM};
    return HeadlessConsole::KeyWaiting();
  }

 private:
  int polls_ = 0;
};

// Nothing else waits in a run without a terminal: a termination ends the
// merge at the next card, and what was merged so far is kept, unpacked.
TEST(UnattendedMerge, TerminationKeepsTheCardsMergedSoFar) {
  TempDir dir;
  ScopedEnv path{"PATH", ""};
  WritePair(kDataFileName, kIndexFileName, {{"Smith", "John"}});
  WritePair("OLD.DAT", "OLD.IDX", {{"Adams", "Ann"}, {"Baker", "Bo"}, {"Clark", "Cy"}});
  TerminatedAtTheSecondCard device;
  Console con{device};
  Store store{HostFileSystem()};
  Merger merger{store, con};
  std::ostringstream log;
  merger.Log = &log;
  merger.Arguments = {"OLD", "/i"};
  EXPECT_EQ(RunQdmerge(merger), 128 + SIGTERM);
  const std::string text = log.str();
  // The title, the empty line, and the two cards begun.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 4) << text;
  EXPECT_EQ(text.find("QDMERGE completed."), std::string::npos);
  // One card was merged before the termination; its entry was saved.
  EXPECT_EQ(CardsInStore().size(), 2u);
  EXPECT_FALSE(Exists(kDataBackupName)) << "no pack ran";
}

struct RefusalCase {
  const char* Name;
  std::vector<std::string> Arguments;
  std::string Said;
};

TEST_F(MergeTest, LogTellsWhyNothingWasMerged) {
  const RefusalCase cases[] = {
      {"NoSource", {"GONE", "/i"}, "ERROR -- Cannot open GONE.IDX\nAborting!\n"},
      {"BadDate",
       {"GONE", "/i/d=13/1/89"},
       "ERROR -- The date must be given as month/day/year, as in /d=3/15/89\nAborting!\n"},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.Name);
    std::ostringstream log;
    merger.Log = &log;
    EXPECT_EQ(Run(c.Arguments), 1);
    EXPECT_EQ(log.str(), "QUENDIREX version 2.00      Data File Merge Utility\n\n" + c.Said);
  }
}

// A report longer than a screen is written whole: no page waits for a key
// that nobody can press.
TEST_F(MergeTest, LogHoldsTheWholeReport) {
  std::string contacts;
  for (int i = 0; i < 40; ++i) {
    contacts += "BEGIN:VCARD\r\nVERSION:3.0\r\nN:" + std::to_string(i) + std::string(40, 'L') +
                ";Lou;;;\r\nEND:VCARD\r\n";
  }
  WriteText("long.vcf", contacts);
  std::ostringstream log;
  merger.Log = &log;
  // No key is scripted: a page of the report waiting for one fails the test.
  EXPECT_EQ(Run({"long.vcf", "/i"}), 0);
  const std::string text = log.str();
  const std::size_t report = text.find("QDMERGE completed.\n");
  ASSERT_NE(report, std::string::npos) << text;
  const std::string after = text.substr(report);
  EXPECT_NE(after.find("\n40 cards lost text"), std::string::npos) << after;
  // The title of the list and a line for each of the 40 cards.
  EXPECT_GE(std::count(after.begin(), after.end(), '\n'), 42) << after;
}

}  // namespace
}  // namespace qdex::test
