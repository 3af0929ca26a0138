// An index that does not fit its data file: entries whose record lies in
// the header, past the end, at a negative position, with a huge or negative
// length, or over another entry's bytes. The store shows what it can, never
// writes outside free space, and a pack keeps every card it can read.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "platform/files.h"
#include "store/card_ops.h"
#include "store/data_file.h"
#include "store/header.h"
#include "store/index_check.h"
#include "store/index_file.h"
#include "store/pack.h"
#include "store/store_internal.h"
#include "tests/support/cards.h"
#include "tests/support/forwarding_file_system.h"
#include "tests/support/raw_format.h"
#include "tests/support/temp_dir.h"

namespace qdex::test {
namespace {

// One write to the data file.
struct Write {
  std::int64_t Start;
  std::int64_t End;
};

// The host's files, with every write to QDEX.DAT recorded.
class WatchedFiles final : public ForwardingFileSystem {
 public:
  std::vector<Write> DataWrites;
  // Until the data file's header is read, its size is told this much
  // larger: as if the file changed while the index was loading.
  std::int64_t SizeAddedBeforeHeader = 0;

  std::unique_ptr<FileHandle> Open(const std::string& path, OpenMode mode, int* error) override {
    auto inner = Inner().Open(path, mode, error);
    if (!inner || path.find(kDataFileName) == std::string::npos) return inner;
    return std::make_unique<Handle>(*this, std::move(inner));
  }

 private:
  class Handle final : public FileHandle {
   public:
    Handle(WatchedFiles& fs, std::unique_ptr<FileHandle> inner)
        : fs_(fs), inner_(std::move(inner)) {}
    IoResult ReadAt(std::int64_t pos, std::span<std::uint8_t> buf) override {
      if (pos == 0) fs_.SizeAddedBeforeHeader = 0;
      return inner_->ReadAt(pos, buf);
    }
    IoResult WriteAt(std::int64_t pos, std::span<const std::uint8_t> bytes) override {
      fs_.DataWrites.push_back({pos, pos + static_cast<std::int64_t>(bytes.size())});
      return inner_->WriteAt(pos, bytes);
    }
    std::int64_t Size(int* error) override {
      const std::int64_t size = inner_->Size(error);
      return size < 0 ? size : size + fs_.SizeAddedBeforeHeader;
    }
    int Sync() override { return inner_->Sync(); }
    int SetMode(int mode) override { return inner_->SetMode(mode); }
    int Close() override { return inner_->Close(); }

   private:
    WatchedFiles& fs_;
    std::unique_ptr<FileHandle> inner_;
  };
};

struct Entry {
  std::string Key;
  std::int32_t Pos;
  std::int16_t Len;
};

std::string Key(const CardRecord& card) { return MakeNameKey(card); }

const std::string kHole(FreeSlotKey);

// A pair on disk: the default header, the cards Adams, Baker, Clark back to
// back, then 80 bytes of a true hole; their entries, and whatever damaged
// entries a case adds.
struct Layout {
  CardRecord Adams = MakeCard("Adams", "Ann");
  CardRecord Baker = MakeCard("Baker", "Bob");
  CardRecord Clark = MakeCard("Clark", "Cy");
  std::int32_t A = 0, B = 0, C = 0, HolePos = 0, End = 0;
  Bytes Data;

