// The index image of the swap file: round trips on trees of every shape,
// the tree swapped out and back, the launcher giving the store its tree
// back after a child, and damaged images.

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "browser/swap_launcher.h"
#include "platform/files.h"
#include "store/card_ops.h"
#include "store/data_file.h"
#include "store/index_image.h"
#include "store/name_index.h"
#include "tests/browser/index_picture.h"
#include "tests/support/cards.h"
#include "tests/support/headless_console.h"
#include "tests/support/temp_dir.h"

namespace qdex::test {
namespace {

namespace fs = std::filesystem;

// Checks that an index tree survives being turned into bytes and back, in memory, through the swap
// file and around a child process. BuildTree makes a tree from a TreeCase, Picture records it, and
// the picture taken before is compared with the one taken after, so the order is always build,
// record, convert, compare. Targets are often given a leftover entry first, to prove that decoding
// replaces what was there. Further tests pin the byte layout and feed in damaged images, which
// must be refused with the index left empty.
const std::string kSwapFile = kSwapFileName;

// ---------------------------------------------------------------------------
// Round trips of the index image on trees of every shape.

// The keys are made when a test runs, not when the table is registered:
// every test of the program is a process of its own, which would make the
// thousands of keys of the large cases at each start.
struct TreeCase {
  const char* Name;
  // A plain function pointer: the lambdas in the table convert to it as long as they capture
  // nothing.
  std::vector<std::string> (*Keys)();  // inserted in this order
  int CursorAt;                        // entry made current, in insertion order; -1 none
  bool Balanced;
};

void PrintTo(const TreeCase& c, std::ostream* os) { *os << c.Name; }

std::vector<std::string> ManyKeys(int n) {
  std::vector<std::string> keys;
  std::uint32_t x = 12345;
  for (int i = 0; i < n; ++i) {
    // Unsigned arithmetic wraps at 32 bits, so the sequence is the same on each run. The first
    // step gives 3554416254; shifted right by 8 that is 13884438, and the remainder makes the key
    // "K84438". The shift drops the low bits, which repeat quickly in such a generator. Keys can
    // occur twice and differ in length.
    x = x * 1103515245 + 12345;
    std::string key = "K";
    key += std::to_string((x >> 8) % 100000);
    keys.push_back(key);
  }
  return keys;
}

std::vector<std::string> Ascending(int n) {
  std::vector<std::string> keys;
  for (int i = 0; i < n; ++i) {
    std::string key = "N";
    // Starting at 100000 keeps the numbers at six digits, so text order equals number order. Each
    // key then sorts after the one before, and an unbalanced tree becomes a single chain as deep
    // as it has entries.
    key += std::to_string(100000 + i);
    keys.push_back(key);
  }
  return keys;
}

// Builds the case's tree with positions and lengths that tell entries
// apart; gives the number of entries.
std::size_t BuildTree(NameIndex& index, const TreeCase& c) {
  index.FileName = "/some/where/QDEX.IDX";
  NodeRef cursor = kNoNode;
  const std::vector<std::string> keys = c.Keys();
  for (std::size_t i = 0; i < keys.size(); ++i) {
    // Entry 0 gets position 1024 and length 50, entry 8 gets 1824 and 51. Positions never repeat
    // within a tree, so entries with equal keys can still be told apart.
    AddKey(index, keys[i], static_cast<std::int32_t>(1024 + 100 * i),
           static_cast<std::int16_t>(50 + i % 7));
    // AddKey leaves the new entry current, so this is the moment to note it. A CursorAt of -1
    // matches no i, and the cursor stays kNoNode.
    if (static_cast<int>(i) == c.CursorAt) cursor = index.Current;
  }
  if (c.Balanced) BalanceIndex(index);
  // Set last, because AddKey moves Current. The reference was noted before balancing, so this
  // relies on it naming the same entry afterwards.
  index.Current = cursor;
  return keys.size();
}

class IndexImageTest : public ::testing::TestWithParam<TreeCase> {};

TEST_P(IndexImageTest, DecodedTreeIsTheSameTree) {
  NameIndex original;
  const std::size_t entries = BuildTree(original, GetParam());
  const IndexPicture before = Picture(original);

  NameIndex restored;
  AddKey(restored, "LEFTOVER", 1, 1);  // whatever was there goes
  ASSERT_EQ(DecodeIndexImage(EncodeIndexImage(original), restored), ImageStatus::Ok);

  EXPECT_EQ(Picture(restored), before);
  EXPECT_EQ(TreeSize(restored), entries);
}

TEST_P(IndexImageTest, SwappedOutTreeComesBackTheSameTree) {
  TempDir dir;
  NameIndex index;
  BuildTree(index, GetParam());
  const IndexPicture before = Picture(index);

  // The check on the emptied tree sits inside the callback and would pass unnoticed if the
  // callback were never called; this flag rules that out.
  bool ran = false;
  ASSERT_TRUE(WithIndexSwappedOut(index, HostFileSystem(), kSwapFile, "ExecSwapped", [&] {
    ran = true;
    EXPECT_EQ(TreeSize(index), 0u) << "the entries left memory";
  }));

  EXPECT_TRUE(ran);
  EXPECT_EQ(Picture(index), before);
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, IndexImageTest,
    ::testing::Values(TreeCase{"Empty", [] { return std::vector<std::string>{}; }, -1, false},
                      TreeCase{"One", [] { return std::vector<std::string>{"SMITH"}; }, 0, false},
                      TreeCase{"RightChain",
                               [] {
                                 return std::vector<std::string>{"A", "B", "C", "D"};
                               },
                               2, false},
                      TreeCase{"LeftChain",
                               [] {
                                 // The mirror image, chained through left links. The cursor is on
                                 // A, the last inserted and deepest entry.
                                 return std::vector<std::string>{"D", "C", "B", "A"};
                               },
                               3, false},
                      TreeCase{"ZigZag",
                               [] {
                                 // A, C and E run to the right below M's left side; Y, W and U run
                                 // to the left below its right side. Both link directions thus
                                 // occur at several depths, with the cursor on W.
                                 return std::vector<std::string>{"M", "A", "Y", "C", "W", "E", "U"};
                               },
                               4, false},
                      TreeCase{"EqualKeysAndHoles",
                               [] {
                                 // The cursor is on the second of three LEE entries, so a cursor
                                 // restored by looking up its key could land on the wrong one.
                                 // Free slots share one key too and must come back as separate
                                 // entries.
                                 return std::vector<std::string>{
                                     "LEE", "LEE", std::string(FreeSlotKey), "ADAMS",
                                     "LEE", "ZED", std::string(FreeSlotKey), "BAKER"};
                               },
                               1, false},
                      TreeCase{"NoCursor",
                               [] {
                                 // A tree with entries but no current one: the image must keep
                                 // "none" distinct from entry 0.
                                 return std::vector<std::string>{"B", "A", "C"};
                               },
                               -1, false},
                      TreeCase{"Balanced", [] { return ManyKeys(300); }, 150, true},
                      TreeCase{"ThousandsDeep", [] { return Ascending(5000); }, 4999, false},
                      TreeCase{"ThousandsRandom", [] { return ManyKeys(5000); }, 77, false}),
    [](const ::testing::TestParamInfo<TreeCase>& param_info) {
      return std::string(param_info.param.Name);
    });

// The launcher runs the child with the store's index out of memory and
// gives the store the same tree back.
TEST(IndexImage, LauncherGivesTheStoreItsTreeBackAfterTheChild) {
  TempDir dir;
  ScopedEnv path{"PATH", ""};
  SeedNames(".", {{"Lee", "Al"}, {"Adams", ""}, {"Lee", "Bo"}, {"Zorn", ""}});
  Store store(HostFileSystem());
  OpenStore(store, kDataFileName, kIndexFileName);
  CardRecord card;
  // Done before the picture is taken, so the state the search leaves in the index is part of what
  // has to come back.
  ASSERT_TRUE(FindCard(store, card, "LEE"));
  const IndexPicture before = Picture(store.Index());
  HeadlessConsole device;
  SwapLauncher launcher;

  // Must come before ExecSwapped. The size it reports is compared with the file on disk before the
  // child runs.
  ASSERT_TRUE(launcher.InitSwap(store.Index(), store.Files(), kSwapFile));
  EXPECT_EQ(launcher.BytesSwapped(), fs::file_size(kSwapFile));
  EXPECT_EQ(launcher.ExecSwapped(store, device, "/bin/true", {}, ""), 0);

  EXPECT_EQ(Picture(store.Index()), before);
  EXPECT_EQ(device.Suspends(), 1);
  EXPECT_EQ(device.Resumes(), 1);
}

TEST(IndexImage, KeyBytesBehindTheLengthSurvive) {
  NameIndex index;
  AddKey(index, "SHORT", 1024, 40);
  // SHORT uses five characters, so this one lies beyond the key's length. The comparison takes in
  // the whole array, which fails if the image keeps just the part in use.
  index.CurrentEntry().Key.Chars[10] = 'X';
  NameIndex restored;
  ASSERT_EQ(DecodeIndexImage(EncodeIndexImage(index), restored), ImageStatus::Ok);
  EXPECT_EQ(restored.CurrentEntry().Key.Chars, index.CurrentEntry().Key.Chars);
}

TEST(IndexImage, IntegersAreLittleEndian) {
  NameIndex index;
  index.FileName = "QDEX.IDX";
  AddKey(index, "AB", 0x01020304, 0x0506);
  const std::vector<std::uint8_t> image = EncodeIndexImage(index);
  // 22 bytes of fixed fields, 8 for the name "QDEX.IDX", then a single entry, which therefore
  // starts at offset 30.
  ASSERT_EQ(image.size(), 22 + 8 + kImageEntrySize);
  const std::vector<std::uint8_t> fixed(image.begin() + 8, image.begin() + 22);
  // Starts with the entry count 1 and the cursor 0, four bytes each, and ends with the name length
  // 8 in two bytes.
  EXPECT_EQ(fixed, (std::vector<std::uint8_t>{1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 8, 0}));
  const std::uint8_t* entry = &image[30];
  EXPECT_EQ(entry[0], 2);
  EXPECT_EQ(entry[1], 'A');
  EXPECT_EQ(entry[2], 'B');
  // A length byte and 20 key characters put the position at offset 21. The digits all differ, so a
  // wrong byte order shows: 0x01020304 is stored as 4, 3, 2, 1 and 0x0506 as 6, 5. The last byte
  // holds the links, 0 for an entry without children.
  EXPECT_EQ(std::vector<std::uint8_t>(entry + 21, entry + 28),
            (std::vector<std::uint8_t>{4, 3, 2, 1, 6, 5, 0}));
}

struct DamageCase {
  const char* Name;
  std::size_t Offset;  // counted back from the end when FromEnd
  bool FromEnd;
  // An int and not a byte, so that the two negative codes cannot clash with a byte value from 0 to
  // 255.
  int Change;  // byte at Offset set to this; -1 cuts the image there; -2 adds a byte
  ImageStatus Status;
};

void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.Name; }

class DamagedImageTest : public ::testing::TestWithParam<DamageCase> {};

// Entries A (root, right link), B (right link), C: the last entry's links
// byte is the image's last byte.
TEST_P(DamagedImageTest, IsRefusedAndLeavesTheIndexEmpty) {
  const DamageCase& c = GetParam();
  NameIndex index;
  for (const char* key : {"A", "B", "C"}) AddKey(index, key, 1024, 40);
  std::vector<std::uint8_t> image = EncodeIndexImage(index);
  // Counted from the end, 1 is the last byte, while 0 is one past it and must not be used to set a
  // byte. The table pairs 0 from the end with -2, which ignores the offset.
  std::size_t at = c.FromEnd ? image.size() - c.Offset : c.Offset;
  if (c.Change == -1) {
    image.resize(at);
  } else if (c.Change == -2) {
    image.push_back(0);
  } else {
    image[at] = static_cast<std::uint8_t>(c.Change);
  }

  NameIndex restored;
  // Without an entry to remove, the checks for an empty index would pass even if a failed decode
  // left its target untouched.
  AddKey(restored, "LEFTOVER", 1, 1);
  EXPECT_EQ(DecodeIndexImage(image, restored), c.Status);
  EXPECT_EQ(restored.Root, kNoNode);
  EXPECT_EQ(restored.Current, kNoNode);
  EXPECT_EQ(TreeSize(restored), 0u);
}

// Entries are stored node first, then left subtree, then right; in the links byte 1 means left and
// 2 right. The byte at 1 + kImageEntrySize from the end is B's: 3 makes C its left child and
// leaves the right one without an entry, 0 leaves C without a parent. The count 4 exceeds the
// three entries stored, the cursor 3 is past the last index 2, and the key length 21 exceeds the
// 20 characters there is room for.
INSTANTIATE_TEST_SUITE_P(
    Damages, DamagedImageTest,
    ::testing::Values(
        DamageCase{"Empty", 0, false, -1, ImageStatus::Malformed},
        DamageCase{"WrongMagic", 0, false, 'X', ImageStatus::Malformed},
        DamageCase{"WrongFormat", 7, false, 2, ImageStatus::Malformed},
        DamageCase{"OneByteShort", 1, true, -1, ImageStatus::Malformed},
        DamageCase{"OneByteTooMany", 0, true, -2, ImageStatus::Malformed},
        DamageCase{"MoreEntriesThanBytes", 8, false, 4, ImageStatus::Malformed},
        DamageCase{"CursorPastTheEnd", 12, false, 3, ImageStatus::Malformed},
        DamageCase{"KeyTooLong", kImageEntrySize, true, 21, ImageStatus::Malformed},
        DamageCase{"LastEntryClaimsALeftSubtree", 1, true, 1, ImageStatus::Malformed},
        DamageCase{"UnknownLinkBit", 1, true, 8, ImageStatus::Malformed},
        DamageCase{"RightSubtreeNeverComes", 1 + kImageEntrySize, true, 3, ImageStatus::Malformed},
        DamageCase{"EntryWithNoPlace", 1 + kImageEntrySize, true, 0, ImageStatus::Malformed}),
    [](const ::testing::TestParamInfo<DamageCase>& param_info) {
      return std::string(param_info.param.Name);
    });

TEST(IndexImage, RunningOutOfMemoryIsReportedAndLeavesTheIndexEmpty) {
  NameIndex index;
  for (const std::string& key : Ascending(10)) AddKey(index, key, 1024, 40);
  NameIndex restored;
  // Ten entries do not fit under a limit of nine. The image itself is sound, so the status must
  // differ from Malformed, and no partly built tree may remain.
  restored.Nodes.Limit = 9;
  EXPECT_EQ(DecodeIndexImage(EncodeIndexImage(index), restored), ImageStatus::OutOfMemory);
  EXPECT_EQ(restored.Root, kNoNode);
  EXPECT_EQ(TreeSize(restored), 0u);
}

}  // namespace
}  // namespace qdex::test
