// A disk that fills up: the test kit's file system itself, and a change of
// the store that finds no room (KeepChange), which must leave the pair and
// the index in memory as they were, or stay fatal where it cannot.
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/pc_error.h"
#include "store/card_ops.h"
#include "store/data_file.h"
#include "tests/support/cards.h"
#include "tests/support/faulty_file_system.h"
#include "tests/support/full_disk_file_system.h"
#include "tests/support/temp_dir.h"

namespace qdex::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Filled(std::size_t n, std::uint8_t value) { return Bytes(n, value); }

std::unique_ptr<FileHandle> Create(FileSystem& fs, const std::string& path) {
  int error = 0;
  auto file = fs.Open(path, OpenMode::Create, &error);
  EXPECT_NE(file, nullptr) << error;
  return file;
}

TEST(FullDiskFileSystemTest, WritesNeedingNewBytesFailOnceTheBudgetIsSpent) {
  TempDir dir;
  FullDiskFileSystem disk;
  auto file = Create(disk, "f");
  ASSERT_EQ(file->WriteAt(0, Filled(100, 'a')).Error, 0) << "unlimited at first";
  disk.SetFree(30);

  // Inside the existing bytes: no room needed.
  EXPECT_EQ(file->WriteAt(50, Filled(50, 'b')).Error, 0);
  // Past the end: what fits is written, then the disk is full.
  IoResult put = file->WriteAt(90, Filled(50, 'c'));
  EXPECT_EQ(put.Error, ENOSPC);
  EXPECT_EQ(put.Count, 40u) << "10 old bytes and the 30 free ones";
  EXPECT_EQ(disk.Free(), 0);
  EXPECT_EQ(ReadBytes("f").size(), 130u);
  EXPECT_EQ(file->WriteAt(130, Filled(1, 'd')).Error, ENOSPC);
  EXPECT_EQ(disk.Refusals(), 2u);

  // A file cut or removed gives its bytes back.
  EXPECT_EQ(file->Truncate(120), 0);
  EXPECT_EQ(disk.Free(), 10);
  EXPECT_EQ(file->Truncate(200), ENOSPC) << "growing by a cut needs room too";
  auto other = Create(disk, "g");
  ASSERT_EQ(other->WriteAt(0, Filled(10, 'e')).Error, 0);
  EXPECT_EQ(disk.Free(), 0);
  ASSERT_EQ(disk.Remove("f"), 0);
  EXPECT_EQ(disk.Free(), 120);

  // Renamed over a file: the file replaced gives its bytes back.
  auto third = Create(disk, "h");
  ASSERT_EQ(third->WriteAt(0, Filled(20, 'f')).Error, 0);
  ASSERT_EQ(disk.Rename("h", "g"), 0);
  EXPECT_EQ(disk.Free(), 110);

  disk.Unlimit();
  EXPECT_EQ(other->WriteAt(0, Filled(5000, 'g')).Error, 0);
}

// The store of every case: three cards, the long BRAVO deleted into a
// hole, everything committed.
class KeepChangeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SeedCards(".", {MakeCard("ALFA"), MakeCard("BRAVO", "", "a long note for a long hole"),
                    MakeCard("CHARLIE")});
    OpenStore(store, kDataFileName, kIndexFileName);
    CardRecord card;
    ASSERT_TRUE(ReadCardByKey(store, card, "BRAVO"));
    DeleteCard(store, card);
    CommitStore(store);
    ASSERT_TRUE(ReadCardByKey(store, card, "CHARLIE"));
    data = ReadBytes(kDataFileName);
    index = ReadBytes(kIndexFileName);
    entries = Entries();
  }

  // Every entry in pre-order with its place, and the cursor's key.
  std::vector<std::string> Entries() {
    std::vector<std::string> out;
    for (NodeRef at : PreOrder(store.Index())) {
      const IndexNode& node = store.Index()[at];
      out.push_back(node.Key.Str() + "@" + std::to_string(node.Pos) + "+" +
                    std::to_string(node.Len));
    }
    out.push_back("cursor " + store.Index().CurrentEntry().Key.Str());
    out.push_back("count " + std::to_string(store.Index().Count));
    return out;
  }

  void ExpectAsBefore() {
    EXPECT_EQ(Entries(), entries);
    EXPECT_EQ(ReadBytes(kIndexFileName), index);
    EXPECT_EQ(store.DataSize(), static_cast<std::int64_t>(data.size()));
    EXPECT_EQ(ReadBytes(kDataFileName).size(), data.size());
  }

  TempDir dir;
  ScopedEnv path{"PATH", ""};
  FullDiskFileSystem disk;
  Store store{disk};
  Bytes data;
  Bytes index;
  std::vector<std::string> entries;
};

