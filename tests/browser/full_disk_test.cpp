// F3, F2 and F4 on a disk that is full: the change that cannot be kept is
// told on row 25, the pair on disk and the index in memory stay as they
// were, and the change is made once there is room (F10) or dropped (ESC).

#include <ostream>
#include <string>
#include <vector>

#include "browser/browser.h"
#include "store/index_file.h"
#include "tests/browser/browser_fixture.h"
#include "tests/browser/index_picture.h"
#include "tests/support/full_disk_file_system.h"

namespace qdex::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Room for the new card's bytes, but not for a new index file beside the
// old one.
std::int64_t RoomForOneCard(const char* last_name) {
  return EncodeCard(CardNamed(last_name)).Length;
}

struct FullDiskCase {
  const char* Name;
  KeyCode Command;
  // What is typed after the command up to the key that stores the change.
  std::function<void(HeadlessConsole&)> Type;
  // F9 stored the card: a blank form follows once it is kept.
  bool AnotherCard;
  std::int64_t Free;
  // Row 25 while the change waits.
  const char* Report;
  // Row 23 while the change waits.
  const char* Choice;
  // The card the form shows while it waits; empty for a deletion.
  const char* FormShows;
  std::vector<std::string> NamesKept;
};

void PrintTo(const FullDiskCase& c, std::ostream* os) { *os << c.Name; }

const std::vector<std::string> kBefore = {"Adams,Al", "Baker,Bo", "Clark,Cy"};

const FullDiskCase kCases[] = {
    {"AddAtTheEnd",
     kKeyF3,
     [](HeadlessConsole& d) { d.Type("Dunn").Key(kKeyF10); },
     false,
     0,
     "The card could not be saved: the disk is full (QDEX.DAT).",
     "PF10 -- Try again   ESC -- Drop the card",
     "Dunn",
     {"Adams,Al", "Baker,Bo", "Clark,Cy", "Dunn,"}},
    {"AddWithRoomForPartOfTheCard",
     kKeyF3,
     [](HeadlessConsole& d) { d.Type("Dunn").Key(kKeyF10); },
     false,
     10,
     "The card could not be saved: the disk is full (QDEX.DAT).",
     "PF10 -- Try again   ESC -- Drop the card",
     "Dunn",
     {"Adams,Al", "Baker,Bo", "Clark,Cy", "Dunn,"}},
    {"AddWithoutRoomForTheIndex",
     kKeyF3,
     [](HeadlessConsole& d) { d.Type("Dunn").Key(kKeyF9); },
     true,
     RoomForOneCard("Dunn"),
     "The card could not be saved: the disk is full (QDEX.IDX).",
     "PF10 -- Try again   ESC -- Drop the card",
     "Dunn",
     {"Adams,Al", "Baker,Bo", "Clark,Cy", "Dunn,"}},
    {"Edit",
     kKeyF2,
     [](HeadlessConsole& d) { d.Type("Z").Key(kKeyF10); },
     false,
     0,
     "The card could not be saved: the disk is full (QDEX.DAT).",
     "PF10 -- Try again   ESC -- Drop the card",
     "Zdams",
     {"Baker,Bo", "Clark,Cy", "Zdams,Al"}},
    {"Delete",
     kKeyF4,
     [](HeadlessConsole& d) { d.Type("Y"); },
     false,
     0,
     "The card could not be deleted: the disk is full (QDEX.IDX).",
     "PF10 -- Try again   ESC -- Keep the card",
     "",
     {"Baker,Bo", "Clark,Cy"}},
};

class FullDiskTest : public ::testing::TestWithParam<FullDiskCase> {
 protected:
  void SetUp() override {
    SeedCardsNamed({{"Adams", "Al"}, {"Baker", "Bo"}, {"Clark", "Cy"}}, ".");
    InitScreen(con);
    OpenStore(store, kDataFileName, kIndexFileName);
    FirstCard(store, browser.CurrentCard);
    DrawCardScreen(browser);
    ShowCardFields(con, browser.CurrentCard);
    data_before = ReadBytes(kDataFileName);
    index_before = ReadBytes(kIndexFileName);
    picture_before = Picture(store.Index());
  }

