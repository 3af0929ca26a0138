// Packing: the new pair in key order without holes, the backup pair, and
// what a failure at any step leaves behind.
#include "store/pack.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/pc_error.h"
#include "store/card_ops.h"
#include "store/index_file.h"
#include "store/store_internal.h"
#include "tests/store/holes_fixture.h"
#include "tests/support/cards.h"
#include "tests/support/faulty_file_system.h"
#include "tests/support/forwarding_file_system.h"
#include "tests/support/full_disk_file_system.h"
#include "tests/support/raw_format.h"
#include "tests/support/temp_dir.h"

namespace qdex::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Writes card (with its own Date) over the record of the entry under the
// cursor, so that cards can carry dates of other days.
void RedateCurrentCard(Store& store, CardRecord card, std::uint16_t date) {
  card.Date.Value = date;
  PackedCard packed = EncodeCard(card);
  WriteRecordBytes(store, store.Index().CurrentEntry().Pos, packed.Record());
}

struct PackTest : ::testing::Test {
  TempDir dir;
};

TEST_F(PackTest, LiveCardsInKeyOrderAndTheOldPairAsBackup) {
  {
    Store store(HostFileSystem());
    MakeStoreWithHoles(store);
  }
  const Bytes old_data = ReadBytes(kDataFileName);
  Store store(HostFileSystem());
  OpenStore(store, kDataFileName, kIndexFileName);
  PackStore(store);

  Bytes expected(old_data.begin(), old_data.begin() + 1024);
  for (const char* name : {"ALPHA", "BRAVO", "CHARLIE"}) {
    CardRecord card = MakeCard(name);
    card.Date = TodayPacked();
    PackedCard packed = EncodeCard(card);
    expected.insert(expected.end(), packed.Record().begin(), packed.Record().end());
  }
  EXPECT_EQ(ReadBytes(kDataFileName), expected);
  EXPECT_EQ(ReadBytes(kIndexFileName).size(), 3 * kIndexRecordSize);
  EXPECT_EQ(ReadBytes(kDataBackupName), old_data);
  EXPECT_FALSE(Exists("QDEX.IDX.new"));

  // The store is open on the new pair, without holes.
  EXPECT_EQ(store.DataPath(), kDataFileName);
  EXPECT_EQ(TreeSize(store.Index()), 3u);
  EXPECT_EQ(LiveNames(store), (std::vector<std::string>{"ALPHA", "BRAVO", "CHARLIE"}));
}

TEST_F(PackTest, BackupIndexIsTheIndexInMemoryWithUnsavedChanges) {
  Store store(HostFileSystem());
  MakeStoreWithHoles(store);
  OpenStore(store, kDataFileName, kIndexFileName);
  CardRecord card = MakeCard("FOXTROT");
  AddCard(store, card);  // not saved before the pack
  std::vector<std::string> keys_before;
  for (NodeRef at : PreOrder(store.Index())) keys_before.push_back(store.Index()[at].Key.Str());

  PackStore(store);

  NameIndex backup;
  ASSERT_EQ(LoadIndex(backup, HostFileSystem(), kIndexBackupName), kIndexOk);
  std::vector<std::string> keys_backup;
  for (NodeRef at : PreOrder(backup)) keys_backup.push_back(backup[at].Key.Str());
  EXPECT_EQ(keys_backup, keys_before);
  EXPECT_EQ(LiveNames(store), (std::vector<std::string>{"ALPHA", "BRAVO", "CHARLIE", "FOXTROT"}));
}

