// QDEX in a real terminal (tmux), used as a person would use it: keys by
// name, the screen read back at exact columns and rows, and the files it
// leaves read byte by byte with a reader of our own.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "platform/files.h"
#include "store/card_ops.h"
#include "store/card_record.h"
#include "store/data_file.h"
#include "tests/support/cards.h"
#include "tests/support/raw_format.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tmux_session.h"
#include "tests/support/today.h"

namespace qdex::test {
namespace {

constexpr std::size_t kHeaderBytes = kRawHeaderBytes;
constexpr std::size_t kIndexRecord = kRawIndexRecordBytes;
const std::string kHoleKey = kRawHoleKey;
constexpr std::uint8_t kAttrFrame = 0x07;
constexpr std::uint8_t kAttrData = 0x0F;
constexpr std::uint8_t kAttrInput = 0x70;

const std::string kEmptyBanner = "  >>> DATA FILE IS EMPTY <<<  ";
const std::string kTitle = "      >>> QUENDIREX <<<      ";
const std::string kAddPrompt1 = "PF2 -- Abort Edit   PF9  -- Save/Add Another";
const std::string kAddPrompt2 = "PF10 -- Save/Done";
const std::string kEditPrompt = "    PF2 -- Abort Edit   PF10 -- Save";
const std::string kHelpFooterLeft = "                     PGUP/PGDN to scroll,";
const std::string kHelpFooterRight = " ESC to leave Help                    ";

// ---- the files, read the way the format is written down ----------------

std::vector<std::uint8_t> FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void MakeStore(const std::string& dir,
               const std::vector<std::pair<std::string, std::string>>& names) {
  SeedNames(dir, names);
}

std::string Padded(std::string text, std::size_t width) {
  text.resize(width, ' ');
  return text;
}

// The help text as delivered, split into lines without their CR LF.
std::vector<std::string> HelpLines() {
  std::ifstream in(TmuxSession::BuiltFile("share/quendirex/QDEX.HLP"), std::ios::binary);
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// ---- the journeys ------------------------------------------------------

class QdexJourney : public ::testing::Test {
 protected:
  void SetUp() override {
    if (TmuxSession::TmuxProgram().empty()) GTEST_SKIP() << "tmux is not installed";
    qdex_ = TmuxSession::BuiltProgram("qdex");
    ASSERT_EQ(::access(qdex_.c_str(), X_OK), 0) << qdex_ << " is not built";
    session_ = std::make_unique<TmuxSession>();
  }

  TmuxSession& S() { return *session_; }

  // Waits for a card field to hold exactly text (blanks after it).
  ::testing::AssertionResult FieldShows(int column, int row, int width, const std::string& text) {
    return S().WaitForText(column, row, Padded(text, static_cast<std::size_t>(width)));
  }
  ::testing::AssertionResult CardShows(const std::string& last, const std::string& first) {
    if (auto shown = FieldShows(11, 2, 27, last); !shown) return shown;
    return FieldShows(11, 3, 27, first);
  }
  ::testing::AssertionResult PromptsCleared() {
    return S().WaitUntil([](const Screen& s) { return s.Row(23).empty() && s.Row(24).empty(); },
                         "rows 23 and 24 blank");
  }
  // Row 22 in full (the frame's bottom drawn) without the banner beside it.
  ::testing::AssertionResult BannerGone() {
    return S().WaitUntil(
        [](const Screen& s) {
          return s.Text(1, 22, 1) == "╚" && s.Text(40, 22, 1) == "╝" &&
                 s.Text(50, 22, 30) == std::string(30, ' ');
        },
        "the frame's bottom row without the empty-file banner");
  }
  // The ends that leave the terminal as it was found.
  void ExpectTerminalRestored() {
    const PaneModes modes = S().Modes();
    EXPECT_FALSE(modes.AlternateScreen);
    EXPECT_TRUE(modes.CursorVisible);
    EXPECT_FALSE(modes.KeypadMode);
    EXPECT_FALSE(modes.CursorKeysMode);
  }

  std::string qdex_;
  std::unique_ptr<TmuxSession> session_;
};

TEST_F(QdexJourney, EmptyDirectoryToThreeCardsAndBack) {
  S().Start(qdex_);

  // The banner first, then the card screen of an empty file.
  ASSERT_TRUE(S().WaitForText(50, 22, kEmptyBanner));
  const Screen& empty = S().LastScreen();
  EXPECT_EQ(empty.Attr(52, 22), kAttrInput);
  EXPECT_EQ(empty.Text(1, 1, 1), "╔");
  EXPECT_EQ(empty.Text(40, 1, 1), "╗");
  EXPECT_EQ(empty.Text(1, 22, 1), "╚");
  EXPECT_EQ(empty.Attr(1, 1), kAttrFrame);
  EXPECT_EQ(empty.Text(1, 2, 10), "║ L Name: ");
  EXPECT_EQ(empty.Text(50, 2, 29), kTitle);
  EXPECT_EQ(empty.Attr(56, 2), kAttrInput);
  EXPECT_EQ(empty.Text(50, 1, 29), [] {
    std::string blocks;
    for (int i = 0; i < 29; ++i) blocks += "█";
    return blocks;
  }());
  for (int row = 23; row <= 25; ++row) EXPECT_EQ(empty.Row(row), "") << "row " << row;
  const std::string output = S().Output();
  const std::size_t banner = output.find("QUENDIREX");
  ASSERT_NE(banner, std::string::npos) << "no banner was written";
  EXPECT_NE(output.find("version 2.11", banner), std::string::npos);
  EXPECT_LT(banner, output.find("DATA FILE IS EMPTY"));

  // Three cards in one go: F9 stores and opens the next, F10 the last.
  S().Press("F3");
  ASSERT_TRUE(S().WaitForText(1, 23, kAddPrompt1));
  ASSERT_TRUE(S().WaitForText(21, 24, kAddPrompt2));
  EXPECT_EQ(S().LastScreen().Attr(11, 2), kAttrInput) << "the field being edited";
  const std::vector<std::pair<std::string, std::string>> names = {
      {"Smith", "John"}, {"Adams", "Ann"}, {"Brown", "Bob"}};
  for (std::size_t i = 0; i < names.size(); ++i) {
    S().Type(names[i].first);
    S().Press("Tab");
    S().Type(names[i].second);
    ASSERT_TRUE(CardShows(names[i].first, names[i].second));
    if (i + 1 < names.size()) {
      S().Press("F9");
      ASSERT_TRUE(S().WaitUntil(
          [](const Screen& s) {
            return s.Text(11, 2, 27) == std::string(27, ' ') && s.Text(1, 23, 44) == kAddPrompt1;
          },
          "a blank form after F9"));
    } else {
      S().Press("F10");
    }
  }
  ASSERT_TRUE(PromptsCleared());
  ASSERT_TRUE(CardShows("Brown", "Bob"));
  // The screen is drawn again without the empty-file banner.
  ASSERT_TRUE(BannerGone());
  EXPECT_EQ(S().LastScreen().Attr(11, 2), kAttrData);
  EXPECT_EQ(S().LastScreen().Attr(10, 2), kAttrFrame);

  // Browsing in name order, round the end and back.
  S().Press("Down");
  ASSERT_TRUE(CardShows("Smith", "John"));
  S().Press("Down");
  ASSERT_TRUE(CardShows("Adams", "Ann"));
  S().Press("Up");
  ASSERT_TRUE(CardShows("Smith", "John"));

  // Edit: the form overwrites, it does not insert.
  S().Press("F2");
  ASSERT_TRUE(S().WaitForText(1, 23, kEditPrompt));
  S().Press("Tab");
  S().Type("Jack");
  ASSERT_TRUE(FieldShows(11, 3, 27, "Jack"));
  S().Press("F10");
  ASSERT_TRUE(PromptsCleared());
  ASSERT_TRUE(CardShows("Smith", "Jack"));

  // Delete the card before it; the one after it is shown next.
  S().Press("Up");
  ASSERT_TRUE(CardShows("Brown", "Bob"));
  S().Press("F4");
  ASSERT_TRUE(S().WaitForText(11, 23, "Are you sure? "));
  S().Type("Y");
  ASSERT_TRUE(CardShows("Smith", "Jack"));
  ASSERT_TRUE(PromptsCleared());

  // Help: the delivered text, 23 lines a page.
  const std::vector<std::string> help = HelpLines();
  ASSERT_GE(help.size(), 46u) << "the help text has fewer than two pages";
  auto page_rows = [&help](std::size_t page) {
    std::vector<std::string> rows;
    for (std::size_t line = page * 23; line < page * 23 + 23; ++line) {
      std::string text = line < help.size() ? help[line].substr(0, 80) : "";
      while (!text.empty() && text.back() == ' ') text.pop_back();
      rows.push_back(text);
    }
    return rows;
  };
  auto shows_page = [&](std::size_t page) {
    return [rows = page_rows(page)](const Screen& s) {
      for (int row = 1; row <= 23; ++row) {
        if (s.Row(row) != rows[static_cast<std::size_t>(row) - 1]) return false;
      }
      return s.Text(1, 25, 41) == kHelpFooterLeft && s.Text(42, 25, 38) == kHelpFooterRight;
    };
  };
  S().Press("F1");
  ASSERT_TRUE(S().WaitUntil(shows_page(0), "help page 1"));
  EXPECT_EQ(S().LastScreen().Attr(22, 25), kAttrInput);
  S().Press("NPage");
  ASSERT_TRUE(S().WaitUntil(shows_page(1), "help page 2"));
  S().Press("PPage");
  ASSERT_TRUE(S().WaitUntil(shows_page(0), "help page 1 again"));
  S().Press("Escape");
  ASSERT_TRUE(CardShows("Smith", "Jack"));
  EXPECT_EQ(S().LastScreen().Text(50, 2, 29), kTitle);

  // Quit with confirmation.
  S().Press("F10");
  ASSERT_TRUE(S().WaitForText(24, 24, "Are you sure you want to quit? "));
  S().Type("Y");
  ASSERT_EQ(S().WaitForExit(), 0);

  // The quit cleared the screen: the shell carries on at the top of a
  // normal screen.
  ASSERT_TRUE(S().WaitForText(1, 1, std::string(TmuxSession::kEndMarker)));
  for (int row = 2; row <= 25; ++row) EXPECT_EQ(S().LastScreen().Row(row), "") << "row " << row;
  ExpectTerminalRestored();

  // QDEX.DAT: the header, then every card written, back to back.
  const std::vector<std::uint8_t> data = FileBytes(S().DataFile("QDEX.DAT"));
  ASSERT_EQ(data.size(), kHeaderBytes + 39 + 38 + 38 + 39);
  EXPECT_EQ(data[0], 0x01);
  EXPECT_EQ(data[1], 0x02);
  const std::vector<RawCard> records = ParseCardsBackToBack(data);
  const std::vector<std::pair<std::string, std::string>> written = {
      {"Smith", "John"}, {"Adams", "Ann"}, {"Brown", "Bob"}, {"Smith", "Jack"}};
  ASSERT_EQ(records.size(), written.size());
  for (std::size_t i = 0; i < records.size(); ++i) {
    SCOPED_TRACE("record " + std::to_string(i + 1));
    EXPECT_EQ(records[i].Fields[0], written[i].first);
    EXPECT_EQ(records[i].Fields[1], written[i].second);
    for (std::size_t f = 2; f < 23; ++f) EXPECT_EQ(records[i].Fields[f], "") << "field " << f + 1;
    EXPECT_EQ(records[i].Date, kTestToday.Value);  // the faked day
  }

  // QDEX.IDX: the two live cards, and holes for the deleted card and the
  // old version of the edited one, each with the bytes it freed.
  const std::vector<RawEntry> expected = {{kHoleKey, 1024, 39},
                                          {RawNameKey("Adams", "Ann"), 1063, 38},
                                          {kHoleKey, 1101, 38},
                                          {RawNameKey("Smith", "Jack"), 1139, 39}};
  EXPECT_EQ(ParseIndexByPosition(FileBytes(S().DataFile("QDEX.IDX"))), expected);
}

TEST_F(QdexJourney, ClosedTerminalKeepsTheNewCard) {
  S().Start(qdex_);
  ASSERT_TRUE(S().WaitForText(50, 22, kEmptyBanner));
  S().Press("F3");
  ASSERT_TRUE(S().WaitForText(1, 23, kAddPrompt1));
  S().Type("Closed");
  S().Press("Tab");
  S().Type("Carl");
  ASSERT_TRUE(CardShows("Closed", "Carl"));
  S().Press("F10");
  ASSERT_TRUE(PromptsCleared());
  ASSERT_TRUE(CardShows("Closed", "Carl"));

  // The window goes away without a quit: the terminal hangs up.
  S().ClosePane();
  ASSERT_TRUE(S().WaitForProcessEnd()) << "qdex is still running after the hang-up";
  const std::vector<std::uint8_t> index = FileBytes(S().DataFile("QDEX.IDX"));
  const std::vector<RawEntry> one_card = {{RawNameKey("Closed", "Carl"), 1024, 40}};
  EXPECT_EQ(ParseIndexByPosition(index), one_card);
  EXPECT_EQ(FileBytes(S().DataFile("QDEX.DAT")).size(), kHeaderBytes + 40);

  // The next start shows the card at once; a run that only looks writes
  // nothing.
  S().Start(qdex_);
  ASSERT_TRUE(CardShows("Closed", "Carl"));
  EXPECT_TRUE(BannerGone());
  S().Press("F10");
  ASSERT_TRUE(S().WaitForText(24, 24, "Are you sure you want to quit? "));
  S().Type("Y");
  ASSERT_EQ(S().WaitForExit(), 0);
  EXPECT_EQ(FileBytes(S().DataFile("QDEX.IDX")), index);
}

TEST_F(QdexJourney, TerminationSignalSavesTheIndex) {
  MakeStore(S().DataDir(), {{"Baker", "Beth"}, {"Carter", "Cody"}});
  S().Start(qdex_);
  ASSERT_TRUE(CardShows("Baker", "Beth"));
  S().Press("F3");
  ASSERT_TRUE(S().WaitForText(1, 23, kAddPrompt1));
  S().Type("Able");
  S().Press("Tab");
  S().Type("Abe");
  S().Press("F10");
  ASSERT_TRUE(PromptsCleared());
  ASSERT_TRUE(CardShows("Able", "Abe"));
  // The add is committed when it ends: its entry is on disk already.
  EXPECT_EQ(ParseIndexByPosition(FileBytes(S().DataFile("QDEX.IDX"))).size(), 3u);

  S().Signal(SIGTERM);
  ASSERT_EQ(S().WaitForExit(), 128 + SIGTERM);
  const std::vector<RawEntry> entries = ParseIndexByPosition(FileBytes(S().DataFile("QDEX.IDX")));
  const std::vector<RawEntry> expected = {{RawNameKey("Baker", "Beth"), 1024, 39},
                                          {RawNameKey("Carter", "Cody"), 1063, 40},
                                          {RawNameKey("Able", "Abe"), 1103, 37}};
  EXPECT_EQ(entries, expected);
  ASSERT_TRUE(S().WaitForText(1, 1, std::string(TmuxSession::kEndMarker)));
  ExpectTerminalRestored();
}

TEST_F(QdexJourney, FatalErrorEndsWithRuntimeError) {
  MakeStore(S().DataDir(), {{"Baker", "Beth"}});
  // One byte more than a whole entry.
  std::vector<std::uint8_t> index = FileBytes(S().DataFile("QDEX.IDX"));
  ASSERT_EQ(index.size(), kIndexRecord);
  index.push_back(0);
  WriteBytes(S().DataFile("QDEX.IDX"), index);
  const std::vector<std::uint8_t> data = FileBytes(S().DataFile("QDEX.DAT"));

  S().Start(qdex_);
  ASSERT_EQ(S().WaitForExit(), 100);
  ASSERT_TRUE(S().WaitForAnywhere(std::string(TmuxSession::kEndMarker)));
  const Screen& end = S().LastScreen();
  bool reported = false;
  for (int row = 1; row <= end.Rows(); ++row) {
    reported = reported || end.Row(row) == "Runtime error 100 at LoadIndex.";
  }
  EXPECT_TRUE(reported) << end.Dump();
  // The last screen stays on the normal screen (its top rows scrolled up by
  // the line that names the file).
  // The last screen stays (its top rows scrolled up by the line after the
  // report, which names the file).
  EXPECT_TRUE(S().WaitForHistory("Loading data and index files...")) << "the last screen stays";
  EXPECT_TRUE(
      S().WaitForHistory("Runtime error 100 at LoadIndex.\nqdex: " + S().DataFile("QDEX.IDX") +
                         ": disk read error (the file ends too soon)\n"));
  ExpectTerminalRestored();
  EXPECT_EQ(FileBytes(S().DataFile("QDEX.DAT")), data);
  EXPECT_EQ(FileBytes(S().DataFile("QDEX.IDX")), index);
}

}  // namespace
}  // namespace qdex::test
