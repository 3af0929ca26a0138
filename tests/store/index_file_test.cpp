// QDEX.IDX: the record layout, saving in pre-order, and loading, which must
// build exactly the tree that inserting the records one by one builds.
#include "store/index_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <numeric>
#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/files.h"
#include "platform/pc_error.h"
#include "store/index_check.h"
#include "store/name_index.h"
#include "tests/support/raw_format.h"
#include "tests/support/temp_dir.h"

namespace qdex::test {
namespace {

const std::string kIndexName = "QDEX.IDX";

struct Record {
  std::string Key;
  std::int32_t Pos = 0;
  std::int16_t Len = 0;
};

// Key order: bytes compared as unsigned values, a prefix before its extensions.
bool KeyLess(std::string_view a, std::string_view b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
  });
}

Bytes FileOf(const std::vector<Record>& records) {
  Bytes out;
  std::uint8_t noise = 0x11;
  for (const Record& r : records) AppendRawIndexRecord(out, {r.Key, r.Pos, r.Len}, noise += 0x35);
  return out;
}

// A record read back the way the file format defines it: length byte at 0
// (more than 20 means 20), key bytes from 1, Pos at 21, Len at 25.
Record ParseRecord(const Bytes& bytes, std::size_t at) {
  std::size_t length = std::min<std::size_t>(bytes[at], 20);
  Record r;
  r.Key.assign(reinterpret_cast<const char*>(&bytes[at + 1]), length);
  std::uint32_t pos = 0;
  for (int i = 0; i < 4; ++i) pos |= static_cast<std::uint32_t>(bytes[at + 21 + i]) << (8 * i);
  r.Pos = static_cast<std::int32_t>(pos);
  r.Len =
      static_cast<std::int16_t>(static_cast<std::uint16_t>(bytes[at + 25] | (bytes[at + 26] << 8)));
  return r;
}

// One entry of a pre-order walk: its values and which children it has. The
// sequence determines the whole tree.
struct Visit {
  std::string Key;
  std::int32_t Pos;
  std::int16_t Len;
  bool HasLeft;
  bool HasRight;
  friend bool operator==(const Visit&, const Visit&) = default;
};

void PrintTo(const Visit& v, std::ostream* os) {
  *os << "{\"" << v.Key << "\", " << v.Pos << ", " << v.Len << ", " << (v.HasLeft ? "L" : "-")
      << (v.HasRight ? "R" : "-") << "}";
}

// The tree that inserting the records one at a time from the root builds: a
// plain binary search tree on indexes, equal keys to the right.
class ReferenceTree {
 public:
  explicit ReferenceTree(const Bytes& file) {
    for (std::size_t at = 0; at + kIndexRecordSize <= file.size(); at += kIndexRecordSize) {
      Insert(ParseRecord(file, at));
    }
  }

  std::vector<Visit> PreOrder() const {
    std::vector<Visit> out;
    std::vector<int> stack;
    if (root_ >= 0) stack.push_back(root_);
    while (!stack.empty()) {
      const Node& n = nodes_[static_cast<std::size_t>(stack.back())];
      stack.pop_back();
      out.push_back({n.Rec.Key, n.Rec.Pos, n.Rec.Len, n.Left >= 0, n.Right >= 0});
      if (n.Right >= 0) stack.push_back(n.Right);
      if (n.Left >= 0) stack.push_back(n.Left);
    }
    return out;
  }

 private:
  struct Node {
    Record Rec;
    int Left = -1;
    int Right = -1;
  };

  void Insert(const Record& r) {
    int self = static_cast<int>(nodes_.size());
    nodes_.push_back({r});
    if (root_ < 0) {
      root_ = self;
      return;
    }
    int at = root_;
    for (;;) {
      Node& n = nodes_[static_cast<std::size_t>(at)];
      int& link = KeyLess(r.Key, n.Rec.Key) ? n.Left : n.Right;
      if (link < 0) {
        link = self;
        return;
      }
      at = link;
    }
  }

  std::vector<Node> nodes_;
  int root_ = -1;
};

std::vector<Visit> PreOrderOf(const NameIndex& index) {
  std::vector<Visit> out;
  std::vector<NodeRef> stack;
  if (index.Root != kNoNode) stack.push_back(index.Root);
  while (!stack.empty()) {
    NodeRef at = stack.back();
    stack.pop_back();
    const IndexNode& n = index[at];
    out.push_back({n.Key.Str(), n.Pos, n.Len, n.Left != kNoNode, n.Right != kNoNode});
    if (n.Right != kNoNode) stack.push_back(n.Right);
    if (n.Left != kNoNode) stack.push_back(n.Left);
  }
  return out;
}

// For each entry in pre-order, the pre-order place of the entry its Parent
// link names (-1 for none), and a check that every child points back.
std::vector<int> ParentPlaces(const NameIndex& index) {
  std::vector<NodeRef> order;
  std::vector<NodeRef> stack;
  if (index.Root != kNoNode) stack.push_back(index.Root);
  while (!stack.empty()) {
    NodeRef at = stack.back();
    stack.pop_back();
    order.push_back(at);
    for (NodeRef child : {index[at].Right, index[at].Left}) {
      if (child == kNoNode) continue;
      EXPECT_EQ(index[child].Parent, at) << "child does not point back to its parent";
      stack.push_back(child);
    }
  }
  std::unordered_map<NodeRef, int> place;
  for (std::size_t i = 0; i < order.size(); ++i) place[order[i]] = static_cast<int>(i);
  std::vector<int> places;
  for (NodeRef at : order) {
    NodeRef parent = index[at].Parent;
    places.push_back(parent == kNoNode ? -1 : place.at(parent));
  }
  return places;
}