TEST_F(PackTest, HeaderAndCardDatesSurviveByteForByte) {
  Store store(HostFileSystem());
  MakeStoreWithHoles(store);
  OpenStore(store, kDataFileName, kIndexFileName);
  HeaderBlock header{};
  ReadHeader(store, header);
  header[header_offset::CreatedDate] = 0x34;  // an old creation date
  header[header_offset::CreatedDate + 1] = 0x12;
  header[header_offset::ComPort] = 2;
  header[header_offset::ComPort + 1] = 0;
  header[0x300] = 0xAB;  // even the reserved tail is carried over
  WriteHeader(store, header);
  CardRecord card;
  ASSERT_TRUE(ReadCardByKey(store, card, "BRAVO"));
  RedateCurrentCard(store, card, 0x7F01);

  PackStore(store);

  Bytes packed = ReadBytes(kDataFileName);
  EXPECT_TRUE(std::equal(header.begin(), header.end(), packed.begin()));
  ASSERT_TRUE(ReadCardByKey(store, card, "BRAVO"));
  EXPECT_EQ(card.Date.Value, 0x7F01);
  ASSERT_TRUE(ReadCardByKey(store, card, "ALPHA"));
  EXPECT_EQ(card.Date, TodayPacked());
}

TEST_F(PackTest, PackingTwiceKeepsTheFirstPackAsBackup) {
  Store store(HostFileSystem());
  MakeStoreWithHoles(store);
  OpenStore(store, kDataFileName, kIndexFileName);
  PackStore(store);
  const Bytes first_pack = ReadBytes(kDataFileName);
  const Bytes first_index = ReadBytes(kIndexFileName);
  PackStore(store);
  EXPECT_EQ(ReadBytes(kDataBackupName), first_pack);
  EXPECT_EQ(ReadBytes(kIndexBackupName), first_index);
  EXPECT_EQ(ReadBytes(kDataFileName), first_pack);
}

// The new index is the tree that adding each copied card's key from the root
// and then balancing builds, also when a card's fields give a key lower than
// the one it was filed under.
TEST_F(PackTest, NewIndexIsTheBalancedTreeOfTheCopiedKeys) {
  Store store(HostFileSystem());
  CreateStore(store, kDataFileName, kIndexFileName);
  std::mt19937 rng(11);
  for (int i = 0; i < 300; ++i) {
    CardRecord card = MakeCard(std::string(1 + rng() % 3, static_cast<char>('A' + rng() % 5)),
                               std::string(1, static_cast<char>('a' + rng() % 3)));
    AddCard(store, card);
  }
  // A card filed under a key its fields do not give: it comes last in key
  // order but its own key sorts first.
  CardRecord odd = MakeCard("AARDVARK");
  PackedCard odd_bytes = EncodeCard(odd);
  WriteRecordBytes(store, store.DataSize(), odd_bytes.Record());
  AddKey(StateOf(store).Index, "ZZZZ",
         static_cast<std::int32_t>(store.DataSize() - odd_bytes.Length),
         static_cast<std::int16_t>(odd_bytes.Length));

  NameIndex expected;
  std::int32_t pos = 1024;
  CardRecord card;
  FirstCard(store, card);
  NodeRef first = store.Index().Current;
  do {
    PackedCard packed = EncodeCard(card);
    AddKey(expected, MakeNameKey(card), pos, static_cast<std::int16_t>(packed.Length));
    pos += packed.Length;
    NextCard(store, card);
  } while (store.Index().Current != first);
  BalanceIndex(expected);
  SaveIndex(expected, HostFileSystem(), "expected.idx");

  PackStore(store);
  EXPECT_EQ(ReadBytes(kIndexFileName), ReadBytes("expected.idx"));
}

TEST_F(PackTest, HolesOnlyPackToOneBlankCard) {
  Store store(HostFileSystem());
  CreateStore(store, kDataFileName, kIndexFileName);
  CardRecord card = MakeCard("ALPHA");
  AddCard(store, card);
  DeleteCard(store, card);
  ASSERT_EQ(EntryCount(store.Index()), 0);
  PackStore(store);

  ASSERT_EQ(TreeSize(store.Index()), 1u);
  FirstKey(StateOf(store).Index);
  EXPECT_EQ(store.Index().CurrentEntry().Key.Str(), std::string(15, ' '));
  EXPECT_EQ(ReadBytes(kDataFileName).size(), 1024 + kEmptyCardLength);
}

