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
#include "tests/support/temp_dir.h"
#include "tests/support/tmux_session.h"

namespace qdex::test {
namespace {

constexpr std::size_t kHeaderBytes = 1024;
constexpr std::size_t kIndexRecord = 39;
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

std::uint16_t U16(const std::vector<std::uint8_t>& b, std::size_t at) {
  return static_cast<std::uint16_t>(b.at(at) | b.at(at + 1) << 8);
}

std::int32_t I32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(b.at(at)) |
                                   static_cast<std::uint32_t>(b.at(at + 1)) << 8 |
                                   static_cast<std::uint32_t>(b.at(at + 2)) << 16 |
                                   static_cast<std::uint32_t>(b.at(at + 3)) << 24);
}

struct Record {
  std::size_t Pos;
  std::size_t Length;
  std::vector<std::string> Fields;  // the 23 texts
  std::uint16_t Date;
};

// The packed cards from offset 1024 on, back to back: 0x02, the length
// word, 23 texts each ended by 0x1C, the date, 0x1C, 0x03.
std::vector<Record> ReadRecords(const std::vector<std::uint8_t>& data) {
  std::vector<Record> records;
  std::size_t at = kHeaderBytes;
  while (at < data.size()) {
    Record r{at, 0, {}, 0};
    if (data[at] != 0x02 || at + 3 > data.size()) {
      ADD_FAILURE() << "no record start at offset " << at;
      break;
    }
    r.Length = U16(data, at + 1);
    std::size_t p = at + 3;
    for (int field = 0; field < 23 && p < data.size(); ++field) {
      std::string text;
      while (p < data.size() && data[p] != 0x1C) text += static_cast<char>(data[p++]);
      r.Fields.push_back(text);
      ++p;
    }
    if (r.Fields.size() != 23 || p + 4 > data.size()) {
      ADD_FAILURE() << "record at offset " << at << " is cut short";
      break;
    }
    r.Date = U16(data, p);
    EXPECT_EQ(data[p + 2], 0x1C) << "record at offset " << at;
    EXPECT_EQ(data[p + 3], 0x03) << "record at offset " << at;
    EXPECT_EQ(p + 4 - at, r.Length) << "length word of the record at offset " << at;
    records.push_back(r);
    at = p + 4;
  }
  return records;
}

struct Entry {
  std::string Key;
  std::int32_t Pos;
  std::int16_t Len;
  friend bool operator==(const Entry&, const Entry&) = default;
  friend auto operator<=>(const Entry& a, const Entry& b) {
    return std::tie(a.Pos, a.Len, a.Key) <=> std::tie(b.Pos, b.Len, b.Key);
  }
};

std::ostream& operator<<(std::ostream& out, const Entry& e) {
  return out << "{\"" << e.Key << "\", " << e.Pos << ", " << e.Len << "}";
}

// QDEX.IDX: 39-byte entries, the key as length byte and 20 characters,
// then the position and the length; the links are not read.
std::vector<Entry> ReadIndex(const std::vector<std::uint8_t>& index) {
  EXPECT_EQ(index.size() % kIndexRecord, 0u) << "QDEX.IDX holds " << index.size() << " bytes";
  std::vector<Entry> entries;
  for (std::size_t at = 0; at + kIndexRecord <= index.size(); at += kIndexRecord) {
    const std::size_t length = std::min<std::size_t>(index[at], 20);
    std::string key(index.begin() + static_cast<std::ptrdiff_t>(at + 1),
                    index.begin() + static_cast<std::ptrdiff_t>(at + 1 + length));
    entries.push_back({key, I32(index, at + 21), static_cast<std::int16_t>(U16(index, at + 25))});
  }
  std::sort(entries.begin(), entries.end());
  return entries;
}

// The name key: 15 characters of the last name, filled with blanks, then 5
// of the first name, both in capitals.
std::string Key(std::string last, std::string first) {
  auto upper = [](std::string s) {
    for (char& c : s) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return s;
  };
  std::string key = upper(last.substr(0, 15));
  key.resize(15, ' ');
  return key + upper(first.substr(0, 5));
}

