// The store opened for reading only: found and checked as every open, no
// lock taken, and no operation that would write to either file let through.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/pc_error.h"
#include "store/card_ops.h"
#include "store/data_file.h"
#include "store/header.h"
#include "store/pack.h"
#include "tests/support/cards.h"
#include "tests/support/raw_format.h"
#include "tests/support/temp_dir.h"

namespace qdex::test {
namespace {

// One index record written by hand: the key, then Pos and Len.
Bytes IndexRecord(const std::string& key, std::int32_t pos, std::int16_t len) {
  // Zero-filled first, so the bytes between the counted key and offset 21 stay 0. The copy has no
  // bounds check: a key of more than 20 characters would run into Pos.
  Bytes record(kRawIndexRecordBytes, 0);
  const Bytes counted = Counted(key);
  std::copy(counted.begin(), counted.end(), record.begin());
  // Pos goes in low byte first at offsets 21 to 24: 1,000,000 is 0x000F4240, stored as 40 42 0F
  // 00. The cast to unsigned keeps the shift free of sign bits.
  for (int i = 0; i < 4; ++i) {
    record[21 + static_cast<std::size_t>(i)] =
        static_cast<std::uint8_t>(static_cast<std::uint32_t>(pos) >> (8 * i));
  }
  record[25] = static_cast<std::uint8_t>(len & 0xFF);
  record[26] = static_cast<std::uint8_t>((len >> 8) & 0xFF);
  return record;
}

class ReadOnlyStoreTest : public ::testing::Test {
 protected:
  // Two cards, and an entry whose record would lie past the end of the
  // data file.
  void SetUp() override {
    SeedNames(".", {{"Baker", "Bo"}, {"Adams", "Al"}});
    Bytes index = ReadBytes(kIndexFileName);
    const Bytes stray = IndexRecord("ZED", 1'000'000, 40);
    index.insert(index.end(), stray.begin(), stray.end());
    WriteBytes(kIndexFileName, index);
    // Taken after the stray entry is appended, so a store that quietly dropped or mended that
    // entry would fail the later comparisons.
    data_before = ReadBytes(kDataFileName);
    index_before = ReadBytes(kIndexFileName);
  }

