// QDMERGE in tmux: a card file of a few cards merged into the store, the
// one duplicate answered B in the two-panel dialogue, then QDEX browsing
// the merged store in name order.

#include <gtest/gtest.h>
#include <unistd.h>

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

// One card for a test pair, cut down to the two names and the first note line.
struct CardData {
  const char* Last;
  const char* First;
  const char* Note;
};

// Writes a data file and its index, adding the cards in the order given, which need not be name
// order. The store is closed before returning, so the test no longer holds the pair open when a
// program under test starts.
void MakePair(const std::string& data, const std::string& index,
              const std::vector<CardData>& cards) {
  Store store(HostFileSystem());
  CreateStore(store, data, index);
  for (const CardData& c : cards) {
    CardRecord card = BlankCardRecord();
    card.LastName = c.Last;
    card.FirstName = c.First;
    card.Notes[0] = c.Note;
    AddCard(store, card);
  }
  CloseStore(store);
}

// Pads with spaces to the field width, but also cuts longer text. The width counts bytes, not
// columns, so text outside ASCII needs a larger one.
std::string Padded(std::string text, std::size_t width) {
  text.resize(width, ' ');
  return text;
}

// Each test gets a fresh fixture, and so its own session. A missing tmux skips the test, while a
// program that is not built fails it.
struct QdmergeJourney : ::testing::Test {
  void SetUp() override {
    if (TmuxSession::TmuxProgram().empty()) GTEST_SKIP() << "tmux is not installed";
    for (const char* program : {"qdmerge", "qdex"}) {
      ASSERT_EQ(::access(TmuxSession::BuiltProgram(program).c_str(), X_OK), 0)
          << program << " is not built";
    }
  }

  // qdex's card screen showing this card: names and the first note line.
  ::testing::AssertionResult CardShows(const std::string& last, const std::string& first,
                                       const std::string& note) {
    // All three fields must match on the same screen. Comparing the full 27 columns also catches
    // remains of a longer previous value: "Max" must be followed by 24 spaces.
    return session.WaitUntil(
        [&](const Screen& s) {
          return s.Text(11, 2, 27) == Padded(last, 27) && s.Text(11, 3, 27) == Padded(first, 27) &&
                 s.Text(11, 15, 27) == Padded(note, 27);
        },
        "the card of " + last + ", " + first);
  }

  TmuxSession session;
};

TEST_F(QdmergeJourney, DuplicateAnsweredBThenBrowsedInQdex) {
  // John Smith is the only name in both pairs, so one question is expected. The differing notes
  // later tell which card was kept.
  MakePair(session.DataFile("QDEX.DAT"), session.DataFile("QDEX.IDX"),
           {{"Smith", "John", "the stored card"}, {"Baker", "Beth", "only in the store"}});
  MakePair(session.DataFile("OLD.DAT"), session.DataFile("OLD.IDX"),
           {{"Moore", "Max", "from the old file"},
            {"Smith", "John", "the old file's card"},
            {"Adams", "Ann", "from the old file too"}});

  session.Start(TmuxSession::BuiltProgram("qdmerge"), {"OLD"});
  // The duplicate: the stored card on the left, the old file's on the right.
  ASSERT_TRUE(session.WaitForText(25, 24, "ESC for neither, or RETURN for both: "));
  // The checks below do not wait, so they rely on the wait above having seen the prompt under the
  // panels.
  const Screen& dialogue = session.LastScreen();
  EXPECT_EQ(dialogue.Text(1, 1, 1), "╔");
  EXPECT_EQ(dialogue.Text(40, 1, 1), "╦");
  EXPECT_EQ(dialogue.Text(79, 1, 1), "╗");
  EXPECT_EQ(dialogue.Text(40, 9, 1), "╫");
  EXPECT_EQ(dialogue.Text(79, 22, 1), "╝");
  EXPECT_EQ(dialogue.Text(1, 2, 16), "║ L Name: Smith ");
  EXPECT_EQ(dialogue.Text(40, 2, 16), "║ L Name: Smith ");
  EXPECT_EQ(dialogue.Text(11, 15, 16), "the stored card ");
  // The right panel repeats the left 39 columns further on, so the note at column 11 is at 50
  // here.
  EXPECT_EQ(dialogue.Text(50, 15, 20), "the old file's card ");
  EXPECT_EQ(dialogue.Attr(11, 2), 0x0F);
  EXPECT_EQ(dialogue.Attr(50, 2), 0x0F);
  EXPECT_EQ(dialogue.Attr(1, 2), 0x07);
  EXPECT_EQ(dialogue.Text(1, 23, 3), "[A]");
  EXPECT_EQ(dialogue.Text(77, 23, 3), "[B]");
  EXPECT_EQ(dialogue.Text(25, 23, 35), "Enter letter to select one record, ");
  // tmux counts from 0 and the screen checks from 1: the 37-character prompt starting at column
  // 25, row 24 leaves the cursor at 62,24, which is 61,23 here.
  EXPECT_EQ(session.PaneFormat("#{cursor_x},#{cursor_y}"), "61,23");

  session.Type("b");
  ASSERT_EQ(session.WaitForExit(), 0);
  ASSERT_TRUE(session.WaitForText(1, 1, "QDMERGE completed."));
  EXPECT_TRUE(session.WaitForText(1, 2, std::string(TmuxSession::kEndMarker)));
  // Two stored cards and three merged ones, less the replaced Smith, leave four.
  EXPECT_TRUE(Exists(session.DataFile("QDEX.DBU"))) << "the store was packed";
  // Packed: the four cards back to back, an entry each.
  EXPECT_EQ(ReadBytes(session.DataFile("QDEX.IDX")).size(), 4u * 39);

  session.Start(TmuxSession::BuiltProgram("qdex"));
  // Waiting for each card before the next key ties every step to a known position.
  ASSERT_TRUE(CardShows("Adams", "Ann", "from the old file too"));
  session.Press("Down");
  ASSERT_TRUE(CardShows("Baker", "Beth", "only in the store"));
  session.Press("Down");
  ASSERT_TRUE(CardShows("Moore", "Max", "from the old file"));
  session.Press("Down");
  ASSERT_TRUE(CardShows("Smith", "John", "the old file's card"));
  // Down on the last card wraps round to the first.
  session.Press("Down");
  ASSERT_TRUE(CardShows("Adams", "Ann", "from the old file too"));
  session.Press("S-F10");
  EXPECT_EQ(session.WaitForExit(), 0);
}

TEST_F(QdmergeJourney, UsageStaysInViewAndNoFileIsMade) {
  session.Start(TmuxSession::BuiltProgram("qdmerge"));
  ASSERT_EQ(session.WaitForExit(), 0);
  // The end marker must be seen before the rows are read, as they are compared without waiting.
  ASSERT_TRUE(session.WaitForAnywhere(std::string(TmuxSession::kEndMarker)));
  const Screen& end = session.LastScreen();
  EXPECT_EQ(end.Row(1), "QUENDIREX version 2.00      Data File Merge Utility");
  EXPECT_EQ(end.Row(2), "");
  EXPECT_EQ(end.Row(3), "Usage:  QDMERGE [drive][path][filename]");
  EXPECT_EQ(end.Row(15), "target files reside.");
  // Asking for usage must leave the data directory without a new store.
  EXPECT_FALSE(Exists(session.DataFile("QDEX.DAT")));
  EXPECT_FALSE(Exists(session.DataFile("QDEX.IDX")));
}

}  // namespace
}  // namespace qdex::test