void AddShort(Store& store) {
  CardRecord card = MakeCard("DELTA");
  AddCard(store, card);
}

void AddLong(Store& store) {
  CardRecord card = MakeCard("ECHO", "", std::string(34, 'x'));
  card.Notes[1].Assign(std::string(34, 'y'));
  AddCard(store, card);
}

struct RoomCase {
  const char* Name;
  std::function<void(Store&)> Change;
  std::int64_t Free;
  const char* File;    // what the report names
  bool DataUnchanged;  // false: only bytes inside the hole differ
  std::vector<std::string> NamesKept;
};

void PrintTo(const RoomCase& c, std::ostream* os) { *os << c.Name; }

class KeepChangeRoomTest : public KeepChangeTest, public ::testing::WithParamInterface<RoomCase> {};

const RoomCase kRoomCases[] = {
    {"AppendedCardFindsNoRoom", AddLong, 0, kDataFileName, true, {"ALFA", "CHARLIE", "ECHO"}},
    {"AppendedCardFindsRoomForPartOfIt",
     AddLong,
     12,
     kDataFileName,
     true,
     {"ALFA", "CHARLIE", "ECHO"}},
    {"AppendedCardFindsNoRoomForTheIndex",
     AddLong,
     200,
     kIndexFileName,
     true,
     {"ALFA", "CHARLIE", "ECHO"}},
    {"CardInAHoleFindsNoRoomForTheIndex",
     AddShort,
     0,
     kIndexFileName,
     false,
     {"ALFA", "CHARLIE", "DELTA"}},
    {"DeletionFindsNoRoomForTheIndex",
     [](Store& s) {
       CardRecord card;
       DeleteCard(s, card);
     },
     0,
     kIndexFileName,
     true,
     {"ALFA"}},
};

TEST_P(KeepChangeRoomTest, NothingChangesUntilThereIsRoom) {
  const RoomCase& c = GetParam();
  disk.SetFree(c.Free);
  std::optional<UnkeptChange> unkept = KeepChange(store, [&] { c.Change(store); });
  ASSERT_TRUE(unkept.has_value());
  EXPECT_EQ(unkept->File, std::string(c.File));
  EXPECT_EQ(unkept->HostErrno, ENOSPC);
  ExpectAsBefore();
  if (c.DataUnchanged) {
    EXPECT_EQ(ReadBytes(kDataFileName), data);
  }
  EXPECT_FALSE(Exists(std::string(kIndexFileName) + ".new"));

  disk.Unlimit();
  EXPECT_FALSE(KeepChange(store, [&] { c.Change(store); }).has_value());
  ShutStore(store);
  Store reopened(HostFileSystem());
  OpenStore(reopened, kDataFileName, kIndexFileName);
  EXPECT_EQ(LiveNames(reopened), c.NamesKept);
}

INSTANTIATE_TEST_SUITE_P(Cases, KeepChangeRoomTest, ::testing::ValuesIn(kRoomCases),
                         [](const ::testing::TestParamInfo<RoomCase>& case_info) {
                           return std::string(case_info.param.Name);
                         });

// Failures that are not a full disk end the program as before.
TEST_F(KeepChangeTest, OtherFailuresStayFatal) {
  ShutStore(store);
  for (int error : {EIO, EFBIG, EACCES}) {
    SCOPED_TRACE(error);
    FaultyFileSystem faulty;
    Store other(faulty);
    OpenStore(other, kDataFileName, kIndexFileName);
    faulty.Arm({1, error, true, OpBit(FsOp::Write)});
    EXPECT_THROW(KeepChange(other, [&] { AddLong(other); }), RuntimeError);
    faulty.Disarm();
    ShutStore(other);
  }
}

}  // namespace
}  // namespace qdex::test