  // The change waits for F10 or ESC: what it shows, and that nothing has
  // changed on disk or in memory.
  void ExpectWaiting() {
    EXPECT_EQ(ScreenRow(con, 25), PaddedTo(GetParam().Report, 80)) << ScreenDump(con);
    EXPECT_EQ(Shown(1, 23, 80), PaddedTo(GetParam().Choice, 80));
    if (*GetParam().FormShows != '\0') {
      EXPECT_EQ(Shown(11, 2, 27), PaddedTo(GetParam().FormShows, 27));
    }
    EXPECT_EQ(ReadBytes(kDataFileName), data_before);
    EXPECT_EQ(ReadBytes(kIndexFileName), index_before);
    EXPECT_EQ(Picture(store.Index()), picture_before);
    EXPECT_EQ(store.DataSize(), static_cast<std::int64_t>(data_before.size()));
    EXPECT_FALSE(Exists(std::string(kIndexFileName) + ".new"));
  }

  std::string Shown(int column, int row, int count) const {
    return ScreenText(con, column, row, count);
  }

  TempDir dir;
  ScopedEnv path{"PATH", ""};
  ScopedEnv vmode{"VMODE", ""};
  HeadlessConsole device;
  Console con{device};
  FullDiskFileSystem disk;
  Store store{disk};
  Browser browser{store, con};
  Bytes data_before;
  Bytes index_before;
  IndexPicture picture_before;
};

TEST_P(FullDiskTest, ChangeIsKeptOnceThereIsRoom) {
  const FullDiskCase& c = GetParam();
  disk.SetFree(c.Free);
  c.Type(device);
  device.Then([&] {
    ExpectWaiting();
    disk.Unlimit();
  });
  device.Key(kKeyF10);
  if (c.AnotherCard) {
    device.Then([&] { EXPECT_EQ(Shown(11, 2, 27), Blanks(27)) << "a blank form for the next"; });
    device.Key(kKeyF2);
  }
  bool dispatched = false;
  ASSERT_TRUE(RunsToScriptEnd(con, [&] { dispatched = DispatchCommand(browser, c.Command); }));
  ASSERT_TRUE(dispatched);
  EXPECT_EQ(device.KeysLeft(), 0u);
  EXPECT_GT(disk.Refusals(), 0u);
  EXPECT_TRUE(browser.DataChanged);
  EXPECT_EQ(ScreenRow(con, 25), Blanks(80)) << "the report goes with the change";
  ShutStore(store);
  EXPECT_EQ(NamesOnDisk(), c.NamesKept);
}

TEST_P(FullDiskTest, EscapeDropsTheChange) {
  const FullDiskCase& c = GetParam();
  const CardRecord shown = browser.CurrentCard;
  disk.SetFree(c.Free);
  c.Type(device);
  device.Then([&] { ExpectWaiting(); });
  device.Key(kKeyEsc);
  bool dispatched = false;
  ASSERT_TRUE(RunsToScriptEnd(con, [&] { dispatched = DispatchCommand(browser, c.Command); }));
  ASSERT_TRUE(dispatched);
  EXPECT_EQ(device.KeysLeft(), 0u);
  EXPECT_FALSE(browser.DataChanged);
  EXPECT_TRUE(SameCard(browser.CurrentCard, shown));
  EXPECT_EQ(Picture(store.Index()), picture_before) << "the cursor is on the card shown";
  EXPECT_EQ(ScreenRow(con, 25), Blanks(80));
  EXPECT_EQ(ReadBytes(kDataFileName), data_before);
  EXPECT_EQ(ReadBytes(kIndexFileName), index_before);
  ShutStore(store);
  EXPECT_EQ(NamesOnDisk(), kBefore);
}

// Only F10 and ESC end the wait; other keys are refused with the beep.
TEST_P(FullDiskTest, OtherKeysAreRefusedWhileTheChangeWaits) {
  const FullDiskCase& c = GetParam();
  disk.SetFree(c.Free);
  c.Type(device);
  device.Then([&] { device.ClearTones(); });
  device.Key('x').Key(kKeyEnter).Key(kKeyF2);
  device.Then([&] {
    ExpectWaiting();
    ASSERT_EQ(device.Tones().size(), 3u);
    for (const LoggedTone& tone : device.Tones()) EXPECT_EQ(tone.Hz, 1000);
  });
  device.Key(kKeyEsc);
  ASSERT_TRUE(DispatchCommand(browser, c.Command));
  EXPECT_EQ(device.KeysLeft(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Changes, FullDiskTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<FullDiskCase>& case_info) {
                           return std::string(case_info.param.Name);
                         });

}  // namespace
}  // namespace qdex::test