// Compares two pre-order walks and names the first difference, so that a
// mismatch in a 100,000-entry tree stays readable.
::testing::AssertionResult SameTree(const std::vector<Visit>& got,
                                    const std::vector<Visit>& expected) {
  std::size_t n = std::min(got.size(), expected.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (!(got[i] == expected[i])) {
      return ::testing::AssertionFailure()
             << "pre-order entry " << i << " is " << ::testing::PrintToString(got[i])
             << ", inserting one by one gives " << ::testing::PrintToString(expected[i]);
    }
  }
  if (got.size() != expected.size()) {
    return ::testing::AssertionFailure()
           << got.size() << " entries, inserting one by one gives " << expected.size();
  }
  return ::testing::AssertionSuccess();
}

std::int32_t CardKeys(const std::vector<Visit>& visits) {
  return static_cast<std::int32_t>(std::count_if(visits.begin(), visits.end(),
                                                 [](const Visit& v) { return !IsHoleKey(v.Key); }));
}

// Loads the bytes as QDEX.IDX and checks the tree against one-by-one
// insertion of the same records.
void ExpectLoadsAsInserted(const Bytes& file) {
  WriteBytes(kIndexName, file);
  std::vector<Visit> expected = ReferenceTree(file).PreOrder();
  NameIndex index;
  ASSERT_EQ(LoadIndex(index, HostFileSystem(), kIndexName), kIndexOk);
  EXPECT_TRUE(SameTree(PreOrderOf(index), expected));
  EXPECT_EQ(TreeSize(index), file.size() / kIndexRecordSize);
  EXPECT_EQ(EntryCount(index), CardKeys(expected));
  EXPECT_EQ(index.FileName, kIndexName);
  std::vector<int> parents = ParentPlaces(index);
  if (!parents.empty()) {
    EXPECT_EQ(parents.front(), -1);
  }
}

Bytes SavedBytes(const NameIndex& index) {
  SaveIndex(index, HostFileSystem(), kIndexName);
  return ReadBytes(kIndexName);
}

std::string RandomKey(std::mt19937& rng, std::string_view alphabet, std::size_t max_length) {
  std::string key(rng() % (max_length + 1), ' ');
  for (char& c : key) c = alphabet[rng() % alphabet.size()];
  return key;
}

std::vector<Record> RandomRecords(std::mt19937& rng, std::size_t count, std::string_view alphabet,
                                  std::size_t max_length) {
  std::vector<Record> records;
  for (std::size_t i = 0; i < count; ++i) {
    records.push_back({RandomKey(rng, alphabet, max_length), static_cast<std::int32_t>(rng()),
                       static_cast<std::int16_t>(rng())});
  }
  return records;
}

std::string NumberedKey(const char* format, int n) {
  char key[24];
  std::snprintf(key, sizeof key, format, n);
  return key;
}

// Every byte value a key may hold, NUL and the upper half included.
const std::string kWideAlphabet = std::string("AZaz 09\0\x01\x7F\x80\x82\xE1\xFE\xFF", 15);

class IndexFileTest : public ::testing::Test {
 protected:
  TempDir dir_;
};

// ---------------------------------------------------------------------------
// Empty, missing and damaged files

TEST_F(IndexFileTest, EmptyFileLoadsAnEmptyTree) {
  WriteBytes(kIndexName, {});
  NameIndex index;
  AddKey(index, "LEFT OVER", 1, 1);  // loading starts afresh
  EXPECT_EQ(LoadIndex(index, HostFileSystem(), kIndexName), kIndexOk);
  EXPECT_EQ(index.Root, kNoNode);
  EXPECT_EQ(EntryCount(index), 0);
  EXPECT_EQ(TreeSize(index), 0u);
  EXPECT_EQ(index.FileName, kIndexName);
}

TEST_F(IndexFileTest, MissingFileIsCreatedEmpty) {
  NameIndex index;
  EXPECT_EQ(LoadIndex(index, HostFileSystem(), kIndexName), kIndexCreated);
  EXPECT_EQ(index.Root, kNoNode);
  EXPECT_EQ(EntryCount(index), 0);
  EXPECT_EQ(index.FileName, kIndexName);
  ASSERT_TRUE(Exists(dir_.File(kIndexName)));
  EXPECT_EQ(std::filesystem::file_size(dir_.File(kIndexName)), 0u);
  // The created file then loads as an ordinary empty index.
  EXPECT_EQ(LoadIndex(index, HostFileSystem(), kIndexName), kIndexOk);
}

TEST_F(IndexFileTest, MissingFileThatCannotBeCreatedIsFatal) {
  NameIndex index;
  try {
    LoadIndex(index, HostFileSystem(), "NO-SUCH-DIR/QDEX.IDX");
    FAIL() << "no error";
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.Place, "LoadIndex");
    EXPECT_NE(e.Code, 0);
  }
}

TEST_F(IndexFileTest, PartialRecordIsAFatalReadError) {
  const std::size_t sizes[] = {5, 2 * 39 + 5, 39 + 38, 1680 * 39 + 1, 3000 * 39 + 20};
  for (std::size_t size : sizes) {
    SCOPED_TRACE("file of " + std::to_string(size) + " bytes");
    std::mt19937 rng(static_cast<unsigned>(size));
    Bytes file = FileOf(RandomRecords(rng, size / 39, "ABC", 8));
    file.resize(size, 'X');
    WriteBytes(kIndexName, file);
    NameIndex index;
    try {
      LoadIndex(index, HostFileSystem(), kIndexName);
      ADD_FAILURE() << "no error";
    } catch (const RuntimeError& e) {
      EXPECT_EQ(e.Code, 100);
      EXPECT_EQ(e.Place, "LoadIndex");
    }
  }
}