TEST_F(PackTest, EmptyIndexLeavesThePairUntouched) {
  Store store(HostFileSystem());
  CreateStore(store, kDataFileName, kIndexFileName);
  const Bytes data = ReadBytes(kDataFileName);
  PackStore(store);
  EXPECT_EQ(ReadBytes(kDataFileName), data);
  EXPECT_EQ(ReadBytes(kIndexFileName).size(), 0u);
  EXPECT_FALSE(Exists(kDataBackupName));
  EXPECT_FALSE(Exists(kIndexBackupName));
  EXPECT_TRUE(StoreIsOpen(store));
}

// Fails the Nth file operation of a pack, for every N until none fails: the
// program then ends with a run-time error, and whatever step was reached,
// the next open finds either the old pair whole (the pack undone) or the
// new one whole with the old pair as its backup (the pack finished).
TEST_F(PackTest, FailureAtAnyStepLeavesAWholePair) {
  Bytes old_data, old_index, packed_data, packed_index;
  {
    Store store(HostFileSystem());
    MakeStoreWithHoles(store);
    old_data = ReadBytes(kDataFileName);
    old_index = ReadBytes(kIndexFileName);
    OpenStore(store, kDataFileName, kIndexFileName);
    PackStore(store);
    CloseStore(store);
    packed_data = ReadBytes(kDataFileName);
    packed_index = ReadBytes(kIndexFileName);
  }
  auto clear_directory = [&] {
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
      std::filesystem::remove(entry.path());
    }
  };

  bool completed = false;
  int finished = 0, undone = 0;
  for (std::size_t n = 1; !completed && n < 500; ++n) {
    SCOPED_TRACE("failing operation " + std::to_string(n));
    clear_directory();
    WriteBytes(kDataFileName, old_data);
    WriteBytes(kIndexFileName, old_index);
    {
      FaultyFileSystem files;
      Store store(files);
      OpenStore(store, kDataFileName, kIndexFileName);
      files.Arm({n, ENOSPC, true, kAllOps});
      try {
        PackStore(store);
        completed = files.Injected() == 0;
        if (!completed) ADD_FAILURE() << "the pack went on after a failed operation";
      } catch (const RuntimeError&) {
        ASSERT_GT(files.Injected(), 0u);
      }
      files.Disarm();
    }
    if (completed) break;

    Store reopened(HostFileSystem());
    OpenStore(reopened, kDataFileName, kIndexFileName);
    if (ReadBytes(kDataFileName) == old_data) {
      // Nothing to undo when the failure came before any file was made.
      EXPECT_NE(reopened.Recovered(), PackRecovery::Finished);
      EXPECT_EQ(ReadBytes(kIndexFileName), old_index);
      EXPECT_FALSE(Exists(kDataBackupName));
      if (reopened.Recovered() == PackRecovery::Undone) ++undone;
    } else {
      // Nothing to finish when only the last flush of the directory failed.
      EXPECT_NE(reopened.Recovered(), PackRecovery::Undone);
      EXPECT_EQ(ReadBytes(kDataFileName), packed_data);
      EXPECT_EQ(ReadBytes(kIndexFileName), packed_index);
      EXPECT_EQ(ReadBytes(kDataBackupName), old_data);
      EXPECT_EQ(ReadBytes(kIndexBackupName).size(), old_index.size());
      if (reopened.Recovered() == PackRecovery::Finished) ++finished;
    }
    EXPECT_EQ(LiveNames(reopened), (std::vector<std::string>{"ALPHA", "BRAVO", "CHARLIE"}));
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
      EXPECT_EQ(entry.path().string().find(kPackSuffix), std::string::npos)
          << entry.path() << " was left behind";
    }
  }
  EXPECT_TRUE(completed);
  EXPECT_GT(undone, 0);
  EXPECT_GT(finished, 0);
}

