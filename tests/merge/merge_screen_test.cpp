// The duplicate dialogue on screen: the two panels with frame and labels,
// each card's fields at their columns (card B 39 columns right of card A),
// the question and the cursor; the progress lines around it.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "console/console_output.h"
#include "console/screen.h"
#include "tests/merge/merge_fixture.h"

namespace qdex::test {
namespace {

struct ScreenLine {
  int Row;
  std::string Text;  // from column 1
};

const std::string kDouble(38, '\xCD');
const std::string kSingle(38, '\xC4');

// Both panels as they stand with no card in them, columns 1 to 80.
const std::vector<ScreenLine> kPanelRows = {
    {1, "\xC9" + kDouble + "\xCB" + kDouble + "\xBB "},
    {2,
     "\xBA L Name:                              \xBA L Name:                              \xBA "},
    {3,
     "\xBA F Name:                              \xBA F Name:                              \xBA "},
    {4,
     "\xBA    c/o                               \xBA    c/o                               \xBA "},
    {5,
     "\xBA Addr 1:                              \xBA Addr 1:                              \xBA "},
    {6,
     "\xBA Addr 2:                              \xBA Addr 2:                              \xBA "},
    {7,
     "\xBA   City:                     ST:      \xBA   City:                     ST:      \xBA "},
    {8,
     "\xBA    ZIP:                              \xBA    ZIP:                              \xBA "},
    {9, "\xC7" + kSingle + "\xD7" + kSingle + "\xB6 "},
    {10,
     "\xBA  Phone:                 (          ) \xBA  Phone:                 (          ) \xBA "},
    {11,
     "\xBA                         (          ) \xBA                         (          ) \xBA "},
    {12,
     "\xBA                         (          ) \xBA                         (          ) \xBA "},
    {13,
     "\xBA                         (          ) \xBA                         (          ) \xBA "},
    {14, "\xC7" + kSingle + "\xD7" + kSingle + "\xB6 "},
    {15,
     "\xBA  Notes:                              \xBA  Notes:                              \xBA "},
    {16,
     "\xBA                                      \xBA                                      \xBA "},
    {17,
     "\xBA                                      \xBA                                      \xBA "},
    {18,
     "\xBA                                      \xBA                                      \xBA "},
    {19,
     "\xBA                                      \xBA                                      \xBA "},
    {20,
     "\xBA                                      \xBA                                      \xBA "},
    {21,
     "\xBA                                      \xBA                                      \xBA "},
    {22, "\xC8" + kDouble + "\xCA" + kDouble + "\xBC "},
    {23, "[A]" + Blanks(73) + "[B] "},
};

TEST_F(MergeTest, PanelsFrameAndLabels) {
  InitScreen(con);
  DrawMergePanels(con);
  for (const ScreenLine& line : kPanelRows) {
    ASSERT_EQ(line.Text.size(), 80u) << "row " << line.Row << " of the test itself";
    EXPECT_EQ(ScreenRow(con, line.Row), line.Text) << "row " << line.Row;
  }
  for (int row = 1; row <= 23; ++row) {
    for (int column : {1, 40, 79}) {
      EXPECT_EQ(ScreenAttr(con, column, row), AttrFrame) << column << "," << row;
    }
  }
}

CardRecord FullCard(const std::string& tag) {
  CardRecord card = BlankCardRecord();
  card.LastName.Assign("Last" + tag);
  card.FirstName.Assign("First" + tag);
  card.CareOf.Assign("CareOf" + tag);
  card.Address1.Assign("Address1" + tag);
  card.Address2.Assign("Address2" + tag);
  card.City.Assign("City" + tag);
  card.State.Assign(tag + tag);
  card.Zip.Assign("Zip" + tag);
  // A word, a number and the tag, as in Note3A (built in a buffer of its
  // own: the compiler's bounds check misreads a short string's copy here).
  std::array<char, 40> buffer{};
  auto numbered = [&tag, &buffer](const char* word, int n) {
    int length = std::snprintf(buffer.data(), buffer.size(), "%s%d%s", word, n, tag.c_str());
    return std::string_view(buffer.data(), static_cast<std::size_t>(length));
  };
  for (int k = 0; k < kPhoneCount; ++k) {
    card.Phones[static_cast<std::size_t>(k)].Number.Assign(numbered("Num", k + 1));
    card.Phones[static_cast<std::size_t>(k)].Label.Assign(numbered("Lab", k + 1));
  }
  for (int j = 0; j < kNoteLines; ++j) {
    card.Notes[static_cast<std::size_t>(j)].Assign(numbered("Note", j + 1));
  }
  return card;
}

struct Place {
  int Column;
  int Row;
  std::string Text;
};

// Where card A's texts stand; card B's stand 39 columns further right.
std::vector<Place> PlacesOf(const std::string& tag) {
  std::vector<Place> places = {
      {11, 2, "Last" + tag},     {11, 3, "First" + tag},    {11, 4, "CareOf" + tag},
      {11, 5, "Address1" + tag}, {11, 6, "Address2" + tag}, {11, 7, "City" + tag},
      {35, 7, tag + tag},        {11, 8, "Zip" + tag},      {11, 15, "Note1" + tag},
  };
  for (int k = 1; k <= 4; ++k) {
    places.push_back({11, 9 + k, "Num" + std::to_string(k) + tag});
    places.push_back({28, 9 + k, "Lab" + std::to_string(k) + tag});
  }
  for (int j = 2; j <= 7; ++j) places.push_back({4, 14 + j, "Note" + std::to_string(j) + tag});
  return places;
}

TEST_F(MergeTest, DialogueShowsStoredCardLeftAndSourceCardRight) {
  // Both cards have the key of LastA / FirstA: the source's differs only
  // after the key's characters.
  CardRecord stored = FullCard("A");
  CardRecord source = FullCard("B");
  source.LastName.Assign("LastA");
  source.FirstName.Assign("FirstAB");
  {
    Store target(HostFileSystem());
    CreateStore(target, kDataFileName, kIndexFileName);
    AddCard(target, stored);
    CloseStore(target);
    Store old(HostFileSystem());
    CreateStore(old, "OLD.DAT", "OLD.IDX");
    AddCard(old, source);
    CloseStore(old);
  }
  merger.Arguments = {"OLD"};
  // The run stops at the dialogue's key wait.
  EXPECT_THROW(RunQdmerge(merger), ScriptExhausted);

  for (const Place& p : PlacesOf("A")) {
    EXPECT_EQ(ScreenText(con, p.Column, p.Row, static_cast<int>(p.Text.size())), p.Text)
        << "card A at " << p.Column << "," << p.Row << "\n"
        << ScreenDump(con);
    EXPECT_EQ(ScreenAttr(con, p.Column, p.Row), AttrData);
  }
  for (Place p : PlacesOf("B")) {
    if (p.Row == 2) p.Text = "LastA";
    if (p.Row == 3) p.Text = "FirstAB";
    EXPECT_EQ(ScreenText(con, p.Column + 39, p.Row, static_cast<int>(p.Text.size())), p.Text)
        << "card B at " << p.Column + 39 << "," << p.Row << "\n"
        << ScreenDump(con);
    EXPECT_EQ(ScreenAttr(con, p.Column + 39, p.Row), AttrData);
  }
  // The frame is intact around the fields.
  EXPECT_EQ(ScreenText(con, 1, 10, 11), "\xBA  Phone: N");
  EXPECT_EQ(ScreenText(con, 38, 10, 3), ") \xBA");
  EXPECT_EQ(ScreenText(con, 77, 10, 3), ") \xBA");
  EXPECT_EQ(ScreenRow(con, 1), kPanelRows[0].Text);
  EXPECT_EQ(ScreenRow(con, 22), kPanelRows[21].Text);

  EXPECT_EQ(ScreenText(con, 1, 23, 3), "[A]");
  EXPECT_EQ(ScreenText(con, 77, 23, 3), "[B]");
  EXPECT_EQ(ScreenText(con, 25, 23, 35), "Enter letter to select one record, ");
  EXPECT_EQ(ScreenText(con, 25, 24, 37), "ESC for neither, or RETURN for both: ");
  EXPECT_EQ(ScreenAttr(con, 25, 23), AttrText);
  EXPECT_EQ(ScreenAttr(con, 25, 24), AttrText);
  EXPECT_EQ(CursorColumn(con), 62);
  EXPECT_EQ(CursorRow(con), 24);
  EXPECT_TRUE(con.Screen.CursorVisible);
}

// A stored number may hold 21 characters, its field 14: in both panels the
// number is cut at its field and the label's "(" and label stay whole.
TEST_F(MergeTest, LongNumbersAreCutAtTheirFieldInBothPanels) {
  CardRecord stored = FullCard("A");
  CardRecord source = FullCard("B");
  stored.Phones[0].Number.Assign("+46 8 123 45 67 89 01");
  source.Phones[0].Number.Assign("1-800-555-0199 x1234");
  ShowDuplicatePair(con, stored, source);
  std::string row = kPanelRows[9].Text;
  auto put = [&row](int column, std::string_view text) {
    row.replace(static_cast<std::size_t>(column - 1), text.size(), text);
  };
  put(11, "+46 8 123 45 6");
  put(28, "Lab1A");
  put(50, "1-800-555-0199");
  put(67, "Lab1B");
  EXPECT_EQ(ScreenRow(con, 10), row);
}

TEST_F(MergeTest, ProgressLinesOverwriteEachOtherThenFollowTheDialogue) {
  MakeTarget({{"Smith", "John", "stored"}});
  // In the index: Moore, Adams, Smith (the duplicate), Taylor.
  MakeSource({{"Moore", "Max"}, {"Adams", "Ann"}, {"Smith", "John"}, {"Taylor", "Tom"}});
  device.Key('A');
  EXPECT_EQ(Run({"OLD"}), 0);

  auto shown = [this](const std::string& text, int row) {
    for (const auto& screen : device.Screens) {
      if (screen[static_cast<std::size_t>(row) - 1] == PaddedTo(text, 80)) return true;
    }
    return false;
  };
  // Below the title and its empty line, each record over the last one.
  EXPECT_TRUE(shown("Adding MOORE          MAX...", 3));
  EXPECT_TRUE(shown("Adding SMITH          JOHN...", 3));
  EXPECT_FALSE(shown("Adding MOORE          MAX...", 4));
  // After the dialogue, on the row where it left the cursor.
  EXPECT_TRUE(shown("Adding TAYLOR         TOM...", 24));
  // The pack's progress at QDMERGE's places.
  const std::string packing = PaddedTo("Packing new data file...", 49);
  EXPECT_TRUE(shown(packing + "Creating backup ...", 19));
  EXPECT_TRUE(shown(packing + "Writing new file ... 1 cards", 19));
  EXPECT_TRUE(shown(packing + "Writing new file ... 4 cards", 19));
  EXPECT_FALSE(shown(packing + "Writing new file ... 5 cards", 19));
}

}  // namespace
}  // namespace qdex::test