TEST_F(IndexFileTest, WholeRecordsAroundTransferSizesLoadCompletely) {
  // Sizes near multiples of 64 KB, where a reader that takes the file in
  // large pieces turns from one piece to the next.
  for (std::size_t count : {1679u, 1680u, 1681u, 3360u, 3361u}) {
    SCOPED_TRACE(std::to_string(count) + " records");
    std::mt19937 rng(static_cast<unsigned>(count));
    ExpectLoadsAsInserted(FileOf(RandomRecords(rng, count, "ABCDEFGH", 10)));
  }
}

// ---------------------------------------------------------------------------
// Running out of memory

TEST_F(IndexFileTest, OutOfMemoryKeepsTheEntriesLoadedSoFar) {
  struct Case {
    const char* Name;
    std::vector<Record> Records;
    std::vector<std::string> Kept;  // in key order
    std::int32_t Count;
  };
  const Case cases[] = {
      {"cards",
       {{"C", 1, 10}, {"A", 2, 10}, {"E", 3, 10}, {"B", 4, 10}, {"D", 5, 10}},
       {"A", "C", "E"},
       3},
      {"a hole among them",
       {{"C", 1, 10}, {std::string(FreeSlotKey), 2, 10}, {"E", 3, 10}, {"B", 4, 10}, {"D", 5, 10}},
       {std::string(FreeSlotKey), "C", "E"},
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    WriteBytes(kIndexName, FileOf(c.Records));
    NameIndex index;
    index.Nodes.Limit = 3;
    EXPECT_EQ(LoadIndex(index, HostFileSystem(), kIndexName), kIndexOutOfMemory);
    EXPECT_EQ(TreeSize(index), 3u);
    EXPECT_EQ(EntryCount(index), c.Count);
    std::vector<std::string> keys;
    FirstKey(index);
    do {
      keys.push_back(index.CurrentEntry().Key.Str());
    } while (NextKey(index) == kIndexOk);
    EXPECT_EQ(keys, c.Kept);
    EXPECT_THROW(AddKey(index, "F", 6, 10), MemoryAbort);
    EXPECT_EQ(TreeSize(index), 3u);
  }
}

// ---------------------------------------------------------------------------
// Holes

TEST_F(IndexFileTest, HolesAreEntriesButNotCards) {
  const std::string hole(FreeSlotKey);
  WriteBytes(kIndexName, FileOf({{"MILLER", 1024, 60},
                                 {hole, 1084, 70},
                                 {"ADAMS", 1154, 55},
                                 {hole, 1209, 90},
                                 {"TAYLOR", 1299, 65}}));
  NameIndex index;
  ASSERT_EQ(LoadIndex(index, HostFileSystem(), kIndexName), kIndexOk);
  EXPECT_EQ(EntryCount(index), 3);
  EXPECT_EQ(TreeSize(index), 5u);

  ASSERT_EQ(FindKey(index, "ADAMS"), kIndexOk);
  ReplaceKey(index, FreeSlotKey, 1154, 55);
  EXPECT_EQ(EntryCount(index), 2);
  EXPECT_EQ(TreeSize(index), 5u);

  AddKey(index, "BAKER", 1389, 58);
  EXPECT_EQ(EntryCount(index), 3);
  EXPECT_EQ(TreeSize(index), 6u);

  // The count survives a save and a reload.
  SaveIndex(index, HostFileSystem(), kIndexName);
  NameIndex reloaded;
  ASSERT_EQ(LoadIndex(reloaded, HostFileSystem(), kIndexName), kIndexOk);
  EXPECT_EQ(EntryCount(reloaded), 3);
  EXPECT_EQ(TreeSize(reloaded), 6u);
}

// ---------------------------------------------------------------------------
// Saving

TEST_F(IndexFileTest, SaveWritesPreOrderRecordsByteForByte) {
  NameIndex index;
  AddKey(index, "MILLER", 0x12345678, 0x0102);
  AddKey(index, "COOK", -2, -1);
  AddKey(index, "TAYLOR-WASHINGTON-JR", 1024, 32767);
  AddKey(index, "", 0, 0);
  AddKey(index, "EVANS", -2147483647 - 1, -32768);
  // MILLER: left COOK ("" , EVANS), right TAYLOR...
  struct Expected {
    std::string Key;
    Bytes Pos;
    Bytes Len;
  };
  const Expected expected[] = {
      {"MILLER", {0x78, 0x56, 0x34, 0x12}, {0x02, 0x01}},
      {"COOK", {0xFE, 0xFF, 0xFF, 0xFF}, {0xFF, 0xFF}},
      {"", {0x00, 0x00, 0x00, 0x00}, {0x00, 0x00}},
      {"EVANS", {0x00, 0x00, 0x00, 0x80}, {0x00, 0x80}},
      {"TAYLOR-WASHINGTON-JR", {0x00, 0x04, 0x00, 0x00}, {0xFF, 0x7F}},
  };
  Bytes file = SavedBytes(index);
  ASSERT_EQ(file.size(), 5 * kIndexRecordSize);
  for (std::size_t i = 0; i < 5; ++i) {
    SCOPED_TRACE("record " + std::to_string(i));
    const Expected& e = expected[i];
    std::size_t at = i * kIndexRecordSize;
    EXPECT_EQ(file[at], e.Key.size());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&file[at + 1]), e.Key.size()), e.Key);
    EXPECT_EQ(Bytes(file.begin() + at + 21, file.begin() + at + 25), e.Pos);
    EXPECT_EQ(Bytes(file.begin() + at + 25, file.begin() + at + 27), e.Len);
  }
}