// However little room the disk has left, the pack's report names the file
// it could not write, as every fatal error does ("qdex: /home/ann/...:
// No space left on device"), and the pair is as it was.
TEST_F(PackTest, DiskFullNamesTheFileThatFoundNoRoom) {
  Bytes old_data, old_index;
  {
    Store store(HostFileSystem());
    MakeStoreWithHoles(store);
    old_data = ReadBytes(kDataFileName);
    old_index = ReadBytes(kIndexFileName);
  }
  const std::set<std::string> pack_files = {"QDEX.DBU.pack", "QDEX.IBU.pack", "QDEX.DAT.pack",
                                            "QDEX.IDX.part"};
  std::set<std::string> named;
  bool completed = false;
  for (std::int64_t room = 0; !completed && room < 20000; room += 24) {
    SCOPED_TRACE("room for " + std::to_string(room) + " bytes");
    WriteBytes(kDataFileName, old_data);
    WriteBytes(kIndexFileName, old_index);
    FullDiskFileSystem disk;
    Store store(disk);
    OpenStore(store, kDataFileName, kIndexFileName);
    disk.SetFree(room);
    try {
      PackStore(store);
      completed = true;
    } catch (const RuntimeError& e) {
      EXPECT_EQ(e.Code, kErrDiskWrite);
      EXPECT_EQ(e.HostErrno, ENOSPC);
      const std::filesystem::path file(e.Path);
      EXPECT_EQ(file.parent_path(), std::filesystem::path(dir.Path()));
      EXPECT_TRUE(pack_files.contains(file.filename().string())) << e.Path;
      EXPECT_EQ(RuntimeErrorReason("qdex", e), "qdex: " + e.Path + ": No space left on device");
      named.insert(file.filename().string());
      ShutStore(store);
      EXPECT_EQ(ReadBytes(kDataFileName), old_data);
      EXPECT_EQ(ReadBytes(kIndexFileName), old_index);
    }
  }
  EXPECT_TRUE(completed);
  EXPECT_EQ(named, pack_files) << "each file of the pack ran out of room once";
}

// A pack keeps the pair private when it was: every file it makes has the
// permission bits of the file it stands for.
TEST_F(PackTest, FilesMadeKeepTheModesOfTheFilesTheyReplace) {
  Store store(HostFileSystem());
  MakeStoreWithHoles(store);
  ASSERT_EQ(::chmod(kDataFileName, 0600), 0);
  ASSERT_EQ(::chmod(kIndexFileName, 0640), 0);
  OpenStore(store, kDataFileName, kIndexFileName);
  PackStore(store);
  CardRecord card = MakeCard("FOXTROT");
  AddCard(store, card);
  CommitStore(store);
  CloseStore(store);
  auto mode = [](const char* name) { return HostFileSystem().FileMode(name); };
  EXPECT_EQ(mode(kDataFileName), 0600);
  EXPECT_EQ(mode(kDataBackupName), 0600);
  EXPECT_EQ(mode(kIndexFileName), 0640);
  EXPECT_EQ(mode(kIndexBackupName), 0640);
}

// A record written by hand: start byte, length word, the texts each ended
// by a separator, the date, separator and end byte. Texts may be longer
// than their fields and there may be any number of them, as in a damaged
// file.
Bytes HandRecord(const std::vector<std::string>& texts, std::uint16_t date) {
  Bytes out = {0x02, 0, 0};
  for (const std::string& text : texts) {
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0x1C);
  }
  out.insert(out.end(), {static_cast<std::uint8_t>(date & 0xFF),
                         static_cast<std::uint8_t>(date >> 8), 0x1C, 0x03});
  out[1] = static_cast<std::uint8_t>(out.size() & 0xFF);
  out[2] = static_cast<std::uint8_t>(out.size() >> 8);
  return out;
}