  Layout() {
    DataFileHeader header;
    SetHeaderDefaults(header);
    HeaderBlock block = EncodeHeader(header);
    Data.assign(block.begin(), block.end());
    auto append = [&](const CardRecord& card) {
      auto at = static_cast<std::int32_t>(Data.size());
      PackedCard packed = EncodeCard(card);
      Data.insert(Data.end(), packed.Record().begin(), packed.Record().end());
      return at;
    };
    A = append(Adams);
    B = append(Baker);
    C = append(Clark);
    HolePos = static_cast<std::int32_t>(Data.size());
    Data.resize(Data.size() + 80, 0);
    End = static_cast<std::int32_t>(Data.size());
  }
  std::int16_t Len(std::int32_t from, std::int32_t to) const {
    return static_cast<std::int16_t>(to - from);
  }
  std::vector<Entry> TrueEntries() const {
    return {{Key(Baker), B, Len(B, C)},
            {Key(Adams), A, Len(A, B)},
            {Key(Clark), C, Len(C, HolePos)},
            {kHole, HolePos, 80}};
  }
};

void WritePair(const Layout& layout, const std::vector<Entry>& entries) {
  WriteBytes(kDataFileName, layout.Data);
  Bytes index;
  for (const Entry& e : entries) AppendRawIndexRecord(index, {e.Key, e.Pos, e.Len});
  WriteBytes(kIndexFileName, index);
}

struct DamageCase {
  const char* Name;
  // Changes the true entries into the damaged index.
  void (*Damage)(const Layout&, std::vector<Entry>&);
  std::int32_t Damaged;  // entries the check must find
  bool CardDamaged;      // a card among them, not only holes
  // Cards a pack must keep, by last name, and how many it reports left out.
  std::vector<std::string> Kept;
  std::int32_t LeftOut;
};

std::ostream& operator<<(std::ostream& os, const DamageCase& c) { return os << c.Name; }

const DamageCase kCases[] = {
    {"HoleInsideTheHeader",
     [](const Layout&, std::vector<Entry>& e) {
       e.push_back({kHole, 100, 400});
     },
     1,
     false,
     {"Adams", "Baker", "Clark"},
     0},
    {"HoleReachingIntoTheCards",
     [](const Layout& l, std::vector<Entry>& e) {
       e.push_back({kHole, 1000, l.Len(1000, l.B)});
     },
     // It claims Adams's bytes too.
     2,
     true,
     {"Adams", "Baker", "Clark"},
     0},
    {"HoleFarPastTheEnd",
     [](const Layout&, std::vector<Entry>& e) {
       e.push_back({kHole, 0x7FFF0000, 500});
     },
     1,
     false,
     {"Adams", "Baker", "Clark"},
     0},
    {"HoleEndingPastTheEnd",
     [](const Layout& l, std::vector<Entry>& e) {
       e[3] = {kHole, l.HolePos, 300};
     },
     1,
     false,
     {"Adams", "Baker", "Clark"},
     0},
    {"CardWithAHugeLength",
     [](const Layout& l, std::vector<Entry>& e) {
       e[2] = {Key(l.Clark), l.C, 32767};
     },
     // Clark claims the true hole's bytes as well.
     2,
     true,
     {"Adams", "Baker", "Clark"},
     0},
    {"HoleOverACard",
     [](const Layout& l, std::vector<Entry>& e) {
       e.push_back({kHole, l.B + 5, 40});
     },
     // It runs from inside Baker into Clark.
     3,
     true,
     {"Adams", "Baker", "Clark"},
     0},
    {"CardSharingAnotherCardsPosition",
     [](const Layout& l, std::vector<Entry>& e) {
       e.push_back({Key(MakeCard("Xavier")), l.B, l.Len(l.B, l.C)});
     },
     // Baker's record is copied once; the second entry for it is reported.
     2,
     true,
     {"Adams", "Baker", "Clark"},
     1},
    {"NegativePositions",
     [](const Layout&, std::vector<Entry>& e) {
       e.push_back({kHole, -40, 100});
       e.push_back({Key(MakeCard("Young")), -100, 30});
     },
     2,
     true,
     {"Adams", "Baker", "Clark"},
     1},
    {"NegativeLength",
     [](const Layout& l, std::vector<Entry>& e) {
       e[3] = {kHole, l.HolePos, -5};
     },
     1,
     false,
     {"Adams", "Baker", "Clark"},
     0},
    {"CardInsideTheHeader",
     [](const Layout&, std::vector<Entry>& e) {
       e.push_back({Key(MakeCard("Zimmer")), 6, 40});
     },
     1,
     true,
     {"Adams", "Baker", "Clark"},
     1},
};

class DamagedIndexTest : public ::testing::TestWithParam<DamageCase> {
 protected:
  TempDir dir;
  WatchedFiles files;
  Store store{files};
  Layout layout;
  std::vector<Entry> entries = layout.TrueEntries();