const std::string kHoleKey = " **FREE**";

std::uint16_t PackedToday() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return static_cast<std::uint16_t>(local.tm_year * 360 + (local.tm_mon + 1) * 32 + local.tm_mday);
}

// Cards stored through the store, as an earlier run would have left them.
void MakeStore(const std::string& dir,
               const std::vector<std::pair<std::string, std::string>>& names) {
  RecordingSpeaker speaker;
  Store store(HostFileSystem(), speaker);
  CreateStore(store, dir + "/QDEX.DAT", dir + "/QDEX.IDX");
  for (const auto& [last, first] : names) {
    CardRecord card = BlankCardRecord();
    card.LastName = last;
    card.FirstName = first;
    AddCard(store, card);
  }
  CloseStore(store);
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
  const std::uint16_t day_before = PackedToday();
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
  const std::uint16_t day_after = PackedToday();
  const std::vector<std::uint8_t> data = FileBytes(S().DataFile("QDEX.DAT"));
  ASSERT_EQ(data.size(), kHeaderBytes + 39 + 38 + 38 + 39);
  EXPECT_EQ(data[0], 0x01);
  EXPECT_EQ(data[1], 0x02);
  const std::vector<Record> records = ReadRecords(data);
  const std::vector<std::pair<std::string, std::string>> written = {
      {"Smith", "John"}, {"Adams", "Ann"}, {"Brown", "Bob"}, {"Smith", "Jack"}};
  ASSERT_EQ(records.size(), written.size());
  for (std::size_t i = 0; i < records.size(); ++i) {
    SCOPED_TRACE("record " + std::to_string(i + 1));
    EXPECT_EQ(records[i].Fields[0], written[i].first);
    EXPECT_EQ(records[i].Fields[1], written[i].second);
    for (std::size_t f = 2; f < 23; ++f) EXPECT_EQ(records[i].Fields[f], "") << "field " << f + 1;
    EXPECT_TRUE(records[i].Date == day_before || records[i].Date == day_after) << records[i].Date;
  }

  // QDEX.IDX: the two live cards, and holes for the deleted card and the
  // old version of the edited one, each with the bytes it freed.
  const std::vector<Entry> expected = {{kHoleKey, 1024, 39},
                                       {Key("Adams", "Ann"), 1063, 38},
                                       {kHoleKey, 1101, 38},
                                       {Key("Smith", "Jack"), 1139, 39}};
  EXPECT_EQ(ReadIndex(FileBytes(S().DataFile("QDEX.IDX"))), expected);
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
  const std::vector<Entry> one_card = {{Key("Closed", "Carl"), 1024, 40}};
  EXPECT_EQ(ReadIndex(index), one_card);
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
  const std::vector<std::uint8_t> index_before = FileBytes(S().DataFile("QDEX.IDX"));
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
  // The new card is in the data file; its entry is still only in memory.
  EXPECT_EQ(FileBytes(S().DataFile("QDEX.IDX")), index_before);

  S().Signal(SIGTERM);
  ASSERT_EQ(S().WaitForExit(), 128 + SIGTERM);
  const std::vector<Entry> entries = ReadIndex(FileBytes(S().DataFile("QDEX.IDX")));
  const std::vector<Entry> expected = {{Key("Baker", "Beth"), 1024, 39},
                                       {Key("Carter", "Cody"), 1063, 40},
                                       {Key("Able", "Abe"), 1103, 37}};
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
  EXPECT_TRUE(end.Contains("Loading data and index files...")) << "the last screen stays\n"
                                                               << end.Dump();
  ExpectTerminalRestored();
  EXPECT_EQ(FileBytes(S().DataFile("QDEX.DAT")), data);
  EXPECT_EQ(FileBytes(S().DataFile("QDEX.IDX")), index);
}

}  // namespace
}  // namespace qdex::test
