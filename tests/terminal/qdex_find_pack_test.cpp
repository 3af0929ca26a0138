// QDEX in tmux: finding cards (F6 with both searches, TAB then F2), packing a
// file with holes (F7) and a shell started with F5 and left with exit.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/files.h"
#include "store/card_ops.h"
#include "store/data_file.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tmux_session.h"

namespace qdex::test {
namespace {

// Each test seeds a pair of data and index files through the store code, starts qdex on it in a
// tmux session, and then steers it by keys alone. After a key that changes the screen, the test
// waits for text at a fixed column and row before sending the next, so that no key reaches the
// wrong prompt. StartOn does the seeding and the start, and Quit checks for a clean exit. Where
// the screen can't prove the result, the tests look at the files themselves.
std::vector<std::uint8_t> FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct CardData {
  const char* Last;
  const char* First;
  const char* Note;
};

// Writes the cards into the session's data directory through the store; the
// last name deleted (if any) leaves a hole.
void MakeCards(TmuxSession& session, const std::vector<CardData>& cards,
               const char* deleted = nullptr) {
  Store store(HostFileSystem());
  CreateStore(store, session.DataFile(kDataFileName), session.DataFile(kIndexFileName));
  for (const CardData& data : cards) {
    CardRecord card = BlankCardRecord();
    card.LastName = data.Last;
    card.FirstName = data.First;
    card.Notes[2] = data.Note;
    AddCard(store, card);
  }
  if (deleted != nullptr) {
    CardRecord card;
    // The lookup takes the name in capitals, as in "BAKER" for the card Baker, and fills the card
    // that DeleteCard is then given.
    ASSERT_TRUE(ReadCardByKey(store, card, deleted));
    DeleteCard(store, card);
  }
  // The store is closed before StartOn launches qdex, which works on the same two files.
  CloseStore(store);
}

// The cards stand in name order, and StartOn relies on the first one being shown first. "ba" fits
// Baker and Barton, while "harbour" fits Adams and Barton with Baker between them, so each search
// has two hits and has to pass over other cards.
const std::vector<CardData> kCards = {
    {"Adams", "Ann", "met at the harbour"},
    {"Baker", "Bob", ""},
    {"Barton", "Bill", "harbour master"},
    {"Carter", "Cal", ""},
};

struct JourneyTest : ::testing::Test {
  void SetUp() override {
    if (TmuxSession::TmuxProgram().empty()) GTEST_SKIP() << "tmux is not installed";
  }
  void StartOn(const std::vector<CardData>& cards, const char* deleted = nullptr) {
    MakeCards(session, cards, deleted);
    session.Start(TmuxSession::BuiltProgram("qdex"));
    // The label is eight characters from column 3, so the name itself starts at column 11, where
    // the tests look for it.
    ASSERT_TRUE(session.WaitForText(3, 2, "L Name: " + std::string(cards.front().Last)));
  }
  void Quit() {
    // Shift-F10 leaves without the question that F10 asks.
    session.Press("S-F10");
    EXPECT_EQ(session.WaitForExit(), 0);
  }
  TmuxSession session;
};

TEST_F(JourneyTest, KeySearchOffersCandidatesInNameOrder) {
  StartOn(kCards);
  session.Press("F6");
  ASSERT_TRUE(session.WaitForText(6, 23, "Enter search key:"));
  EXPECT_TRUE(session.WaitForText(45, 24, "      CTRL-ENTER for General Search."));
  session.Type("ba");
  session.Press("Enter");
  ASSERT_TRUE(session.WaitForText(11, 23, "Is this the one? "));
  EXPECT_TRUE(session.WaitForText(11, 2, "Baker"));
  session.Type("n");
  ASSERT_TRUE(session.WaitForText(11, 2, "Barton"));
  session.Type("y");
  ASSERT_TRUE(
      session.WaitUntil([](const Screen& s) { return s.Text(11, 23, 17) == std::string(17, ' '); },
                        "the question to go"));
  // Barton is now the current card: the next one is Carter.
  session.Press("Down");
  EXPECT_TRUE(session.WaitForText(11, 2, "Carter"));
  Quit();
}

TEST_F(JourneyTest, GeneralSearchFindsTextInTheNotes) {
  StartOn(kCards);
  // Moving off the first card lets the end of the test tell a return to Baker from a jump to the
  // top.
  session.Press("Down");
  ASSERT_TRUE(session.WaitForText(11, 2, "Baker"));
  session.Press("F6");
  ASSERT_TRUE(session.WaitForText(6, 23, "Enter search key:"));
  session.Type("harbour");
  session.Press("C-j");  // Ctrl-Enter
  ASSERT_TRUE(session.WaitForText(11, 23, "Is this the one? "));
  EXPECT_TRUE(session.WaitForText(11, 2, "Adams"));
  session.Type("n");
  ASSERT_TRUE(session.WaitForText(11, 2, "Barton"));
  session.Type("n");
  ASSERT_TRUE(session.WaitForText(11, 23, "No matching records found.  Press RETURN "));
  // The note stands until a key is seen between short delays.
  session.Press("Enter", TmuxSession::KeyTiming::Now);
  // Nothing accepted: Baker, the card shown before F6, is current again.
  ASSERT_TRUE(session.WaitForText(11, 2, "Baker "));
  // Going on to Barton shows that the position in the file was restored too, not just the picture
  // of Baker.
  session.Press("Down");
  EXPECT_TRUE(session.WaitForText(11, 2, "Barton"));
  Quit();
}

TEST_F(JourneyTest, SpeedSearchThenF2EditsTheFoundCard) {
  StartOn(kCards);
  session.Press("Tab");
  ASSERT_TRUE(session.WaitForText(3, 24, "Last:"));
  session.Type("bar");
  ASSERT_TRUE(session.WaitForText(11, 2, "Barton"));
  session.Press("F2");  // ends the search and is run as the next command
  ASSERT_TRUE(session.WaitForText(1, 23, "    PF2 -- Abort Edit   PF10 -- Save"));
  EXPECT_EQ(session.LastScreen().Text(11, 2, 6), "Barton");
  // Typing in the form overwrites, so the cursor must go behind "Barton" before the rest is added.
  session.Press("End");
  session.Type("-Smythe");
  session.Press("F10");
  ASSERT_TRUE(session.WaitForText(11, 2, "Barton-Smythe"));
  // The first F10 saved the form; this one, on the card screen, asks to quit.
  session.Press("F10");
  ASSERT_TRUE(session.WaitForText(24, 24, "Are you sure you want to quit? "));
  session.Type("y");
  ASSERT_EQ(session.WaitForExit(), 0);

  Store store(HostFileSystem());
  OpenStore(store, session.DataFile(kDataFileName), session.DataFile(kIndexFileName));
  CardRecord card;
  ASSERT_TRUE(ReadCardByKey(store, card, "BARTON-SMYTHE"));
  EXPECT_EQ(card.FirstName.Str(), "Bill");
  // Still four: the edit replaced Barton's entry and did not add a fifth.
  EXPECT_EQ(EntryCount(store.Index()), 4);
}

TEST_F(JourneyTest, PackDropsTheHolesAndKeepsABackup) {
  StartOn(kCards, "BAKER");
  // Read before F7, because the backup must match these bytes exactly, hole included.
  const auto old_data = FileBytes(session.DataFile(kDataFileName));
  session.Press("F7");
  const std::string backup = session.DataFile(kDataBackupName);
  ASSERT_TRUE(session.WaitUntil(
      [&](const Screen& s) {
        // An index entry takes 39 bytes and the hole has one too, so the index shrinks from 156 to
        // 117 bytes. The screen is checked as well, so that the next key comes after the pack has
        // ended.
        return Exists(backup) && FileBytes(session.DataFile(kIndexFileName)).size() == 3u * 39u &&
               s.Row(24).empty() && s.Text(11, 2, 5) == "Adams";
      },
      "the pack to end on the first card"));
  EXPECT_EQ(FileBytes(session.DataFile(kDataBackupName)), old_data);
  EXPECT_EQ(FileBytes(session.DataFile(kIndexFileName)).size(), 3u * 39u);
  const auto packed = FileBytes(session.DataFile(kDataFileName));
  EXPECT_LT(packed.size(), old_data.size());
  // Browsing the packed file: three cards, Baker gone.
  session.Press("Down");
  EXPECT_TRUE(session.WaitForText(11, 2, "Barton"));
  session.Press("Down");
  EXPECT_TRUE(session.WaitForText(11, 2, "Carter"));
  // Down on the last card wraps round to the first.
  session.Press("Down");
  EXPECT_TRUE(session.WaitForText(11, 2, "Adams "));
  Quit();
}

TEST_F(JourneyTest, ShellRunsInTheDataDirectoryAndExitComesBack) {
  session.SetEnv("SHELL", "/bin/sh");
  StartOn(kCards);
  session.Press("F5");
  // The launch message stays in view above the shell's prompt.
  ASSERT_TRUE(session.WaitForAnywhere("bytes of RAM to disk."));
  EXPECT_TRUE(session.LastScreen().Contains("Swapping "));
  // The typed line shows the sum unsolved, so "done-42" can only come from the shell having run
  // it, by which time mark.txt is written. Its relative path makes the file land in the shell's
  // own directory.
  session.Type("echo shell-was-here > mark.txt; echo done-$((6*7))");
  session.Press("Enter");
  ASSERT_TRUE(session.WaitForAnywhere("done-42"));
  session.Type("exit");
  session.Press("Enter");
  ASSERT_TRUE(session.WaitForText(3, 2, "L Name: Adams"));
  EXPECT_TRUE(session.WaitForText(50, 2, "      >>> QUENDIREX <<<      "));
  EXPECT_TRUE(Exists(session.DataFile("mark.txt")));
  // Keys work again after the shell.
  session.Press("Down");
  EXPECT_TRUE(session.WaitForText(11, 2, "Baker"));
  Quit();
  // Checked after the quit: no swap file may stay behind in the data directory.
  EXPECT_FALSE(Exists(session.DataFile("QDEXSWAP.$$$")));
}

}  // namespace
}  // namespace qdex::test
