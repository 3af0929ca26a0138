// The pack's progress where qdex and qdmerge show it.
#include "views/pack_screen.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/screen.h"
#include "store/card_ops.h"
#include "store/data_file.h"
#include "store/pack.h"
#include "tests/store/holes_fixture.h"
#include "tests/support/cards.h"
#include "tests/support/headless_console.h"
#include "tests/support/temp_dir.h"

namespace qdex::test {
namespace {

// Where qdex and qdmerge show the pack's progress.
constexpr PackScreen kBrowserPackScreen = {{1, 24, 80, 25}, 1, 24, 22, 24};
constexpr PackScreen kMergePackScreen = {{50, 19, 80, 20}, 50, 19, 71, 19};

// A console whose clock moves on 100 ms whenever it is read, so that every
// progress update reaches the terminal; it keeps row 24 of each screen sent.
class ProgressConsole : public HeadlessConsole {
 public:
  std::int64_t NowMs() override { return now_ += 100; }
  void Present(CellBuffer& screen) override {
    std::string row;
    for (int c = 1; c <= kScreenColumns; ++c)
      row.push_back(static_cast<char>(screen.CharAt(c, 24)));
    Rows.push_back(row);
    HeadlessConsole::Present(screen);
  }
  std::vector<std::string> Rows;

 private:
  std::int64_t now_ = 0;
};

struct PackScreenTest : ::testing::Test {
  TempDir dir;
  ProgressConsole device;
  Console con{device};
};

TEST_F(PackScreenTest, CounterCountsFromOneAndIsClearedAtTheEnd) {
  Store store(HostFileSystem());
  MakeStoreWithHoles(store);
  OpenStore(store, kDataFileName, kIndexFileName);
  PackStore(store, PackProgressOn(con, kBrowserPackScreen));

  std::vector<std::string> counters;
  for (const std::string& row : device.Rows) {
    std::string at22 = row.substr(21, 8);
    if (at22.find("cards") != std::string::npos && (counters.empty() || counters.back() != at22)) {
      counters.push_back(at22);
    }
  }
  EXPECT_EQ(counters, (std::vector<std::string>{"1 cards ", "2 cards ", "3 cards "}));
  ASSERT_FALSE(device.Rows.empty());
  EXPECT_EQ(device.Rows.front().substr(0, 20), "Creating backup ... ");
  EXPECT_EQ(ScreenRow(con, 24), std::string(80, ' '));
  EXPECT_EQ(ScreenAttr(con, 1, 24), ScreenAttr(con, 80, 25));
}

TEST_F(PackScreenTest, MergeScreenPositions) {
  Store store(HostFileSystem());
  MakeStoreWithHoles(store);
  OpenStore(store, kDataFileName, kIndexFileName);
  WriteAt(con, 1, 19, 7, std::string(80, 'x'));
  PackStore(store, PackProgressOn(con, kMergePackScreen));
  // Only columns 50 to 80 of the message row were used and cleared.
  EXPECT_EQ(ScreenText(con, 1, 19, 49), std::string(49, 'x'));
  EXPECT_EQ(ScreenText(con, 50, 19, 31), std::string(31, ' '));
  EXPECT_EQ(LiveNames(store), (std::vector<std::string>{"ALPHA", "BRAVO", "CHARLIE"}));
}

}  // namespace
}  // namespace qdex::test