  void SetUp() override {
    GetParam().Damage(layout, entries);
    WritePair(layout, entries);
    OpenStore(store, kDataFileName, kIndexFileName);
  }

  // Free space: the stretches of holes the check let stand, and everything
  // from the end of the file on.
  bool InFreeSpace(const Write& w) const {
    if (w.Start >= layout.End) return true;
    for (const Entry& e : entries) {
      bool trusted = e.Key == kHole && InCardSpace(e.Pos, e.Len, layout.End);
      if (trusted && w.Start >= e.Pos && w.End <= e.Pos + e.Len) {
        // No other entry may claim these bytes.
        bool shared = std::any_of(entries.begin(), entries.end(), [&](const Entry& o) {
          return &o != &e && o.Len > 0 && o.Pos < w.End && w.Start < o.Pos + o.Len;
        });
        return !shared;
      }
    }
    return false;
  }
};

// The cases in which a card, not only a hole, is damaged.
class DamagedCardTest : public DamagedIndexTest {};

TEST_P(DamagedIndexTest, IsFoundWhenTheStoreOpens) {
  EXPECT_EQ(store.DamagedEntries(), GetParam().Damaged);
  std::int32_t marked = 0;
  bool card_damaged = false;
  for (NodeRef at : PreOrder(store.Index())) {
    const IndexNode& node = store.Index()[at];
    marked += node.Damaged ? 1 : 0;
    card_damaged = card_damaged || (node.Damaged && !IsHoleKey(node.Key.View()));
  }
  EXPECT_EQ(marked, GetParam().Damaged);
  EXPECT_EQ(card_damaged, GetParam().CardDamaged);
}

TEST_P(DamagedIndexTest, EveryCardCanStillBeShown) {
  // Reading every entry, damaged ones included, neither fails nor reads
  // outside the file.
  std::vector<std::string> names = LiveNames(store);
  for (const char* name : {"Adams", "Baker", "Clark"}) {
    EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
  }
}

TEST_P(DamagedIndexTest, AddsAndDeletesWriteOnlyIntoFreeSpace) {
  const Bytes before = ReadBytes(kDataFileName);
  // Small cards that fit the true hole, and one that fits none.
  for (const char* name : {"Ed", "Flo", "Gus", "Hal", "Ida"}) {
    CardRecord card = MakeCard(name);
    AddCard(store, card);
  }
  CardRecord big = MakeCard("Ingram", "Isaac", std::string(34, 'n'));
  big.Address1.Assign(std::string(27, 'a'));
  AddCard(store, big);
  // Every damaged card deleted frees nothing: the adds after it still go
  // only where there was free space.
  std::vector<NodeRef> damaged_cards;
  for (NodeRef at : PreOrder(store.Index())) {
    const IndexNode& node = store.Index()[at];
    if (node.Damaged && !IsHoleKey(node.Key.View())) damaged_cards.push_back(at);
  }
  for (NodeRef at : damaged_cards) {
    CardRecord card;
    StateOf(store).Index.Current = at;
    DeleteCard(store, card);
  }
  for (const char* name : {"Jo", "Kai", "Lu", "Mo"}) {
    CardRecord card = MakeCard(name);
    AddCard(store, card);
  }

  ASSERT_EQ(files.DataWrites.size(), 10u);
  for (const Write& w : files.DataWrites) {
    EXPECT_TRUE(InFreeSpace(w)) << w.Start << ".." << w.End;
    EXPECT_GE(w.Start, static_cast<std::int64_t>(kHeaderSize));
  }
  // The file grew by appended cards only: never far past its end.
  const Bytes after = ReadBytes(kDataFileName);
  EXPECT_LT(after.size(), before.size() + 1024);
  // The header and the three cards' bytes are as they were.
  ASSERT_GE(after.size(), static_cast<std::size_t>(layout.HolePos));
  EXPECT_TRUE(std::equal(before.begin(), before.begin() + layout.HolePos, after.begin()));
}

TEST_P(DamagedCardTest, ADeletedDamagedCardBecomesAHoleOfNoLength) {
  for (NodeRef at : PreOrder(store.Index())) {
    const IndexNode& node = store.Index()[at];
    if (!node.Damaged || IsHoleKey(node.Key.View())) continue;
    std::string key(node.Key.View());
    std::int32_t pos = node.Pos;
    CardRecord card;
    StateOf(store).Index.Current = at;
    DeleteCard(store, card);
    bool found = false;
    for (NodeRef h : PreOrder(store.Index())) {
      const IndexNode& hole = store.Index()[h];
      if (IsHoleKey(hole.Key.View()) && hole.Pos == pos) {
        EXPECT_EQ(hole.Len, 0) << key;
        EXPECT_TRUE(hole.Damaged) << key;
        found = true;
      }
    }
    EXPECT_TRUE(found) << key;
    return;
  }
  FAIL() << "no damaged card, though the case damages one";
}

TEST_P(DamagedIndexTest, PackKeepsEveryCardItCanRead) {
  std::int32_t reported = 0;
  PackProgress progress;
  progress.LeftOut = [&](std::int32_t n) { reported = n; };
  PackStore(store, progress);
  EXPECT_EQ(LiveNames(store), GetParam().Kept);
  EXPECT_EQ(reported, GetParam().LeftOut);
  EXPECT_EQ(store.DamagedEntries(), 0);
  // The backup pair still holds every entry, damaged ones included.
  EXPECT_EQ(ReadBytes(kDataBackupName), layout.Data);
}

std::string DamageName(const ::testing::TestParamInfo<DamageCase>& param_info) {
  return param_info.param.Name;
}

INSTANTIATE_TEST_SUITE_P(Damages, DamagedIndexTest, ::testing::ValuesIn(kCases), DamageName);

std::vector<DamageCase> CardDamages() {
  std::vector<DamageCase> cases;
  for (const DamageCase& c : kCases) {
    if (c.CardDamaged) cases.push_back(c);
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Damages, DamagedCardTest, ::testing::ValuesIn(CardDamages()), DamageName);

// A pack that meets an entry whose position another entry shares goes on
// past it: every card of the file reaches the new one.
TEST(DamagedPackTest, SharedPositionDoesNotEndThePackEarly) {
  TempDir dir;
  Store store(HostFileSystem());
  Layout layout;
  std::vector<Entry> entries = layout.TrueEntries();
  // Shares Adams's position, the first card's: the pack's starting entry.
  entries.push_back({Key(MakeCard("Abbot")), layout.A, layout.Len(layout.A, layout.B)});
  WritePair(layout, entries);
  OpenStore(store, kDataFileName, kIndexFileName);
  PackStore(store);
  EXPECT_EQ(LiveNames(store), (std::vector<std::string>{"Adams", "Baker", "Clark"}));
}

// A damaged entry whose record does not decode is left out and reported; a
// damaged entry whose record is whole is copied.
TEST(DamagedPackTest, WholeRecordsOfDamagedEntriesAreCopied) {
  TempDir dir;
  Store store(HostFileSystem());
  Layout layout;
  std::vector<Entry> entries = layout.TrueEntries();
  // Baker's length runs past the end, but its record is whole; a card
  // entry pointing at the zeros of the true hole is no record.
  entries[0].Len = 32000;
  entries.push_back({Key(MakeCard("Nobody")), layout.HolePos, 40});
  WritePair(layout, entries);
  OpenStore(store, kDataFileName, kIndexFileName);
  std::int32_t reported = 0;
  PackProgress progress;
  progress.LeftOut = [&](std::int32_t n) { reported = n; };
  PackStore(store, progress);
  EXPECT_EQ(LiveNames(store), (std::vector<std::string>{"Adams", "Baker", "Clark"}));
  EXPECT_EQ(reported, 1);
}

// The index is checked against the data file's size as the header read
// finds it, also when the file had another size while the index loaded.
TEST(DamagedIndexSizeTest, TheSizeAtTheHeaderReadDecides) {
  TempDir dir;
  Layout layout;
  // The cards in key order and in file order, then one just past the end
  // (inside a file 1000 bytes longer), last in both orders too.
  std::vector<Entry> entries = {{Key(layout.Baker), layout.B, layout.Len(layout.B, layout.C)},
                                {Key(layout.Adams), layout.A, layout.Len(layout.A, layout.B)},
                                {Key(layout.Clark), layout.C, layout.Len(layout.C, layout.HolePos)},
                                {Key(MakeCard("Zimmer")), layout.End, 100}};
  WritePair(layout, entries);
  WatchedFiles files;
  files.SizeAddedBeforeHeader = 1000;
  Store store(files);
  OpenStore(store, kDataFileName, kIndexFileName);
  EXPECT_EQ(store.DataSize(), layout.End);
  EXPECT_EQ(store.DamagedEntries(), 1);
  std::int32_t marked = 0;
  for (NodeRef at : PreOrder(store.Index())) {
    const IndexNode& node = store.Index()[at];
    if (!node.Damaged) continue;
    ++marked;
    EXPECT_EQ(node.Pos, layout.End);
  }
  EXPECT_EQ(marked, 1);
}

// The check in numbers: a clean index has nothing damaged; a swap image
// keeps the marks.
TEST(IndexCheckTest, CleanIndexHasNoDamagedEntry) {
  NameIndex index;
  AddKey(index, "A", 1024, 40);
  AddKey(index, "B", 1064, 30);
  AddKey(index, std::string(FreeSlotKey), 1094, 0);
  AddKey(index, std::string(FreeSlotKey), 1094, 6);
  EXPECT_EQ(CheckIndex(index, 1100), 0);
  EXPECT_EQ(CheckIndex(index, 1099), 1);  // the hole now ends past the end
}

// Entries known by their places alone are judged as the index's own:
// random places (in the header, past the end, overlapping, negative, of no
// length) give the same marks either way.
TEST(IndexCheckTest, PlacesAloneAreJudgedAsTheIndexIs) {
  for (unsigned seed = 1; seed <= 20; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    // Records back to back, a quarter of them sent somewhere else.
    NameIndex index;
    std::int32_t end = 1024;
    for (int i = 0; i < 60; ++i) {
      auto pos = end;
      auto len = static_cast<std::int16_t>(20 + rng() % 40);
      end += len;
      if (rng() % 4 == 0) {
        pos = static_cast<std::int32_t>(rng() % 4000) - 100;
        len = static_cast<std::int16_t>(static_cast<int>(rng() % 60) - 10);
      }
      AddKey(index, std::to_string(rng() % 50), pos, len);
    }
    // And one that claims far more than the file holds.
    AddKey(index, "HUGE", end - 200, 30000);
    const std::int64_t data_size = end;
    const std::int32_t marked = CheckIndex(index, data_size);
    std::vector<EntryPlace> places;
    std::vector<bool> expected;
    for (NodeRef at : PreOrder(index)) {
      places.push_back({index[at].Pos, index[at].Len});
      expected.push_back(index[at].Damaged);
    }
    std::vector<bool> damaged;
    EXPECT_EQ(CheckPlaces(places, data_size, damaged), marked);
    EXPECT_EQ(damaged, expected);
    EXPECT_GT(marked, 0);
    EXPECT_LT(marked, 60);
  }
}

}  // namespace
}  // namespace qdex::test