  TempDir dir;
  ScopedEnv path{"PATH", ""};
  Bytes data_before;
  Bytes index_before;
};

TEST_F(ReadOnlyStoreTest, OpensCheckedAndUnlocked) {
  Store reader(HostFileSystem());
  const ReadOnlyOpen opened = OpenStoreReadOnly(reader, kDataFileName, kIndexFileName);
  ASSERT_EQ(opened.Refusal, ReadOnlyRefusal::None) << opened.Path;
  EXPECT_EQ(reader.DamagedEntries(), 1) << "the index is checked as every open checks it";
  // Two seeded cards plus the stray: a damaged entry is counted but stays in the index.
  EXPECT_EQ(EntryCount(reader.Index()), 3);
  EXPECT_EQ(reader.Header().PrintDevice.View(), "PRN");

  // No lock: another program opens the pair while the reader has it.
  Store writer(HostFileSystem());
  // The byte comparisons below cover this writer too, so its open and shut must also leave both
  // files as they were.
  OpenStore(writer, kDataFileName, kIndexFileName);
  ShutStore(writer);

  CloseStore(reader);
  EXPECT_FALSE(StoreIsOpen(reader));
  EXPECT_EQ(ReadBytes(kDataFileName), data_before);
  EXPECT_EQ(ReadBytes(kIndexFileName), index_before) << "closing saved nothing";
}

struct WriteAttempt {
  const char* Name;
  std::function<void(Store&)> Try;
};

// Each attempt must end in a RuntimeError. KeepChange gets an empty callback, so the refusal has
// to come from KeepChange itself. DeleteCard is followed by a commit, and the case passes
// whichever of the two throws.
const WriteAttempt kWriteAttempts[] = {
    {"AddCard",
     [](Store& store) {
       CardRecord card = MakeCard("Clark");
       AddCard(store, card);
     }},
    {"DeleteCard",
     [](Store& store) {
       CardRecord card;
       FirstCard(store, card);
       DeleteCard(store, card);
       CommitStore(store);
     }},
    {"CommitStore", [](Store& store) { CommitStore(store); }},
    {"KeepChange", [](Store& store) { KeepChange(store, [] {}); }},
    {"WriteHeader", [](Store& store) { WriteHeader(store, EncodeHeader(store.Header())); }},
    {"PackStore", [](Store& store) { PackStore(store); }},
    {"ReleaseStore", [](Store& store) { ReleaseStore(store); }},
};

TEST_F(ReadOnlyStoreTest, EveryWriteIsRefused) {
  for (const WriteAttempt& attempt : kWriteAttempts) {
    SCOPED_TRACE(attempt.Name);
    // A new reader for each attempt, so no state left by one refusal can affect the next.
    Store reader(HostFileSystem());
    ASSERT_EQ(OpenStoreReadOnly(reader, kDataFileName, kIndexFileName).Refusal,
              ReadOnlyRefusal::None);
    try {
      attempt.Try(reader);
      // Records the failure without leaving the loop, so the reader is still closed and the
      // remaining attempts still run.
      ADD_FAILURE() << "a read-only store let a write through";
    } catch (const RuntimeError& error) {
      EXPECT_EQ(error.Code, kErrAccessDenied);
    }
    // Closed before the files are compared, so a write held back until closing would show as well.
    CloseStore(reader);
    EXPECT_EQ(ReadBytes(kDataFileName), data_before);
    EXPECT_EQ(ReadBytes(kIndexFileName), index_before);
  }
}

struct RefusalCase {
  const char* Name;
  // Runs after the pair is seeded and before any store opens it.
  std::function<void()> Spoil;
  ReadOnlyRefusal Refusal;
  // The bare file name, without its directory. A missing index is also reported under the data
  // file's name.
  std::string Path;
};

const RefusalCase kRefusals[] = {
    {"no data file", [] { std::remove(kDataFileName); }, ReadOnlyRefusal::NoDataFile,
     kDataFileName},
    {"no index file", [] { std::remove(kIndexFileName); }, ReadOnlyRefusal::NoIndexFile,
     kDataFileName},
    {"a data file shorter than its header", [] { WriteBytes(kDataFileName, Bytes(1023, 0)); },
     ReadOnlyRefusal::TooShort, kDataFileName},
    // Written once the holder has the pair (below).
    {"the pack files of a program that holds the pair", [] {}, ReadOnlyRefusal::PackPending,
     kDataFileName},
};

TEST_F(ReadOnlyStoreTest, RefusalsCreateNothing) {
  for (const RefusalCase& c : kRefusals) {
    SCOPED_TRACE(c.Name);
    // Declared before both stores, so it is destroyed after them on each pass. The next case seeds
    // its own pair and inherits no damage.
    TempDir here;
    SeedNames(".", {{"Adams", "Al"}});
    c.Spoil();
    // The holder keeps the pack's files from being put right.
    Store holder(HostFileSystem());
    if (c.Refusal == ReadOnlyRefusal::PackPending) {
      OpenStore(holder, kDataFileName, kIndexFileName);
      // An empty file is enough for the refusal; its contents play no part in this case.
      WriteBytes(std::string(kIndexFileName) + kPackSuffix, {});
    }
    // Noted after the spoiling: a file the case removed must still be absent after the refusal,
    // and one it left must still be there.
    const bool had_data = Exists(kDataFileName);
    const bool had_index = Exists(kIndexFileName);
    Store reader(HostFileSystem());
    const ReadOnlyOpen opened = OpenStoreReadOnly(reader, kDataFileName, kIndexFileName);
    EXPECT_EQ(opened.Refusal, c.Refusal);
    // With no slash in the path, rfind gives npos, and npos + 1 wraps to 0, so the whole string is
    // compared.
    EXPECT_EQ(opened.Path.substr(opened.Path.rfind('/') + 1), c.Path);
    EXPECT_FALSE(StoreIsOpen(reader));
    EXPECT_EQ(Exists(kDataFileName), had_data);
    EXPECT_EQ(Exists(kIndexFileName), had_index);
  }
}

}  // namespace
}  // namespace qdex::test