TEST_F(IndexFileTest, SaveReplacesTheWholeFile) {
  WriteBytes(kIndexName, Bytes(39 * 50 + 7, 0x55));
  NameIndex index;
  EXPECT_TRUE(SavedBytes(index).empty());

  AddKey(index, "B", 1, 1);
  AddKey(index, "A", 2, 2);
  EXPECT_EQ(SavedBytes(index).size(), 2 * kIndexRecordSize);
  // Nothing but the index is left in the directory.
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir_.Path())) {
    names.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(names, std::vector<std::string>{kIndexName});
}

TEST_F(IndexFileTest, SaveAndLoadReproduceTheShape) {
  for (unsigned seed = 1; seed <= 10; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    std::vector<int> numbers(300);
    std::iota(numbers.begin(), numbers.end(), 0);
    std::shuffle(numbers.begin(), numbers.end(), rng);
    NameIndex index;
    for (int n : numbers) {
      AddKey(index, NumberedKey("N%04d", n), n * 100, static_cast<std::int16_t>(n));
    }
    Bytes file = SavedBytes(index);
    ASSERT_EQ(file.size(), numbers.size() * kIndexRecordSize);

    NameIndex loaded;
    ASSERT_EQ(LoadIndex(loaded, HostFileSystem(), kIndexName), kIndexOk);
    EXPECT_TRUE(SameTree(PreOrderOf(loaded), PreOrderOf(index)));
    EXPECT_EQ(ParentPlaces(loaded), ParentPlaces(index));
    EXPECT_EQ(EntryCount(loaded), EntryCount(index));
    // Saving the loaded tree gives the same records.
    Bytes again = SavedBytes(loaded);
    ASSERT_EQ(again.size(), file.size());
    for (std::size_t at = 0; at < again.size(); at += kIndexRecordSize) {
      Record a = ParseRecord(file, at);
      Record b = ParseRecord(again, at);
      ASSERT_TRUE(a.Key == b.Key && a.Pos == b.Pos && a.Len == b.Len) << "record " << at / 39;
    }
  }
}

// Keys that differ only at one place, from the first byte to the twentieth,
// by bytes below and above 128, and keys that are prefixes of others, with
// noise behind each key's length: loaded from records in any order, the
// tree holds them in byte order, a prefix before its extensions.
TEST_F(IndexFileTest, KeysDifferingAtAnyPlaceLoadInByteOrder) {
  std::vector<std::string> keys;
  const std::string base = "MMMMMMMMMMMMMMMMMMMM";
  for (std::size_t at = 0; at < base.size(); ++at) {
    for (char c : {'\x01', 'A', 'Z', '\x7F', '\x80', '\xFE'}) {
      std::string key = base;
      key[at] = c;
      keys.push_back(key);
    }
    keys.push_back(base.substr(0, at));
  }
  keys.push_back(base);
  for (unsigned seed = 1; seed <= 5; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::vector<std::string> shuffled = keys;
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(seed));
    std::vector<Record> records;
    for (const std::string& key : shuffled) records.push_back({key, 1024, 30});
    WriteBytes(kIndexName, FileOf(records));

    NameIndex loaded;
    ASSERT_EQ(LoadIndex(loaded, HostFileSystem(), kIndexName), kIndexOk);
    std::vector<std::string> in_order;
    FirstKey(loaded);
    do {
      in_order.emplace_back(loaded.CurrentEntry().Key.View());
    } while (NextKey(loaded) == kIndexOk);
    std::vector<std::string> expected = keys;
    std::sort(expected.begin(), expected.end(), KeyLess);
    EXPECT_EQ(in_order, expected);
  }
}

TEST_F(IndexFileTest, RotatedEqualKeysSwapOrderThroughTheFile) {
  NameIndex index;
  AddKey(index, "SMITH", 1, 10);  // the earlier one
  AddKey(index, "SMITH", 2, 10);  // the later one
  AddKey(index, "TAYLOR", 3, 10);
  BalanceIndex(index);
  ASSERT_EQ(index[index.Root].Pos, 2) << "the rotation lifts the later SMITH";
  SaveIndex(index, HostFileSystem(), kIndexName);

  NameIndex loaded;
  ASSERT_EQ(LoadIndex(loaded, HostFileSystem(), kIndexName), kIndexOk);
  std::vector<std::int32_t> order;
  FirstKey(loaded);
  do {
    order.push_back(loaded.CurrentEntry().Pos);
  } while (NextKey(loaded) == kIndexOk);
  EXPECT_EQ(order, (std::vector<std::int32_t>{2, 1, 3}));
  ASSERT_EQ(FindKey(loaded, "SMITH"), kIndexOk);
  EXPECT_EQ(loaded.CurrentEntry().Pos, 2);
}

// ---------------------------------------------------------------------------
// Loading builds the tree of one-by-one insertion