std::vector<std::string> Names(std::string last, std::string first) {
  std::vector<std::string> texts(kRawCardFields);
  texts[0] = std::move(last);
  texts[1] = std::move(first);
  texts[16] = "a note";
  return texts;
}

// Whole records are copied as they stand and the rest encoded anew: either
// way each card's record in the new file is the encoding of the card read
// from the old one, under the key built from that card.
TEST_F(PackTest, EachRecordBecomesTheEncodingOfTheCardItHolds) {
  std::vector<Bytes> records;
  records.push_back(HandRecord(Names("m\x81ller-smith", "john"), 0x0A0B));
  records.push_back(HandRecord(Names("Li", "Ann"), 0x031C));  // date bytes like a trailer
  std::vector<std::string> full(kRawCardFields, std::string(34, 'q'));
  full[6] = "CA";
  for (int i : {0, 1, 2, 3, 4}) full[static_cast<std::size_t>(i)] = std::string(27, 'w');
  full[5] = std::string(18, 'c');
  full[7] = std::string(10, 'z');
  for (int i = 8; i < 16; ++i)
    full[static_cast<std::size_t>(i)] = std::string(i % 2 ? 10 : 21, '5');
  records.push_back(HandRecord(full, 0xFFFF));  // every field at its capacity
  records.push_back(HandRecord(Names(std::string(31, 'o'), "overlong"), 7));
  Bytes long_word = HandRecord(Names("Word", "wrong"), 8);
  long_word[1] = static_cast<std::uint8_t>(long_word[1] + 1);
  records.push_back(long_word);
  Bytes end_byte = HandRecord(Names("End", "byte"), 9);
  end_byte.back() = 0x04;
  records.push_back(end_byte);
  std::vector<std::string> short_texts = Names("Short", "of a field");
  short_texts.pop_back();
  records.push_back(HandRecord(short_texts, 10));  // runs on into the next record
  std::vector<std::string> long_texts = Names("Extra", "field");
  long_texts.push_back("x");
  records.push_back(HandRecord(long_texts, 11));
  Bytes cut = HandRecord(Names("Cut", "at the end"), 12);
  cut.resize(cut.size() - 3);  // the file ends inside its date
  records.push_back(cut);

  Bytes header;
  {
    Store store(HostFileSystem());
    MakeStoreWithHoles(store);
    const Bytes made = ReadBytes(kDataFileName);
    header.assign(made.begin(), made.begin() + kRawHeaderBytes);
  }
  Bytes data = header, index;
  std::vector<std::size_t> positions;
  for (std::size_t i = 0; i < records.size(); ++i) {
    positions.push_back(data.size());
    // The old keys decide the order alone; they need not be the cards'.
    std::string key = "CARD " + std::to_string(10 + i);
    key.resize(kLastNameKeyPart, ' ');
    AppendRawIndexRecord(index, {key, static_cast<std::int32_t>(data.size()),
                                 static_cast<std::int16_t>(records[i].size())});
    data.insert(data.end(), records[i].begin(), records[i].end());
  }
  WriteBytes(kDataFileName, data);
  WriteBytes(kIndexFileName, index);

  // What a card read at each position encodes to, as the plain path makes it.
  Bytes expected = header;
  std::vector<RawEntry> expected_entries;
  for (std::size_t pos : positions) {
    const std::size_t end = std::min(data.size(), pos + kCardBufferSize);
    const CardRecord card = DecodeCard(std::span<const std::uint8_t>(data).subspan(pos, end - pos));
    const PackedCard packed = EncodeCard(card);
    expected_entries.push_back({MakeNameKey(card), static_cast<std::int32_t>(expected.size()),
                                static_cast<std::int16_t>(packed.Length)});
    expected.insert(expected.end(), packed.Record().begin(), packed.Record().end());
  }

  Store store(HostFileSystem());
  OpenStore(store, kDataFileName, kIndexFileName);
  std::int32_t left_out = 0;
  PackProgress progress;
  progress.LeftOut = [&](std::int32_t n) { left_out = n; };
  PackStore(store, progress);
  EXPECT_EQ(left_out, 0);
  const Bytes packed = ReadBytes(kDataFileName);
  ASSERT_EQ(packed.size(), expected.size());
  for (std::size_t i = 0; i < positions.size(); ++i) {
    SCOPED_TRACE("record " + std::to_string(i));
    const auto at = static_cast<std::size_t>(expected_entries[i].Pos);
    const auto length = static_cast<std::size_t>(expected_entries[i].Len);
    EXPECT_EQ(Slice(packed, at, length), Slice(expected, at, length));
  }
  EXPECT_EQ(packed, expected);
  std::sort(expected_entries.begin(), expected_entries.end());
  EXPECT_EQ(ParseIndexByPosition(ReadBytes(kIndexFileName)), expected_entries);
  EXPECT_EQ(ReadBytes(kDataBackupName), data);
}

