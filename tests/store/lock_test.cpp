// One writer at a time: the lock on QDEX.DAT while a store is open, the
// refusal of a second one, and letting go of it for a child program.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/pc_error.h"
#include "store/card_ops.h"
#include "store/data_file.h"
#include "store/pack.h"
#include "tests/support/cards.h"
#include "tests/support/temp_dir.h"

namespace qdex::test {
namespace {

struct LockTest : ::testing::Test {
  TempDir dir;
  ScopedEnv path{"PATH", ""};
  Store first{HostFileSystem()};
  Store second{HostFileSystem()};

  void AddNamed(Store& store, const char* name) {
    CardRecord card = MakeCard(name);
    AddCard(store, card);
    CommitStore(store);
  }
};

// The second open ends with exit code 5 and the message, and makes no file:
// not the index that a first open would create.
TEST_F(LockTest, SecondOpenIsRefusedWithoutTouchingAFile) {
  OpenStore(first, kDataFileName, kIndexFileName);
  AddNamed(first, "ALPHA");
  std::remove(kIndexFileName);
  const std::vector<std::uint8_t> data = ReadBytes(kDataFileName);
  try {
    OpenStore(second, kDataFileName, kIndexFileName);
    FAIL() << "the second open went through";
  } catch (const RuntimeError& refused) {
    EXPECT_EQ(refused.Code, kInUseExitCode);
    std::string text = refused.what();
    EXPECT_EQ(text.rfind("QDEX.DAT is in use by another program.", 0), 0u) << text;
    // The kernel tells who holds it: this very test program.
    EXPECT_NE(text.find("process"), std::string::npos) << text;
  }
  EXPECT_FALSE(Exists(kIndexFileName));
  EXPECT_EQ(ReadBytes(kDataFileName), data);
  EXPECT_FALSE(StoreIsOpen(second));

  // Once the first lets go, the second opens.
  CloseStore(first);
  OpenStore(second, kDataFileName, kIndexFileName);
  EXPECT_EQ(LiveNames(second), std::vector<std::string>{"ALPHA"});
}

TEST_F(LockTest, ShutStoreLetsGoWithoutWritingTheIndex) {
  OpenStore(first, kDataFileName, kIndexFileName);
  AddNamed(first, "ALPHA");
  CardRecord card = MakeCard("BRAVO");
  AddCard(first, card);  // not committed
  ShutStore(first);
  OpenStore(second, kDataFileName, kIndexFileName);
  EXPECT_EQ(LiveNames(second), std::vector<std::string>{"ALPHA"});
}

// While the lock is let go another program may open, change and even pack
// the pair; taking it back finds the change and reads the pair afresh.
TEST_F(LockTest, RetakeFindsWhatAnotherProgramDidMeanwhile) {
  OpenStore(first, kDataFileName, kIndexFileName);
  AddNamed(first, "ALPHA");
  ReleaseStore(first);
  EXPECT_EQ(RetakeStore(first), RetakeResult::Unchanged);
  EXPECT_EQ(LiveNames(first), std::vector<std::string>{"ALPHA"});

  ReleaseStore(first);
  OpenStore(second, kDataFileName, kIndexFileName);
  EXPECT_EQ(RetakeStore(first), RetakeResult::Busy) << "the second holds it";
  AddNamed(second, "BRAVO");
  AddNamed(second, "CHARLIE");
  CardRecord card;
  ReadCardByKey(second, card, "BRAVO");
  DeleteCard(second, card);
  PackStore(second);
  CloseStore(second);

  EXPECT_EQ(RetakeStore(first), RetakeResult::Reloaded);
  EXPECT_EQ(LiveNames(first), (std::vector<std::string>{"ALPHA", "CHARLIE"}));
  // Its own next change goes into the packed file, and it holds the lock
  // on that file.
  AddNamed(first, "DELTA");
  EXPECT_THROW(OpenStore(second, kDataFileName, kIndexFileName), RuntimeError);
  CloseStore(first);
  OpenStore(second, kDataFileName, kIndexFileName);
  EXPECT_EQ(LiveNames(second), (std::vector<std::string>{"ALPHA", "CHARLIE", "DELTA"}));
}

// A pack puts a new data file under the name; it is locked before it gets
// there, so a second program is refused all along.
TEST_F(LockTest, PackedStoreStaysLocked) {
  OpenStore(first, kDataFileName, kIndexFileName);
  AddNamed(first, "ALPHA");
  PackStore(first);
  EXPECT_THROW(OpenStore(second, kDataFileName, kIndexFileName), RuntimeError);
  CloseStore(first);
}

}  // namespace
}  // namespace qdex::test
