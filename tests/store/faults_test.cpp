// The store under failing file operations: every operation of a save, an
// open or a card write is failed in turn, and the files on disk must stay a
// whole old or a whole new version.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/pc_error.h"
#include "store/card_ops.h"
#include "store/data_file.h"
#include "store/index_file.h"
#include "store/index_image.h"
#include "store/pack.h"
#include "tests/support/cards.h"
#include "tests/support/faulty_file_system.h"
#include "tests/support/temp_dir.h"

namespace qdex::test {
namespace {

namespace fs = std::filesystem;

using Bytes = std::vector<std::uint8_t>;

std::set<std::string> FilesHere() {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(".")) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

void ClearHere() {
  for (const auto& entry : fs::directory_iterator(".")) fs::remove_all(entry.path());
}

// The fault injector itself, over one run of every kind of operation.
struct Failure {
  FsOp Op;
  int Error;
  friend bool operator==(const Failure&, const Failure&) = default;
};

std::ostream& operator<<(std::ostream& os, const Failure& f) {
  return os << f.Op << ":" << f.Error;
}

std::vector<Failure> RunEveryOperation(FileSystem& files) {
  std::vector<Failure> failed;
  auto note = [&](FsOp op, int error) {
    if (error != 0) failed.push_back({op, error});
  };
  int error = 0;
  auto file = files.Open("f", OpenMode::Create, &error);
  if (!file) {
    note(FsOp::Open, error);
    return failed;
  }
  const std::uint8_t a[] = {'A', 'A', 'A', 'A'};
  const std::uint8_t b[] = {'B', 'B', 'B', 'B'};
  note(FsOp::Write, file->WriteAt(0, a).Error);
  note(FsOp::Write, file->WriteAt(4, b).Error);
  note(FsOp::Sync, file->Sync());
  note(FsOp::Close, file->Close());
  note(FsOp::Rename, files.Rename("f", "g"));
  note(FsOp::Remove, files.Remove("spare"));
  note(FsOp::SyncDir, files.SyncDirectory("."));
  return failed;
}

TEST(FaultyFileSystemTest, FailsExactlyThePlannedOperations) {
  struct Case {
    const char* Name;
    FaultPlan Plan;
    std::vector<Failure> Failed;
    const char* File;  // where the written bytes end up, or nullptr
    const char* Content;
  };
  const FsOpMask syncs = OpBit(FsOp::Sync) | OpBit(FsOp::SyncDir);
  const Case cases[] = {
      {"no fault", {}, {}, "g", "AAAABBBB"},
      {"the third operation once", {3, EIO}, {{FsOp::Write, EIO}}, "g", "AAAA"},
      {"every operation from the third on",
       {3, ENOSPC, true},
       {{FsOp::Write, ENOSPC},
        {FsOp::Sync, ENOSPC},
        {FsOp::Close, ENOSPC},
        {FsOp::Rename, ENOSPC},
        {FsOp::Remove, ENOSPC},
        {FsOp::SyncDir, ENOSPC}},
       "f",
       "AAAA"},
      {"the second write", {2, EIO, false, OpBit(FsOp::Write)}, {{FsOp::Write, EIO}}, "g", "AAAA"},
      {"every sync",
       {1, EIO, true, syncs},
       {{FsOp::Sync, EIO}, {FsOp::SyncDir, EIO}},
       "g",
       "AAAABBBB"},
      {"the open", {1, EACCES}, {{FsOp::Open, EACCES}}, nullptr, ""},
  };
  const std::vector<FsOp> all = {FsOp::Open,  FsOp::Write,  FsOp::Write,  FsOp::Sync,
                                 FsOp::Close, FsOp::Rename, FsOp::Remove, FsOp::SyncDir};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TempDir dir;
    WriteBytes("spare", {});
    FaultyFileSystem files;
    files.Arm(c.Plan);

    EXPECT_EQ(RunEveryOperation(files), c.Failed);

    EXPECT_EQ(files.Injected(), c.Failed.size());
    if (!c.Failed.empty()) {
      EXPECT_EQ(files.FirstFailed(), c.Failed.front().Op);
    }
    bool removed = true;
    for (const Failure& f : c.Failed) removed = removed && f.Op != FsOp::Remove;
    if (c.File == nullptr) {
      EXPECT_EQ(files.Count(FsOp::Open), 1u);
      EXPECT_EQ(files.Count(FsOp::Write), 0u);
      EXPECT_FALSE(Exists("f"));
      continue;
    }
    EXPECT_EQ(files.Operations(), all);
    EXPECT_EQ(files.Count(FsOp::Write), 2u);
    EXPECT_EQ(files.Count(FsOp::SyncDir), 1u);
    Bytes content = ReadBytes(c.File);
    EXPECT_EQ(std::string(content.begin(), content.end()), c.Content);
    EXPECT_EQ(Exists("spare"), !removed);
  }
}

// An index of entries in a scattered key order, with holes among them.
void FillIndex(NameIndex& index, int entries, int seed) {
  for (int i = 0; i < entries; ++i) {
    int k = (i * 7919 + seed) % entries;
    std::string key = std::to_string(k);
    key.insert(0, "CARD");
    key.resize(15, ' ');
    if (k % 10 == 3) key = std::string(FreeSlotKey);
    AddKey(index, key, 1024 + 40 * k, static_cast<std::int16_t>(30 + k % 50));
  }
}

// The operations with runs of writes folded into one.
std::vector<FsOp> SaveSteps(const std::vector<FsOp>& operations) {
  std::vector<FsOp> steps;
  for (FsOp op : operations) {
    if (op == FsOp::Write && !steps.empty() && steps.back() == FsOp::Write) continue;
    steps.push_back(op);
  }
  return steps;
}

struct SaveFault {
  const char* Name;
  int Error;
  bool Persistent;
  FsOpMask Kinds;
  bool CleanupWorks;  // the temporary file can still be removed after the fault
};

const SaveFault kSaveFaults[] = {
    {"disk full from the Nth operation on", ENOSPC, true, kAllOps & ~OpBit(FsOp::Remove), true},
    {"the Nth operation fails once", EIO, false, kAllOps, true},
    {"every operation fails from the Nth on", EIO, true, kAllOps, false},
};

// A commit writes the new index while the data file is flushed: whatever
// fails, the live index is the old one until the cards are on the disk and
// the new one is whole, no temporary file stays behind (unless removing it
// fails as well), and a failed flush of the data file is the commit's
// failure.
TEST(CommitFaultTest, FailedCommitLeavesTheOldIndexUntilTheCardsAreOnTheDisk) {
  for (bool persistent : {false, true}) {
    SCOPED_TRACE(persistent ? "persistent" : "transient");
    for (std::size_t n = 1;; ++n) {
      ASSERT_LT(n, 100u) << "the faults never ran out";
      SCOPED_TRACE("operation " + std::to_string(n));
      TempDir dir;
      SeedNames(".", {{"ALFA", ""}, {"BRAVO", ""}});
      FaultyFileSystem files;
      Store store(files);
      OpenStore(store, kDataFileName, kIndexFileName);
      for (int i = 0; i < 300; ++i) {
        CardRecord card = MakeCard("NAME" + std::to_string(i));
        AddCard(store, card);
      }
      const Bytes old_bytes = ReadBytes(kIndexFileName);
      SaveIndex(store.Index(), HostFileSystem(), "expected");
      const Bytes new_bytes = ReadBytes("expected");
      fs::remove("expected");

      files.Arm({n, EIO, persistent, kAllOps});
      std::optional<RuntimeError> error;
      try {
        CommitStore(store);
      } catch (const RuntimeError& e) {
        error = e;
      }
      const std::size_t injected = files.Injected();
      const FsOp failed = files.FirstFailed();
      const std::vector<FsOp> steps = files.Operations();
      files.Disarm();
      // Unless removing it fails too.
      if (!persistent) {
        EXPECT_FALSE(fs::exists(std::string(kIndexFileName) + ".new"));
      }
      if (injected == 0) {
        EXPECT_FALSE(error.has_value());
        EXPECT_EQ(ReadBytes(kIndexFileName), new_bytes);
        // The index is written, the data file flushed, then the index
        // flushed and put in place.
        auto sync = std::find(steps.begin(), steps.end(), FsOp::Sync);
        ASSERT_NE(sync, steps.end());
        EXPECT_NE(std::find(steps.begin(), sync, FsOp::Write), sync);
        EXPECT_EQ(std::count(steps.begin(), steps.end(), FsOp::Sync), 2);
        EXPECT_LT(std::find(steps.begin(), steps.end(), FsOp::Sync) - steps.begin(),
                  std::find(steps.begin(), steps.end(), FsOp::Rename) - steps.begin());
        break;
      }
      if (!error) {
        // Only the removal of a stale temporary file that is not there.
        EXPECT_EQ(failed, FsOp::Remove);
        EXPECT_EQ(ReadBytes(kIndexFileName), new_bytes);
        continue;
      }
      const Bytes now = ReadBytes(kIndexFileName);
      if (failed == FsOp::SyncDir) {
        EXPECT_EQ(now, new_bytes);
      } else {
        EXPECT_EQ(now, old_bytes);
      }
      // The first flush is the data file's.
      const std::size_t syncs_before =
          static_cast<std::size_t>(std::count(steps.begin(), steps.end() - 1, FsOp::Sync));
      if (failed == FsOp::Sync && syncs_before == 0) {
        EXPECT_EQ(error->Place, "CommitStore");
      }
    }
  }
}

TEST(SaveIndexFaultTest, FailedSaveLeavesThePreviousIndexWhole) {
  TempDir dir;
  NameIndex old_index;
  FillIndex(old_index, 5, 1);
  SaveIndex(old_index, HostFileSystem(), kIndexFileName);
  const Bytes old_bytes = ReadBytes(kIndexFileName);
  // Large enough to take more than one write.
  NameIndex index;
  FillIndex(index, 2500, 3);
  SaveIndex(index, HostFileSystem(), "expected");
  const Bytes new_bytes = ReadBytes("expected");

  for (const SaveFault& c : kSaveFaults) {
    SCOPED_TRACE(c.Name);
    for (std::size_t n = 1;; ++n) {
      ASSERT_LT(n, 100u) << "the faults never ran out";
      SCOPED_TRACE("operation " + std::to_string(n));
      ClearHere();
      WriteBytes(kIndexFileName, old_bytes);
      FaultyFileSystem files;
      files.Arm({n, c.Error, c.Persistent, c.Kinds});

      std::optional<RuntimeError> error;
      try {
        SaveIndex(index, files, kIndexFileName);
      } catch (const RuntimeError& e) {
        error = e;
      }

      if (files.Injected() == 0) {
        EXPECT_FALSE(error.has_value()) << (error ? error->what() : "");
        EXPECT_EQ(ReadBytes(kIndexFileName), new_bytes);
        EXPECT_EQ(FilesHere(), std::set<std::string>{kIndexFileName});
        // The new file is made durable before it replaces the old one, and
        // the rename itself after.
        // A stale temporary file is removed before the new one is made.
        EXPECT_EQ(SaveSteps(files.Operations()),
                  (std::vector<FsOp>{FsOp::Remove, FsOp::Open, FsOp::Write, FsOp::Sync, FsOp::Close,
                                     FsOp::Rename, FsOp::SyncDir}));
        EXPECT_GT(n, 7u);
        break;
      }
      if (files.Injected() == 1 && files.FirstFailed() == FsOp::Remove && n == 1) {
        // Removing a stale temporary file that is not there may fail unseen:
        // the fresh file is made all the same.
        EXPECT_FALSE(error.has_value()) << (error ? error->what() : "");
        EXPECT_EQ(ReadBytes(kIndexFileName), new_bytes);
        continue;
      }
      FsOp failed = files.FirstFailed();
      SCOPED_TRACE(std::string("failed ") + FsOpName(failed));
      ASSERT_TRUE(error.has_value()) << "a failed operation went unreported";
      EXPECT_EQ(error->Place, "SaveIndex");
      if (c.Error == ENOSPC || failed != FsOp::Rename) {
        EXPECT_EQ(error->Code, kErrDiskWrite);
      } else {
        EXPECT_NE(error->Code, 0);
      }
      if (failed == FsOp::SyncDir) {
        // The rename has happened; only its durability is in doubt.
        EXPECT_EQ(ReadBytes(kIndexFileName), new_bytes);
      } else {
        EXPECT_EQ(ReadBytes(kIndexFileName), old_bytes);
      }
      if (c.CleanupWorks) {
        EXPECT_EQ(FilesHere(), std::set<std::string>{kIndexFileName}) << "temporary file left";
      }
    }
  }
}

// Opening an existing pair: whatever operation fails, neither file may be
// replaced or shortened.
TEST(OpenStoreFaultTest, FailedOpenLeavesThePairAlone) {
  TempDir dir;
  {
    Store store(HostFileSystem());
    CreateStore(store, kDataFileName, kIndexFileName);
    for (const char* name : {"ALFA", "BRAVO", "CHARLIE"}) {
      CardRecord card = MakeCard(name);
      AddCard(store, card);
    }
    CloseStore(store);
  }
  const Bytes data = ReadBytes(kDataFileName);
  const Bytes index = ReadBytes(kIndexFileName);

  for (int injected : {EIO, EACCES}) {
    SCOPED_TRACE("errno " + std::to_string(injected));
    for (std::size_t n = 1;; ++n) {
      ASSERT_LT(n, 100u) << "the faults never ran out";
      SCOPED_TRACE("operation " + std::to_string(n));
      FaultyFileSystem files;
      files.Arm({n, injected});
      std::optional<RuntimeError> error;
      {
        Store store(files);
        try {
          OpenStore(store, kDataFileName, kIndexFileName);
        } catch (const RuntimeError& e) {
          error = e;
        }
        files.Disarm();
        if (files.Injected() == 0) {
          EXPECT_FALSE(error.has_value());
          EXPECT_EQ(LiveNames(store), (std::vector<std::string>{"ALFA", "BRAVO", "CHARLIE"}));
        }
      }
      EXPECT_EQ(ReadBytes(kDataFileName), data);
      EXPECT_EQ(ReadBytes(kIndexFileName), index);
      EXPECT_EQ(FilesHere(), (std::set<std::string>{kDataFileName, kIndexFileName}));
      if (files.Injected() == 0) {
        EXPECT_GT(n, 3u);  // at least the two opens and a read were tried
        break;
      }
      SCOPED_TRACE(std::string("failed ") + FsOpName(files.FirstFailed()));
      ASSERT_TRUE(error.has_value()) << "a failed operation went unreported";
      EXPECT_TRUE(error->Place == "OpenStore" || error->Place == "LoadIndex") << error->Place;
    }
  }
}

// A card write that fails is fatal; nothing of the failed card reaches
// either file, so the pair on disk still holds the cards from before.
TEST(AddCardFaultTest, FailedCardWriteIsFatalAndLeavesThePairAsItWas) {
  for (bool into_hole : {false, true}) {
    SCOPED_TRACE(into_hole ? "into a hole" : "at the end");
    TempDir dir;
    {
      Store store(HostFileSystem());
      CreateStore(store, kDataFileName, kIndexFileName);
      for (const char* name : {"ALFA", "BRAVO", "CHARLIE"}) {
        CardRecord card = MakeCard(name);
        AddCard(store, card);
      }
      if (into_hole) {
        CardRecord card;
        ASSERT_TRUE(ReadCardByKey(store, card, "BRAVO"));
        DeleteCard(store, card);
      }
      CloseStore(store);
    }
    const std::vector<std::string> names =
        into_hole ? std::vector<std::string>{"ALFA", "CHARLIE"}
                  : std::vector<std::string>{"ALFA", "BRAVO", "CHARLIE"};
    const Bytes data = ReadBytes(kDataFileName);
    const Bytes index = ReadBytes(kIndexFileName);

    FaultyFileSystem files;
    {
      Store store(files);
      OpenStore(store, kDataFileName, kIndexFileName);
      const std::vector<NodeRef> shape_before = PreOrder(store.Index());
      std::vector<std::pair<std::int32_t, std::int16_t>> entries_before;
      for (NodeRef at : shape_before)
        entries_before.push_back({store.Index()[at].Pos, store.Index()[at].Len});
      files.Arm({1, ENOSPC, false, OpBit(FsOp::Write)});
      CardRecord card = MakeCard("DELTA");  // as long as BRAVO: it fits the hole
      try {
        AddCard(store, card);
        ADD_FAILURE() << "AddCard did not report the failed write";
      } catch (const RuntimeError& e) {
        EXPECT_EQ(e.Code, kErrDiskWrite);
        EXPECT_EQ(e.Place, "AddCard");
      }
      EXPECT_EQ(files.Injected(), 1u);
      // The failed card left the index in memory as it was, holes included.
      std::vector<std::pair<std::int32_t, std::int16_t>> entries_after;
      for (NodeRef at : PreOrder(store.Index()))
        entries_after.push_back({store.Index()[at].Pos, store.Index()[at].Len});
      EXPECT_EQ(entries_after, entries_before);
      EXPECT_EQ(EntryCount(store.Index()), static_cast<std::int32_t>(names.size()));
    }
    EXPECT_EQ(ReadBytes(kDataFileName), data);
    EXPECT_EQ(ReadBytes(kIndexFileName), index);
    Store reopened(HostFileSystem());
    OpenStore(reopened, kDataFileName, kIndexFileName);
    EXPECT_EQ(LiveNames(reopened), names);
  }
}

// Every close of a file that the store works on reports its failure: the
// data file that cards were written through (given back at a retake,
// replaced by a pack) as a write error, the others as the failed file
// operation they are. Each close of the step is failed in turn.
struct CloseStep {
  const char* Name;
  // Run on the fresh pair before the faults are armed; the store is not
  // open yet.
  std::function<void(FaultyFileSystem&, Store&)> Before;
  std::function<void(FaultyFileSystem&, Store&)> Step;
};

void OpenWithCards(FaultyFileSystem&, Store& store) {
  OpenStore(store, kDataFileName, kIndexFileName);
  for (const char* name : {"ECHO", "DELTA"}) {
    CardRecord card = MakeCard(name);
    AddCard(store, card);
  }
  CardRecord card;
  ASSERT_TRUE(ReadCardByKey(store, card, "BRAVO"));
  DeleteCard(store, card);
}

// A pack that stopped after its commit point: its files lie beside the pair.
void CutAPackShort(FaultyFileSystem&, Store&) {
  FaultyFileSystem cutting;
  Store store(cutting);
  OpenStore(store, kDataFileName, kIndexFileName);
  // The fourth rename puts the new data file in place, after the commit.
  cutting.Arm({4, EIO, true, OpBit(FsOp::Rename)});
  EXPECT_THROW(PackStore(store), RuntimeError);
  ASSERT_TRUE(PackTracesBeside(HostFileSystem(), kDataFileName, kIndexFileName));
}

const CloseStep kCloseSteps[] = {
    {"retake after a child",
     [](FaultyFileSystem& files, Store& store) {
       OpenWithCards(files, store);
       CommitStore(store);
       ReleaseStore(store);
     },
     [](FaultyFileSystem&, Store& store) { RetakeStore(store); }},
    {"pack", OpenWithCards, [](FaultyFileSystem&, Store& store) { PackStore(store); }},
    {"open that finishes a pack", CutAPackShort,
     [](FaultyFileSystem&, Store& store) { OpenStore(store, kDataFileName, kIndexFileName); }},
    {"recovery for a reader", CutAPackShort,
     [](FaultyFileSystem& files, Store&) {
       EXPECT_TRUE(RecoverPackOfPair(files, kDataFileName, kIndexFileName));
     }},
    {"index image read back",
     [](FaultyFileSystem&, Store& store) {
       OpenStore(store, kDataFileName, kIndexFileName);
       std::uint32_t size = 0;
       ASSERT_EQ(WriteIndexImage(store.Index(), HostFileSystem(), "image", &size), 0);
     },
     [](FaultyFileSystem& files, Store&) {
       NameIndex index;
       ReadIndexImage(index, files, "image", "ExecSwapped");
     }},
};

TEST(CloseFaultTest, EveryFailedCloseIsReported) {
  for (const CloseStep& c : kCloseSteps) {
    SCOPED_TRACE(c.Name);
    for (std::size_t n = 1;; ++n) {
      ASSERT_LT(n, 50u) << "the faults never ran out";
      SCOPED_TRACE("close " + std::to_string(n));
      TempDir dir;
      SeedNames(".", {{"ALFA", ""}, {"BRAVO", ""}, {"CHARLIE", ""}});
      FaultyFileSystem files;
      Store store(files);
      c.Before(files, store);
      files.Arm({n, EIO, false, OpBit(FsOp::Close)});
      std::optional<RuntimeError> error;
      try {
        c.Step(files, store);
      } catch (const RuntimeError& e) {
        error = e;
      }
      files.Disarm();
      if (files.Injected() == 0) {
        EXPECT_FALSE(error.has_value()) << error->what();
        EXPECT_GT(n, 1u) << "the step closes a file";
        break;
      }
      EXPECT_TRUE(error.has_value()) << "a failed close went unreported";
      if (error) {
        EXPECT_EQ(error->HostErrno, EIO);
      }
    }
  }
}

}  // namespace
}  // namespace qdex::test