ino_t InodeOf(const char* name) {
  struct stat st {};
  EXPECT_EQ(::stat(name, &st), 0) << name;
  return st.st_ino;
}

// The backup is the old data file itself, kept under its new name: nothing
// is copied, and what the store writes afterwards goes to the new file only.
TEST_F(PackTest, BackupIsTheOldDataFileUnderASecondName) {
  Store store(HostFileSystem());
  MakeStoreWithHoles(store);
  OpenStore(store, kDataFileName, kIndexFileName);
  const Bytes old_data = ReadBytes(kDataFileName);
  const ino_t old_file = InodeOf(kDataFileName);
  PackStore(store);
  EXPECT_EQ(InodeOf(kDataBackupName), old_file);
  EXPECT_NE(InodeOf(kDataFileName), old_file);
  CardRecord card = MakeCard("FOXTROT");
  AddCard(store, card);
  CommitStore(store);
  CloseStore(store);
  EXPECT_EQ(ReadBytes(kDataBackupName), old_data);
}

// The host's files, but a second name made for a file leads to another
// file, as when the name changed hands meanwhile.
class StrayLinkFileSystem final : public ForwardingFileSystem {
 public:
  explicit StrayLinkFileSystem(std::string stray) : stray_(std::move(stray)) {}
  int Link(const std::string& /*from*/, const std::string& to) override {
    return Inner().Link(stray_, to);
  }

 private:
  std::string stray_;
};

TEST_F(PackTest, ABackupNameLeadingToAnotherFileGivesWayToACopy) {
  const Bytes stray_bytes = {'n', 'o', 't', ' ', 'a', ' ', 'c', 'a', 'r', 'd'};
  WriteBytes("STRAY", stray_bytes);
  {
    Store store(HostFileSystem());
    MakeStoreWithHoles(store);
  }
  const Bytes old_data = ReadBytes(kDataFileName);
  StrayLinkFileSystem files("STRAY");
  Store store(files);
  OpenStore(store, kDataFileName, kIndexFileName);
  PackStore(store);
  EXPECT_EQ(ReadBytes(kDataBackupName), old_data);
  EXPECT_NE(InodeOf(kDataBackupName), InodeOf("STRAY"));
  EXPECT_EQ(ReadBytes("STRAY"), stray_bytes);
  EXPECT_EQ(LiveNames(store), (std::vector<std::string>{"ALPHA", "BRAVO", "CHARLIE"}));
}

