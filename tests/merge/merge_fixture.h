// A fresh QDMERGE for each test: a temporary directory made current, a
// headless console with a key script, a fixed day, and helpers that write
// a source pair and a target store before the run and read the store back
// after it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "console/console.h"
#include "merge/merge.h"
#include "platform/files.h"
#include "store/card_ops.h"
#include "store/card_record.h"
#include "store/data_file.h"
#include "store/index_file.h"
#include "tests/support/cards.h"
#include "tests/support/headless_console.h"
#include "tests/support/temp_dir.h"
#include "tests/support/today.h"

namespace qdex::test {

// A card to put into a file: names, first note line, the day it was stored.
struct SeedCard {
  SeedCard(std::string last, std::string first = "", std::string note = "",
           PackedDate date = MakePackedDate(1988, 6, 1))
      : Last(std::move(last)), First(std::move(first)), Note(std::move(note)), Date(date) {}
  std::string Last;
  std::string First;
  std::string Note;
  PackedDate Date;
};

// A card as found in the store after the run.
struct StoredCard {
  std::string Last;
  std::string First;
  std::string Note;
  std::uint16_t Date;
  friend bool operator==(const StoredCard&, const StoredCard&) = default;
};

inline std::ostream& operator<<(std::ostream& out, const StoredCard& c) {
  return out << "{" << c.Last << "," << c.First << "," << c.Note << "," << c.Date << "}";
}

inline std::string Blanks(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

inline std::string PaddedTo(std::string text, int n) {
  text.resize(static_cast<std::size_t>(n), ' ');
  return text;
}

// The day the merge runs on.
inline constexpr PackedDate kMergeDay = MakePackedDate(1990, 2, 14);

// Cards added in order to the pair DATA/INDEX (created anew), each dated
// with its own day; the merge day is today again afterwards.
inline void WritePair(const std::string& data, const std::string& index,
                      const std::vector<SeedCard>& cards) {
  Store store(HostFileSystem());
  CreateStore(store, data, index);
  for (const SeedCard& seed : cards) {
    SetDateSource([date = seed.Date] { return date; });
    CardRecord card = MakeCard(seed.Last, seed.First, seed.Note);
    AddCard(store, card);
  }
  SetDateSource([] { return kMergeDay; });
  CloseStore(store);
}

// Every live card of the store in the current directory, in name order.
inline std::vector<StoredCard> CardsInStore() {
  Store store(HostFileSystem());
  OpenStore(store, kDataFileName, kIndexFileName);
  std::vector<StoredCard> cards;
  CardRecord card;
  FirstCard(store, card);
  for (std::int32_t i = 0; i < EntryCount(store.Index()); ++i) {
    cards.push_back(
        {card.LastName.Str(), card.FirstName.Str(), card.Notes[0].Str(), card.Date.Value});
    NextCard(store, card);
  }
  CloseStore(store);
  return cards;
}

// A headless console that keeps every screen sent to the terminal, so a
// test can see what stood on screen while the run went on. Its clock moves
// on 100 ms whenever the program reads it, so long work sends every change.
class CapturingConsole : public HeadlessConsole {
 public:
  std::int64_t NowMs() override { return clock_ += 100; }
  void Present(CellBuffer& screen) override {
    std::vector<std::string> rows;
    for (int row = 1; row <= kScreenRows; ++row) {
      std::string text;
      for (int column = 1; column <= kScreenColumns; ++column) {
        text.push_back(static_cast<char>(screen.CharAt(column, row)));
      }
      rows.push_back(text);
    }
    Screens.push_back(rows);
    HeadlessConsole::Present(screen);
  }
  std::vector<std::vector<std::string>> Screens;

 private:
  std::int64_t clock_ = 0;
};

class MergeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetDateSource([] { return kMergeDay; });
  }
  void TearDown() override {
    SetDateSource([] { return kTestToday; });
  }

  void MakeSource(const std::vector<SeedCard>& cards, const std::string& name = "OLD") {
    WritePair(name + ".DAT", name + ".IDX", cards);
  }
  void MakeTarget(const std::vector<SeedCard>& cards) {
    WritePair(kDataFileName, kIndexFileName, cards);
  }

  // Runs QDMERGE with these parameters; a wait for a key after the script's
  // last one fails the test.
  int Run(const std::vector<std::string>& arguments) {
    merger.Arguments = arguments;
    int code = -1;
    EXPECT_TRUE(RunsToScriptEnd(con, [&] { code = RunQdmerge(merger); }));
    return code;
  }

  TempDir dir;
  ScopedEnv path{"PATH", ""};
  ScopedEnv vmode{"VMODE", ""};
  CapturingConsole device;
  Console con{device};
  Store store{HostFileSystem()};
  Merger merger{store, con};
};

// The pair in the current directory holds no hole and each card's bytes
// back to back from offset 1024: what a pack leaves.
inline void ExpectPacked(std::size_t cards) {
  std::vector<std::uint8_t> index = ReadBytes(kIndexFileName);
  EXPECT_EQ(index.size(), cards * kIndexRecordSize);
  std::int64_t expected_end = 1024;
  std::vector<std::int64_t> ends;
  for (std::size_t at = 0; at + kIndexRecordSize <= index.size(); at += kIndexRecordSize) {
    IndexNode node = DecodeIndexRecord(
        std::span<const std::uint8_t, kIndexRecordSize>(&index[at], kIndexRecordSize));
    EXPECT_FALSE(IsHoleKey(node.Key.View()));
    expected_end += node.Len;
  }
  EXPECT_EQ(static_cast<std::int64_t>(ReadBytes(kDataFileName).size()), expected_end);
}

}  // namespace qdex::test
