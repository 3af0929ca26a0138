// The data file and the store: creating, finding and opening the pair,
// the header block, commit and close, and an index too large for memory.
#include "store/data_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pc_error.h"
#include "store/card_ops.h"
#include "store/index_file.h"
#include "store/store_internal.h"
#include "tests/support/cards.h"
#include "tests/support/faulty_file_system.h"
#include "tests/support/temp_dir.h"
#include "tests/support/today.h"

namespace qdex::test {
namespace {

namespace fs = std::filesystem;

using Bytes = std::vector<std::uint8_t>;

std::uint16_t TodayValue() { return kTestToday.Value; }

// Low byte first: bytes 34 12 read as 0x1234. Nothing checks the range, so at + 1 must lie inside
// bytes.
std::uint16_t Le16(const Bytes& bytes, std::size_t at) {
  return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

// The block a new data file starts with, written out field by field.
Bytes DefaultHeaderBytes(std::uint16_t created) {
  // Starts as zeros, so any byte not set below, the unused tail of a text field included, is
  // expected to be zero in the file.
  Bytes b(kHeaderSize, 0);
  auto put16 = [&](std::size_t at, std::uint16_t v) {
    b[at] = static_cast<std::uint8_t>(v & 0xFF);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
  };
  // A text is stored as a length byte followed by its characters, with no terminator. "ATDT" at
  // 0x02F puts 4 there and the letters at 0x030 to 0x033.
  auto put_text = [&](std::size_t at, std::string_view text) {
    b[at] = static_cast<std::uint8_t>(text.size());
    for (std::size_t i = 0; i < text.size(); ++i)
      b[at + 1 + i] = static_cast<std::uint8_t>(text[i]);
  };
  put16(0x000, 0x0201);
  put16(0x002, created);
  put_text(0x006, "ATX4 L3 S7=10 S11=55 S6=1");
  put_text(0x02F, "ATDT");
  put16(0x038, 0xFFFF);
  put16(0x1F4, 15);
  const char* printer[] = {"\x1B\x40", "\x1B\x40", "\x1B\x47", "\x1B\x48",
                           "\x0E",     "",         "\x0F",     "\x1B\x30"};
  // The slots are 25 bytes apart, a length byte and room for 24 characters. The last starts at
  // 0x1FA + 175 = 0x2A9 and ends just before 0x2C2, where the next text begins.
  for (std::size_t k = 0; k < 8; ++k) put_text(0x1FA + 25 * k, printer[k]);
  put_text(0x2C2, "PRN");
  const std::uint16_t options[] = {1, 3, 1, 1, 2, 0, 1};
  for (std::size_t k = 0; k < 7; ++k) put16(0x2C8 + 2 * k, options[k]);
  return b;
}

// The new data file must be exactly the default block, dated today.
void ExpectDefaultDataFile(const std::string& path, std::uint16_t day_before) {
  Bytes bytes = ReadBytes(path);
  // The size must be settled before Le16 indexes into the bytes. A failed ASSERT leaves just this
  // helper; the calling test goes on.
  ASSERT_EQ(bytes.size(), kHeaderSize);
  // The date is taken from the file and checked by itself, then used to build the expected block,
  // so a mismatch in the full comparison is about some other field.
  std::uint16_t created = Le16(bytes, 2);
  EXPECT_TRUE(created == day_before || created == TodayValue()) << "CreatedDate " << created;
  EXPECT_EQ(bytes, DefaultHeaderBytes(created));
}

CardRecord MakeCard(std::string_view last) {
  CardRecord card = BlankCardRecord();
  card.LastName.Assign(last);
  card.City.Assign("SPRINGFIELD");
  return card;
}

// A pair in dir holding one card per last name.
void MakePair(const std::string& dir, std::initializer_list<const char*> names) {
  std::vector<CardRecord> cards;
  for (const char* name : names) cards.push_back(MakeCard(name));
  SeedCards(dir, std::move(cards));
}

// The defaulted comparison covers key, position and length, so comparing two vectors of these also
// checks the order of the records.
struct IndexRecord {
  std::string Key;
  std::int32_t Pos;
  std::int16_t Len;
  friend bool operator==(const IndexRecord&, const IndexRecord&) = default;
};

// Decodes the raw index without the store's own loader, so a mistake shared by saving and loading
// can't hide. In a record, byte 0 is the key's length, the key starts at byte 1, the position
// takes bytes 21 to 24 and the length bytes 25 and 26, both low byte first. A partial record at
// the end fails the size check and is then skipped by the loop.
std::vector<IndexRecord> ParseIndex(const Bytes& bytes) {
  EXPECT_EQ(bytes.size() % kIndexRecordSize, 0u);
  std::vector<IndexRecord> records;
  for (std::size_t at = 0; at + kIndexRecordSize <= bytes.size(); at += kIndexRecordSize) {
    std::string key(reinterpret_cast<const char*>(&bytes[at + 1]), bytes[at]);
    // Widening the top byte to unsigned makes the whole expression unsigned; the outer cast then
    // turns bit 31 into the sign, so FF FF FF FF gives -1.
    auto pos =
        static_cast<std::int32_t>(bytes[at + 21] | (bytes[at + 22] << 8) | (bytes[at + 23] << 16) |
                                  (static_cast<std::uint32_t>(bytes[at + 24]) << 24));
    auto len = static_cast<std::int16_t>(Le16(bytes, at + 25));
    records.push_back({key, pos, len});
  }
  return records;
}

// Gives the index in memory in the same form as ParseIndex. Holes are included, and since the two
// are compared as sequences, the file has to list its records in pre-order, not merely hold the
// same ones.
std::vector<IndexRecord> MemoryPreOrder(const NameIndex& index) {
  std::vector<IndexRecord> records;
  for (NodeRef at : PreOrder(index)) {
    records.push_back({std::string(index[at].Key.View()), index[at].Pos, index[at].Len});
  }
  return records;
}

// QDEX.* files in a directory.
std::set<std::string> StoreFilesIn(const std::string& dir) {
  std::set<std::string> names;
  // The iterator does not descend into subdirectories, so pairs that a test keeps in directories
  // below this one don't count.
  for (const auto& entry : fs::directory_iterator(dir)) {
    std::string name = entry.path().filename().string();
    // rfind with position 0 can match at the start of the name and nowhere else, which makes this
    // a prefix test.
    if (name.rfind("QDEX", 0) == 0) names.insert(name);
  }
  return names;
}

class DataFileTest : public ::testing::Test {
 protected:
  // The member order matters: path_ calls dir_.MakeDir while it is being built, so dir_ has to
  // come first. Destruction runs the other way, so the store goes before the environment is
  // restored and the directory object ends.
  TempDir dir_;
  // No stray QDEX.DAT of the host's PATH can be found.
  ScopedEnv path_{"PATH", dir_.MakeDir("empty")};
  Store store_{HostFileSystem()};
};

// The old content is longer than a header and has no zero bytes, so anything of it that survives
// shows up in the size or in the comparison of the block.
TEST_F(DataFileTest, CreateStoreWritesDefaultHeaderAndEmptyIndex) {
  // An existing file under the name is truncated; nothing is searched.
  WriteBytes(kDataFileName, Bytes(3000, 0x55));
  std::uint16_t day = TodayValue();
  CreateStore(store_, kDataFileName, kIndexFileName);

  ExpectDefaultDataFile(kDataFileName, day);
  EXPECT_EQ(ReadBytes(kIndexFileName).size(), 0u);
  EXPECT_TRUE(StoreIsOpen(store_));
  EXPECT_EQ(store_.DataSize(), static_cast<std::int64_t>(kHeaderSize));
  EXPECT_EQ(store_.Header().ComPort, kDialingDisabled);
  EXPECT_EQ(store_.Header().PrintDevice, "PRN");
  EXPECT_EQ(EntryCount(store_.Index()), 0);
}

TEST_F(DataFileTest, OpenStoreInEmptyDirectoryCreatesThePairHere) {
  std::uint16_t day = TodayValue();
  OpenStore(store_, kDataFileName, kIndexFileName);

  ExpectDefaultDataFile(kDataFileName, day);
  EXPECT_EQ(ReadBytes(kIndexFileName).size(), 0u);
  EXPECT_EQ(store_.DataPath(), kDataFileName);
  EXPECT_EQ(store_.Index().FileName, kIndexFileName);
  // The card is filled beforehand, so the comparison proves that FirstCard blanks it when the
  // store is empty, rather than leaving it alone.
  CardRecord card = MakeCard("LEFTOVER");
  FirstCard(store_, card);
  EXPECT_TRUE(SameCard(card, BlankCardRecord()));
}

// Each file is searched on its own: current directory first, then PATH.
struct SearchCase {
  const char* Name;
  const char* DataIn;       // ".", "a" or "b"
  const char* IndexIn;      // ".", "a", "b", or nullptr for nowhere
  const char* DecoyDataIn;  // another QDEX.DAT found later in the search, or nullptr
};

// Directory a comes before b on PATH. A decoy has to lie later in the search than DataIn, or it
// would rightly be the one found. With data in b and index in a, finding the index early must not
// end the search for the data file.
const SearchCase kSearchCases[] = {
    {"data on PATH, index nowhere", "a", nullptr, nullptr},
    {"data and index in different PATH directories", "a", "b", nullptr},
    {"data here, index on PATH", ".", "b", nullptr},
    {"data in the later PATH directory", "b", "a", nullptr},
    {"current directory before PATH", ".", ".", "a"},
    {"first PATH directory wins", "a", "a", "b"},
};

TEST_F(DataFileTest, OpenStoreSearchesDataAndIndexSeparately) {
  for (const SearchCase& c : kSearchCases) {
    SCOPED_TRACE(c.Name);
    // A directory per case keeps the files of one case from being found by the next.
    TempDir dir;
    std::string a = dir.MakeDir("a");
    std::string b = dir.MakeDir("b");
    ScopedEnv path("PATH", a + ":" + b);
    auto where = [&](std::string_view in) {
      return in == "." ? std::string(".") : dir.File(std::string(in));
    };
    // The path the store is expected to report. A file in the current directory is known by its
    // bare name, without the "./" that where() gives for copying.
    auto found_as = [&](std::string_view in, const char* name) {
      return in == "." ? std::string(name) : dir.File(std::string(in)) + "/" + name;
    };

    std::string pair = dir.MakeDir("pair");
    MakePair(pair, {"ABLE", "BAKER", "CHARLIE"});
    fs::copy_file(pair + "/" + kDataFileName, where(c.DataIn) + "/" + kDataFileName);
    if (c.IndexIn != nullptr) {
      fs::copy_file(pair + "/" + kIndexFileName, where(c.IndexIn) + "/" + kIndexFileName);
    }
    // The decoy is a valid data file with other cards, so opening it by mistake would not fail by
    // itself; the DataPath check below tells the two apart.
    if (c.DecoyDataIn != nullptr) {
      std::string decoy = dir.MakeDir("decoy");
      MakePair(decoy, {"XRAY", "YANKEE", "ZULU"});
      fs::copy_file(decoy + "/" + kDataFileName, where(c.DecoyDataIn) + "/" + kDataFileName);
    }
    Bytes data_before = ReadBytes(found_as(c.DataIn, kDataFileName));

    Store store(HostFileSystem());
    OpenStore(store, kDataFileName, kIndexFileName);

    EXPECT_EQ(store.DataPath(), found_as(c.DataIn, kDataFileName));
    std::set<std::string> here;
    if (std::string_view(c.DataIn) == ".") here.insert(kDataFileName);
    if (c.IndexIn == nullptr) {
      // Created empty under the bare name in the current directory.
      EXPECT_EQ(store.Index().FileName, kIndexFileName);
      EXPECT_EQ(ReadBytes(kIndexFileName).size(), 0u);
      // The data file still holds three cards, but cards are reached through the index, and that
      // is new and empty.
      EXPECT_EQ(LiveNames(store), std::vector<std::string>{});
      here.insert(kIndexFileName);
    } else {
      EXPECT_EQ(store.Index().FileName, found_as(c.IndexIn, kIndexFileName));
      EXPECT_EQ(LiveNames(store), (std::vector<std::string>{"ABLE", "BAKER", "CHARLIE"}));
      if (std::string_view(c.IndexIn) == ".") here.insert(kIndexFileName);
    }
    // Comparing the whole set also catches a copy of a file made here when the store should use
    // the one found on PATH.
    EXPECT_EQ(StoreFilesIn("."), here);
    EXPECT_EQ(ReadBytes(found_as(c.DataIn, kDataFileName)), data_before);
    CloseStore(store);
  }
}

TEST_F(DataFileTest, IndexHereIsLoadedUnchangedWhenDataFileIsMissing) {
  std::string pair = dir_.MakeDir("pair");
  MakePair(pair, {"ABLE", "BAKER", "CHARLIE"});
  fs::copy_file(pair + "/" + kIndexFileName, kIndexFileName);
  Bytes index_before = ReadBytes(kIndexFileName);

  std::uint16_t day = TodayValue();
  OpenStore(store_, kDataFileName, kIndexFileName);

  ExpectDefaultDataFile(kDataFileName, day);
  // The three entries now point past the end of a data file that holds just a header. They are
  // loaded all the same, and the index file keeps its bytes.
  EXPECT_EQ(TreeSize(store_.Index()), 3u);
  EXPECT_EQ(EntryCount(store_.Index()), 3);
  EXPECT_EQ(ReadBytes(kIndexFileName), index_before);
}

TEST_F(DataFileTest, IndexOnPathIsNotUsedWhenDataFileIsMissing) {
  // A new pair is made from the bare names: an index elsewhere stays alone.
  std::string elsewhere = dir_.MakeDir("elsewhere");
  MakePair(elsewhere, {"ABLE"});
  // With its data file still there, this directory's pair would be found through PATH and opened,
  // and no new pair would be made.
  fs::remove(elsewhere + "/" + kDataFileName);
  Bytes index_before = ReadBytes(elsewhere + "/" + kIndexFileName);
  ScopedEnv path("PATH", elsewhere);

  OpenStore(store_, kDataFileName, kIndexFileName);

  EXPECT_EQ(store_.Index().FileName, kIndexFileName);
  EXPECT_EQ(ReadBytes(kIndexFileName).size(), 0u);
  EXPECT_EQ(TreeSize(store_.Index()), 0u);
  EXPECT_EQ(ReadBytes(elsewhere + "/" + kIndexFileName), index_before);
}

TEST_F(DataFileTest, WriteHeaderChangesOnlyTheHeaderAndMakesItDurable) {
  MakePair(".", {"ABLE", "BAKER", "CHARLIE"});
  FaultyFileSystem counting;
  Store store(counting);
  OpenStore(store, kDataFileName, kIndexFileName);
  Bytes before = ReadBytes(kDataFileName);

  DataFileHeader settings = store.Header();
  settings.ComPort = 1;
  counting.Arm({});
  WriteHeader(store, EncodeHeader(settings));

  Bytes after = ReadBytes(kDataFileName);
  ASSERT_EQ(after.size(), before.size());
  for (std::size_t i = 0; i < after.size(); ++i) {
    // The two bytes of ComPort are the ones allowed to differ; they are checked after the loop,
    // where 1 is stored as 01 00.
    if (i == header_offset::ComPort || i == header_offset::ComPort + 1) continue;
    ASSERT_EQ(after[i], before[i]) << "byte " << i;
  }
  EXPECT_EQ(Le16(after, header_offset::ComPort), 1);
  // Exactly one write means the block goes out whole, not field by field.
  EXPECT_EQ(counting.Count(FsOp::Write), 1u);
  EXPECT_GE(counting.Count(FsOp::Sync), 1u);

  EXPECT_EQ(LiveNames(store), (std::vector<std::string>{"ABLE", "BAKER", "CHARLIE"}));
  CloseStore(store);
  // A second store reads the setting from disk, so the check does not rest on what the first one
  // held in memory.
  Store reopened(HostFileSystem());
  OpenStore(reopened, kDataFileName, kIndexFileName);
  EXPECT_EQ(reopened.Header().ComPort, 1);
}

TEST_F(DataFileTest, ReadHeaderOfShortFileFillsOnlyWhatTheFileHolds) {
  MakePair(".", {"ABLE"});
  const Bytes full = ReadBytes(kDataFileName);
  for (std::size_t length : {std::size_t{0}, std::size_t{1}, std::size_t{600}, kHeaderSize - 1,
                             kHeaderSize, full.size()}) {
    SCOPED_TRACE("file of " + std::to_string(length) + " bytes");
    // The previous round cut the file, so it is made whole again before the open. The cut comes
    // after OpenStore, so that ReadHeader, not the open, is what meets the short file.
    WriteBytes(kDataFileName, full);
    Store store(HostFileSystem());
    OpenStore(store, kDataFileName, kIndexFileName);
    fs::resize_file(kDataFileName, length);

    HeaderBlock block;
    // The filler marks bytes that ReadHeader did not touch. For a file of 600 bytes, bytes 0 to
    // 599 must come from the file and byte 600 onward must still be 0xAA.
    block.fill(0xAA);
    ReadHeader(store, block);

    // A file longer than the header still fills no more than the block.
    std::size_t held = std::min(length, kHeaderSize);
    for (std::size_t i = 0; i < kHeaderSize; ++i) {
      ASSERT_EQ(block[i], i < held ? full[i] : 0xAA) << "byte " << i;
    }
  }
}

TEST_F(DataFileTest, CommitStoreSavesIndexAndStoreStaysUsable) {
  FaultyFileSystem counting;
  Store store(counting);
  OpenStore(store, kDataFileName, kIndexFileName);
  for (const char* name : {"MIKE", "ALFA", "ZULU"}) {
    CardRecord card = MakeCard(name);
    AddCard(store, card);
  }
  CardRecord card;
  // FirstCard makes ALFA, the lowest key, the current card, and that is the one DeleteCard then
  // removes.
  FirstCard(store, card);
  DeleteCard(store, card);  // ALFA becomes a hole

  counting.Arm({});
  CommitStore(store);
  // The hole left by ALFA is part of both sequences, so the commit has to save free space as well
  // as live cards.
  EXPECT_EQ(ParseIndex(ReadBytes(kIndexFileName)), MemoryPreOrder(store.Index()));
  EXPECT_GE(counting.Count(FsOp::Sync), 2u);  // the data file and the new index

  ASSERT_TRUE(StoreIsOpen(store));
  CardRecord later = MakeCard("KILO");
  AddCard(store, later);
  CardRecord back;
  // Relies on AddCard leaving the new card current, so this read comes before LiveNames walks the
  // store.
  ReadCurrentCard(store, back);
  EXPECT_TRUE(SameCard(back, later));
  EXPECT_EQ(LiveNames(store), (std::vector<std::string>{"KILO", "MIKE", "ZULU"}));

  CloseStore(store);
  Store reopened(HostFileSystem());
  OpenStore(reopened, kDataFileName, kIndexFileName);
  EXPECT_EQ(LiveNames(reopened), (std::vector<std::string>{"KILO", "MIKE", "ZULU"}));
}

TEST_F(DataFileTest, CloseStoreSavesIndexToThePathItCameFrom) {
  std::string a = dir_.MakeDir("a");
  MakePair(a, {"BRAVO"});
  // Replaces the fixture's empty PATH until the test ends, so the reopened store further down
  // finds the pair in a as well.
  ScopedEnv path("PATH", a);
  OpenStore(store_, kDataFileName, kIndexFileName);
  CardRecord card = MakeCard("ALFA");
  AddCard(store_, card);

  CloseStore(store_);

  EXPECT_FALSE(StoreIsOpen(store_));
  // The index in memory can still be read after the close, which lets the saved file be compared
  // with it.
  EXPECT_EQ(ParseIndex(ReadBytes(a + "/" + kIndexFileName)), MemoryPreOrder(store_.Index()));
  EXPECT_EQ(StoreFilesIn("."), std::set<std::string>{});
  Store reopened(HostFileSystem());
  OpenStore(reopened, kDataFileName, kIndexFileName);
  EXPECT_EQ(LiveNames(reopened), (std::vector<std::string>{"ALFA", "BRAVO"}));
}

TEST_F(DataFileTest, IndexThatJustFitsInMemoryLoadsWhole) {
  MakePair(".", {"ALFA", "BRAVO", "CHARLIE", "DELTA"});
  // The limit is set before the open because loading is what creates the nodes. Four cards need
  // four nodes, so this is the largest index that fits.
  StateOf(store_).Index.Nodes.Limit = 4;
  OpenStore(store_, kDataFileName, kIndexFileName);
  EXPECT_EQ(LiveNames(store_), (std::vector<std::string>{"ALFA", "BRAVO", "CHARLIE", "DELTA"}));
}

TEST_F(DataFileTest, IndexLargerThanMemoryAbortsWithoutTouchingTheFiles) {
  MakePair(".", {"ALFA", "BRAVO", "CHARLIE", "DELTA", "ECHO", "FOXTROT"});
  const Bytes data = ReadBytes(kDataFileName);
  const Bytes index = ReadBytes(kIndexFileName);
  {
    // The inner scope destroys the store before the files are read again, so a save made by its
    // destructor would be noticed.
    Store store(HostFileSystem());
    // Six entries against room for four: loading runs out partway, with part of the index already
    // in memory.
    StateOf(store).Index.Nodes.Limit = 4;
    EXPECT_THROW(OpenStore(store, kDataFileName, kIndexFileName), MemoryAbort);
  }
  // Nor does the store, on its way out, save the part of the index it had.
  EXPECT_EQ(ReadBytes(kDataFileName), data);
  EXPECT_EQ(ReadBytes(kIndexFileName), index);
}

}  // namespace
}  // namespace qdex::test