// The index's backup is the index file itself under a second name when
// that file holds the index as it stands (saved and not changed since);
// otherwise it is written from memory, unsaved changes included. Either way
// it holds what the index was before the pack.
TEST_F(PackTest, BackupIndexIsTheSavedFileOnlyWhileItHoldsTheIndex) {
  struct Case {
    const char* Name;
    bool Commit;
    bool ChangeAfter;  // a card added after the commit
    bool SecondName;
  };
  for (const Case& c : {Case{"saved", true, false, true}, Case{"changed since", true, true, false},
                        Case{"never saved", false, false, false}}) {
    SCOPED_TRACE(c.Name);
    {
      Store store(HostFileSystem());
      MakeStoreWithHoles(store);
    }
    Store store(HostFileSystem());
    OpenStore(store, kDataFileName, kIndexFileName);
    CardRecord card = MakeCard("FOXTROT");
    AddCard(store, card);
    if (c.Commit) CommitStore(store);
    if (c.ChangeAfter) {
      CardRecord more = MakeCard("GOLF");
      AddCard(store, more);
    }
    Bytes before;
    for (NodeRef at : PreOrder(store.Index())) {
      std::array<std::uint8_t, kIndexRecordSize> record{};
      EncodeIndexRecord(store.Index()[at], record);
      before.insert(before.end(), record.begin(), record.end());
    }
    const ino_t old_index = InodeOf(kIndexFileName);

    PackStore(store);

    EXPECT_EQ(ReadBytes(kIndexBackupName), before);
    EXPECT_EQ(InodeOf(kIndexBackupName) == old_index, c.SecondName);
    EXPECT_NE(InodeOf(kIndexFileName), old_index);
    CloseStore(store);
    std::filesystem::remove(kIndexBackupName);
  }
}

TEST_F(PackTest, ABackupIndexNameLeadingToAnotherFileGivesWayToAWrittenOne) {
  const Bytes stray_bytes = {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'n', 'd', 'e', 'x'};
  WriteBytes("STRAY", stray_bytes);
  {
    Store store(HostFileSystem());
    MakeStoreWithHoles(store);
  }
  StrayLinkFileSystem files("STRAY");
  Store store(files);
  OpenStore(store, kDataFileName, kIndexFileName);
  CommitStore(store);
  const Bytes saved_index = ReadBytes(kIndexFileName);
  PackStore(store);
  EXPECT_EQ(ReadBytes(kIndexBackupName), saved_index);
  EXPECT_NE(InodeOf(kIndexBackupName), InodeOf("STRAY"));
  EXPECT_EQ(ReadBytes("STRAY"), stray_bytes);
}

// After a pack the store goes on with the index it wrote, loaded back; at
// the close the index file holds what saving that index writes, whether the
// load built the tree the pack wrote (distinct keys: the file is kept) or
// another one (equal keys that balancing put to the left of each other).
TEST_F(PackTest, IndexAtTheCloseAfterAPackIsWhatASaveWrites) {
  struct Case {
    const char* Name;
    int EqualKeys;  // cards all named SMITH, among distinct ones
    bool Kept;
  };
  for (const Case& c : {Case{"distinct keys", 0, true}, Case{"equal keys", 40, false}}) {
    SCOPED_TRACE(c.Name);
    Store store(HostFileSystem());
    CreateStore(store, kDataFileName, kIndexFileName);
    for (int i = 0; i < 60; ++i) {
      CardRecord card = MakeCard(i < c.EqualKeys ? std::string("SMITH")
                                                 : "NAME" + std::to_string(1000 + i * 7919 % 60));
      AddCard(store, card);
    }
    CommitStore(store);
    PackStore(store);
    const ino_t packed_index = InodeOf(kIndexFileName);
    Bytes expected;
    for (NodeRef at : PreOrder(store.Index())) {
      std::array<std::uint8_t, kIndexRecordSize> record{};
      EncodeIndexRecord(store.Index()[at], record);
      expected.insert(expected.end(), record.begin(), record.end());
    }
    CloseStore(store);
    EXPECT_EQ(ReadBytes(kIndexFileName), expected);
    EXPECT_EQ(InodeOf(kIndexFileName) == packed_index, c.Kept);
  }
}

}  // namespace
}  // namespace qdex::test