TEST_F(IndexFileTest, LoadsHandMadeFilesAsInserted) {
  auto records = [](std::string_view keys) {
    std::vector<Record> out;
    std::int32_t pos = 0;
    for (char c : keys) out.push_back({std::string(1, c), ++pos, static_cast<std::int16_t>(pos)});
    return out;
  };
  struct Case {
    const char* Name;
    std::vector<Record> Records;
  };
  const Case cases[] = {
      {"one record", records("M")},
      {"ascending", records("ABCDEFGH")},
      {"descending", records("HGFEDCBA")},
      {"zigzag", records("MAZBYCXD")},
      {"a pre-order, then keys that fall into earlier subtrees", records("MFATHRZGSBQ")},
      {"equal keys beside bounds", records("MCMCMTMTCM")},
      {"all equal", records("KKKKKKK")},
      {"shuffle", records("QWERTYUIOPASDFGHJKLZXCVBNM")},
      {"post-order of a full tree", records("ACBEGFD")},
      {"level order of a full tree", records("DBFACEG")},
      {"keys of several lengths",
       {{"SMITH", 1, 1},
        {"SMIT", 2, 2},
        {"SMITHS", 3, 3},
        {"", 4, 4},
        {"SMITH", 5, 5},
        {"S", 6, 6},
        {"", 7, 7},
        {"SMITHSONIAN-INSTITUT", 8, 8}}},
      {"holes among cards",
       {{"M", 1, 1},
        {std::string(FreeSlotKey), 2, 2},
        {"A", 3, 3},
        {std::string(FreeSlotKey), 4, 4},
        {"Z", 5, 5},
        {std::string(FreeSlotKey), 6, 6}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    ExpectLoadsAsInserted(FileOf(c.Records));
  }
}

TEST_F(IndexFileTest, KeyLengthAboveTwentyMeansTwentyAndTrailingBytesAreIgnored) {
  Bytes file;
  AppendRawIndexRecord(file, {"ABC", 1, 1}, 'X');
  AppendRawIndexRecord(file, {"ABC", 2, 2}, 'A');  // "ABC" with "AAAA..." behind it
  AppendRawIndexRecord(file, {"ABCDEFGHIJKLMNOPQRST", 3, 3}, 0xA5);
  file[2 * kIndexRecordSize] = 200;  // a length byte beyond the capacity
  AppendRawIndexRecord(file, {"AB", 4, 4}, 'C');
  WriteBytes(kIndexName, file);

  NameIndex index;
  ASSERT_EQ(LoadIndex(index, HostFileSystem(), kIndexName), kIndexOk);
  std::vector<std::pair<std::string, std::int32_t>> order;
  FirstKey(index);
  do {
    order.emplace_back(index.CurrentEntry().Key.Str(), index.CurrentEntry().Pos);
  } while (NextKey(index) == kIndexOk);
  EXPECT_EQ(order, (std::vector<std::pair<std::string, std::int32_t>>{
                       {"AB", 4}, {"ABC", 1}, {"ABC", 2}, {"ABCDEFGHIJKLMNOPQRST", 3}}));
  ExpectLoadsAsInserted(file);
}

TEST_F(IndexFileTest, LoadsRandomFilesAsInserted) {
  struct Case {
    const char* Name;
    std::string Alphabet;
    std::size_t MaxLength;
    std::size_t Records;
    unsigned HoleEvery;  // about one record in this many is a hole; 0: none
  };
  const Case cases[] = {
      {"distinct-ish keys, every byte", kWideAlphabet, 20, 2000, 0},
      {"short keys, many prefixes", "AB", 6, 1500, 0},
      {"many equal keys", "XY", 1, 1200, 0},
      {"holes among cards", "ABCD", 3, 800, 3},
  };
  for (const Case& c : cases) {
    for (unsigned seed = 1; seed <= 4; ++seed) {
      SCOPED_TRACE(std::string(c.Name) + ", seed " + std::to_string(seed));
      std::mt19937 rng(seed);
      std::vector<Record> records = RandomRecords(rng, c.Records, c.Alphabet, c.MaxLength);
      if (c.HoleEvery != 0) {
        for (Record& r : records) {
          if (rng() % c.HoleEvery == 0) r.Key = FreeSlotKey;
        }
      }
      ExpectLoadsAsInserted(FileOf(records));
    }
  }
}

TEST_F(IndexFileTest, LoadsFilesSavedAfterBalancingAsInserted) {
  for (unsigned seed = 1; seed <= 8; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    // Ascending runs with repeats build the long spines that balancing
    // rotates, so that equal keys end up above one another.
    std::vector<Record> records;
    for (int i = 0; i < 600; ++i) {
      records.push_back({NumberedKey("R%03d", i / static_cast<int>(1 + seed % 4)), i, 7});
    }
    std::reverse(records.begin() + 200, records.begin() + 300);
    std::shuffle(records.begin() + 400, records.end(), rng);
    WriteBytes(kIndexName, FileOf(records));
    NameIndex index;
    ASSERT_EQ(LoadIndex(index, HostFileSystem(), kIndexName), kIndexOk);
    BalanceIndex(index);
    ExpectLoadsAsInserted(SavedBytes(index));
  }
}

TEST_F(IndexFileTest, LoadsSavedRandomPermutationsAsInserted) {
  for (unsigned seed = 1; seed <= 8; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    NameIndex index;
    for (const Record& r : RandomRecords(rng, 1000, kWideAlphabet, 4)) {
      AddKey(index, r.Key, r.Pos, r.Len);
    }
    Bytes file = SavedBytes(index);
    ExpectLoadsAsInserted(file);
    NameIndex loaded;
    ASSERT_EQ(LoadIndex(loaded, HostFileSystem(), kIndexName), kIndexOk);
    // Without rotations the saved tree itself comes back, equal keys included.
    EXPECT_TRUE(SameTree(PreOrderOf(loaded), PreOrderOf(index)));
  }
}

// Saved trees whose file was then disturbed: records swapped, one moved to
// the end, the first moved behind the second. Loading goes fast while the
// records follow one another as a pre-order does and must build the tree
// of one-by-one insertion also from the first record that does not on,
// among keys of every byte and among few keys, many of them equal or
// prefixes of others.
TEST_F(IndexFileTest, LoadsDisturbedPreOrdersAsInserted) {
  struct Case {
    const char* Name;
    std::string Alphabet;
    std::size_t MaxLength;
  };
  const Case cases[] = {{"keys of every byte", kWideAlphabet, 20}, {"few keys", "AB", 3}};
  for (const Case& c : cases) {
    for (unsigned seed = 1; seed <= 6; ++seed) {
      SCOPED_TRACE(std::string(c.Name) + ", seed " + std::to_string(seed));
      std::mt19937 rng(seed);
      NameIndex index;
      for (const Record& r : RandomRecords(rng, 700, c.Alphabet, c.MaxLength)) {
        AddKey(index, r.Key, r.Pos, r.Len);
      }
      if (seed % 2 == 0) BalanceIndex(index);
      const Bytes saved = SavedBytes(index);
      const std::size_t records = saved.size() / kIndexRecordSize;
      auto record_at = [](Bytes& file, std::size_t r) {
        return file.begin() + static_cast<std::ptrdiff_t>(r * kIndexRecordSize);
      };
      Bytes swapped = saved;
      for (int k = 0; k < 3; ++k) {
        const std::size_t a = rng() % records;
        const std::size_t b = rng() % records;
        std::swap_ranges(record_at(swapped, a), record_at(swapped, a + 1), record_at(swapped, b));
      }
      Bytes moved = saved;
      const std::size_t from = rng() % records;
      std::rotate(record_at(moved, from), record_at(moved, from + 1), moved.end());
      Bytes second_first = saved;
      std::swap_ranges(record_at(second_first, 0), record_at(second_first, 1),
                       record_at(second_first, 1));
      for (const Bytes* file :
           {&saved, static_cast<const Bytes*>(&swapped), static_cast<const Bytes*>(&moved),
            static_cast<const Bytes*>(&second_first)}) {
        ExpectLoadsAsInserted(*file);
      }
    }
  }
}

TEST_F(IndexFileTest, LongChainSavedAndReloaded) {
  constexpr int kEntries = 100000;
  std::vector<Record> ascending;
  for (int i = 0; i < kEntries; ++i) {
    ascending.push_back({NumberedKey("CARD%07d", i), i * 64, static_cast<std::int16_t>(i)});
  }
  WriteBytes(kIndexName, FileOf(ascending));
  NameIndex chain;
  ASSERT_EQ(LoadIndex(chain, HostFileSystem(), kIndexName), kIndexOk);

  // Inserting ascending keys one by one gives a right spine; checking it
  // directly spares the test the quadratic walk.
  std::vector<Visit> spine;
  for (int i = 0; i < kEntries; ++i) {
    const Record& r = ascending[static_cast<std::size_t>(i)];
    spine.push_back({r.Key, r.Pos, r.Len, false, i + 1 < kEntries});
  }
  ASSERT_TRUE(SameTree(PreOrderOf(chain), spine));
  EXPECT_EQ(EntryCount(chain), kEntries);

  Bytes saved = SavedBytes(chain);
  ASSERT_EQ(saved.size(), static_cast<std::size_t>(kEntries) * kIndexRecordSize);
  NameIndex reloaded;
  ASSERT_EQ(LoadIndex(reloaded, HostFileSystem(), kIndexName), kIndexOk);
  EXPECT_TRUE(SameTree(PreOrderOf(reloaded), spine));

  // Balanced, the same entries come back in the balanced shape.
  BalanceIndex(chain);
  ExpectLoadsAsInserted(SavedBytes(chain));
  NameIndex balanced;
  ASSERT_EQ(LoadIndex(balanced, HostFileSystem(), kIndexName), kIndexOk);
  EXPECT_TRUE(SameTree(PreOrderOf(balanced), PreOrderOf(chain)));
  EXPECT_EQ(ParentPlaces(balanced), ParentPlaces(chain));
}

// ---------------------------------------------------------------------------
// Checking the entries as they are loaded

// The entries' damage marks in pre-order.
std::vector<bool> DamageMarks(const NameIndex& index) {
  std::vector<bool> marks;
  std::vector<NodeRef> stack;
  if (index.Root != kNoNode) stack.push_back(index.Root);
  while (!stack.empty()) {
    const IndexNode& n = index[stack.back()];
    stack.pop_back();
    marks.push_back(n.Damaged);
    if (n.Right != kNoNode) stack.push_back(n.Right);
    if (n.Left != kNoNode) stack.push_back(n.Left);
  }
  return marks;
}

// Loads the bytes with the check alongside, and when it saw the load
// through, compares what it found with CheckIndex on the tree loaded. The
// tree itself must be the one of one-by-one insertion either way. Gives
// whether the check saw the load through.
bool LoadCheckingAlong(const Bytes& file, std::int64_t data_size) {
  ExpectLoadsAsInserted(file);
  NameIndex index;
  KeyOrderCheck along(data_size);
  EXPECT_EQ(LoadIndex(index, HostFileSystem(), kIndexName, &along), kIndexOk);
  if (along.GaveUp()) return false;
  const std::vector<bool> marked = DamageMarks(index);
  const std::int32_t plain = CheckIndex(index, data_size);
  EXPECT_EQ(along.Damaged(), plain);
  EXPECT_EQ(marked, DamageMarks(index));
  return true;
}

// n cards in key order, their records back to back in the same order (as
// a pack leaves them): the data file is 1024 + 60 n bytes.
std::vector<Record> PackedCards(int n) {
  std::vector<Record> records;
  for (int i = 0; i < n; ++i) records.push_back({NumberedKey("CARD%06d", i), 1024 + 60 * i, 60});
  return records;
}
std::int64_t PackedSize(int n) { return 1024 + 60 * std::int64_t{n}; }

// The records of a balanced tree of them, in pre-order (as a pack saves it).
Bytes BalancedFile(const std::vector<Record>& records) {
  NameIndex index;
  for (const Record& r : records) AddKey(index, r.Key, r.Pos, r.Len);
  BalanceIndex(index);
  return SavedBytes(index);
}

TEST_F(IndexFileTest, CheckAlongSeesPackedFilesThroughAsCheckIndexDoes) {
  // Each shape a saved file takes: a right spine (keys added in order), a
  // left spine (added in reverse), balanced, and as random adds leave it.
  for (int n : {1, 2, 3, 7, 40, 300}) {
    SCOPED_TRACE(std::to_string(n) + " cards");
    const std::vector<Record> cards = PackedCards(n);
    std::vector<Record> reversed(cards.rbegin(), cards.rend());
    std::vector<Record> shuffled = cards;
    std::mt19937 rng(static_cast<unsigned>(n));
    std::shuffle(shuffled.begin(), shuffled.end(), rng);
    NameIndex random;
    for (const Record& r : shuffled) AddKey(random, r.Key, r.Pos, r.Len);
    for (const Bytes& file :
         {FileOf(cards), FileOf(reversed), BalancedFile(cards), SavedBytes(random)}) {
      EXPECT_TRUE(LoadCheckingAlong(file, PackedSize(n)));
    }
  }
}

TEST_F(IndexFileTest, CheckAlongMarksDamagedEntriesAtEveryPlaceAsCheckIndexDoes) {
  constexpr int kCards = 31;
  const std::int64_t size = PackedSize(kCards);
  struct Damage {
    const char* Name;
    void (*Apply)(Record& r, std::int64_t data_size);
    bool KeepsOrder;  // records still lie in key order
  };
  const Damage damages[] = {
      {"no length", [](Record& r, std::int64_t) { r.Len = 0; }, true},
      {"a negative length", [](Record& r, std::int64_t) { r.Len = -60; }, true},
      {"over the next record", [](Record& r, std::int64_t) { r.Len = 90; }, true},
      {"to far past the end", [](Record& r, std::int64_t) { r.Len = 32000; }, true},
      {"starting inside the one before",
       [](Record& r, std::int64_t) { r.Pos -= r.Pos > 1024 + 60 ? 30 : 0; }, true},
      {"in the header", [](Record& r, std::int64_t) { r.Pos = 100; }, false},
      {"at a negative position", [](Record& r, std::int64_t) { r.Pos = -1; }, false},
      {"past the end",
       [](Record& r, std::int64_t data_size) { r.Pos = static_cast<std::int32_t>(data_size); },
       false},
  };
  for (const Damage& d : damages) {
    for (int at = 0; at < kCards; ++at) {
      SCOPED_TRACE(std::string(d.Name) + ", card " + std::to_string(at));
      std::vector<Record> cards = PackedCards(kCards);
      d.Apply(cards[static_cast<std::size_t>(at)], size);
      const bool through = LoadCheckingAlong(BalancedFile(cards), size);
      if (d.KeepsOrder) {
        EXPECT_TRUE(through);
      }
      LoadCheckingAlong(FileOf(cards), size);
    }
  }
}

TEST_F(IndexFileTest, CheckAlongGivesUpOnRecordsOutOfOrderAtEveryPlace) {
  constexpr int kCards = 31;
  const Bytes balanced = BalancedFile(PackedCards(kCards));
  auto record_at = [](Bytes& file, std::size_t r) {
    return file.begin() + static_cast<std::ptrdiff_t>(r * kIndexRecordSize);
  };
  for (std::size_t at = 0; at < kCards; ++at) {
    SCOPED_TRACE("record " + std::to_string(at));
    // The file's record moved to the end: from there on the file is no
    // pre-order (except for the last record, or a leaf that could be
    // inserted there), and the tree is linked by insertion.
    Bytes moved = balanced;
    std::rotate(record_at(moved, at), record_at(moved, at + 1), moved.end());
    LoadCheckingAlong(moved, PackedSize(kCards));
    // The card's record swapped with the next card's: the file stays a
    // pre-order, but the records no longer lie in key order.
    std::vector<Record> cards = PackedCards(kCards);
    if (at + 1 < kCards) std::swap(cards[at].Pos, cards[at + 1].Pos);
    const bool through = LoadCheckingAlong(BalancedFile(cards), PackedSize(kCards));
    EXPECT_EQ(through, at + 1 == kCards);
  }
  // The first record moved behind the second cannot be linked the fast way.
  Bytes second_first = balanced;
  std::swap_ranges(record_at(second_first, 0), record_at(second_first, 1),
                   record_at(second_first, 1));
  EXPECT_FALSE(LoadCheckingAlong(second_first, PackedSize(kCards)));
}

TEST_F(IndexFileTest, CheckAlongAgreesWithCheckIndexOnRandomFiles) {
  // Records mostly back to back and in key order, now and then overlapping,
  // out of place, empty or out of order; keys drawn from few letters, so
  // that many are equal.
  for (unsigned seed = 1; seed <= 200; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    const std::size_t count = 1 + rng() % 40;
    std::vector<Record> records = RandomRecords(rng, count, "ABC", 3);
    std::stable_sort(records.begin(), records.end(),
                     [](const Record& a, const Record& b) { return KeyLess(a.Key, b.Key); });
    std::int32_t pos = 1024 - static_cast<std::int32_t>(rng() % 40);
    for (Record& r : records) {
      r.Pos = pos;
      r.Len = static_cast<std::int16_t>(rng() % 6 == 0 ? 0 : 30 + rng() % 200);
      pos += r.Len - (rng() % 5 == 0 ? static_cast<std::int32_t>(rng() % 60) : 0);
    }
    if (rng() % 4 == 0) records[rng() % count].Pos = -5;
    if (rng() % 4 == 0) std::swap(records[rng() % count].Pos, records[rng() % count].Pos);
    const std::int64_t size = pos - static_cast<std::int64_t>(rng() % 100);
    LoadCheckingAlong(BalancedFile(records), size);
    LoadCheckingAlong(FileOf(records), size);
    std::shuffle(records.begin(), records.end(), rng);
    LoadCheckingAlong(FileOf(records), size);
  }
}

TEST_F(IndexFileTest, CheckAlongSeesLongSpinesThrough) {
  constexpr int kEntries = 100000;
  const std::vector<Record> cards = PackedCards(kEntries);
  const std::vector<Record> reversed(cards.rbegin(), cards.rend());
  for (const std::vector<Record>* records : {&cards, &reversed}) {
    WriteBytes(kIndexName, FileOf(*records));
    NameIndex index;
    KeyOrderCheck along(PackedSize(kEntries));
    ASSERT_EQ(LoadIndex(index, HostFileSystem(), kIndexName, &along), kIndexOk);
    EXPECT_FALSE(along.GaveUp());
    EXPECT_EQ(along.Damaged(), 0);
    EXPECT_EQ(TreeSize(index), static_cast<std::size_t>(kEntries));
    // One entry past the end: exactly that one is found.
    KeyOrderCheck shorter(PackedSize(kEntries) - 1);
    ASSERT_EQ(LoadIndex(index, HostFileSystem(), kIndexName, &shorter), kIndexOk);
    EXPECT_FALSE(shorter.GaveUp());
    EXPECT_EQ(shorter.Damaged(), 1);
    ASSERT_EQ(FindKey(index, NumberedKey("CARD%06d", kEntries - 1)), kIndexOk);
    EXPECT_TRUE(index.CurrentEntry().Damaged);
  }
}

TEST_F(IndexFileTest, CheckAlongGivesUpWhenMemoryRunsOut) {
  WriteBytes(kIndexName, BalancedFile(PackedCards(10)));
  NameIndex index;
  index.Nodes.Limit = 4;
  KeyOrderCheck along(PackedSize(10));
  EXPECT_EQ(LoadIndex(index, HostFileSystem(), kIndexName, &along), kIndexOutOfMemory);
  EXPECT_TRUE(along.GaveUp());
}

// ---------------------------------------------------------------------------
// Closing and discarding

TEST_F(IndexFileTest, CloseSavesToTheLoadedNameAndEmptiesTheTree) {
  NameIndex index;
  ASSERT_EQ(LoadIndex(index, HostFileSystem(), kIndexName), kIndexCreated);
  AddKey(index, "B", 1, 1);
  AddKey(index, "A", 2, 2);
  CloseIndex(index, HostFileSystem());
  EXPECT_EQ(index.Root, kNoNode);
  EXPECT_EQ(TreeSize(index), 0u);
  Bytes file = ReadBytes(dir_.File(kIndexName));
  ASSERT_EQ(file.size(), 2 * kIndexRecordSize);
  EXPECT_EQ(ParseRecord(file, 0).Key, "B");
  EXPECT_EQ(ParseRecord(file, kIndexRecordSize).Key, "A");
}

TEST_F(IndexFileTest, CloseAndDiscardWithoutANameTouchNoFile) {
  WriteBytes(kIndexName, FileOf({{"KEEP", 1, 1}}));
  for (int discard = 0; discard < 2; ++discard) {
    NameIndex index;
    AddKey(index, "B", 1, 1);
    if (discard) {
      DiscardIndex(index, HostFileSystem());
    } else {
      CloseIndex(index, HostFileSystem());
    }
    EXPECT_EQ(index.Root, kNoNode);
    EXPECT_EQ(ReadBytes(kIndexName), FileOf({{"KEEP", 1, 1}}));
  }
}

TEST_F(IndexFileTest, DiscardErasesTheFile) {
  WriteBytes(kIndexName, FileOf({{"B", 1, 1}, {"A", 2, 2}}));
  NameIndex index;
  ASSERT_EQ(LoadIndex(index, HostFileSystem(), kIndexName), kIndexOk);
  DiscardIndex(index, HostFileSystem());
  EXPECT_FALSE(Exists(dir_.File(kIndexName)));
  EXPECT_EQ(index.Root, kNoNode);
  EXPECT_EQ(TreeSize(index), 0u);
}

}  // namespace
}  // namespace qdex::test
