// QDEX in a real terminal when things go wrong around it: a kill -9 after an
// add, a second qdex on the same pair, a pack cut short, a pair changed from
// the F5 shell, and the signals that end a run.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/files.h"
#include "platform/pc_error.h"
#include "store/card_ops.h"
#include "store/card_record.h"
#include "store/data_file.h"
#include "store/name_index.h"
#include "store/pack.h"
#include "tests/support/faulty_file_system.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tmux_session.h"

namespace qdex::test {
namespace {

constexpr std::size_t kIndexRecord = 39;

std::vector<std::uint8_t> FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The keys of QDEX.IDX's entries in file order, trailing blanks cut.
std::vector<std::string> IndexKeys(const std::string& path) {
  std::vector<std::uint8_t> index = FileBytes(path);
  EXPECT_EQ(index.size() % kIndexRecord, 0u);
  std::vector<std::string> keys;
  for (std::size_t at = 0; at + kIndexRecord <= index.size(); at += kIndexRecord) {
    std::size_t length = std::min<std::size_t>(index[at], 20);
    std::string key(index.begin() + static_cast<std::ptrdiff_t>(at + 1),
                    index.begin() + static_cast<std::ptrdiff_t>(at + 1 + length));
    key.erase(key.find_last_not_of(' ') + 1);
    keys.push_back(key);
  }
  return keys;
}

bool HasKeyStartingWith(const std::vector<std::string>& keys, const std::string& start) {
  for (const std::string& key : keys) {
    if (key.rfind(start, 0) == 0) return true;
  }
  return false;
}

void MakeStore(const std::string& dir, const std::vector<std::string>& last_names) {
  Store store(HostFileSystem());
  CreateStore(store, dir + "/QDEX.DAT", dir + "/QDEX.IDX");
  for (const std::string& last : last_names) {
    CardRecord card = BlankCardRecord();
    card.LastName.Assign(last);
    AddCard(store, card);
  }
  CloseStore(store);
}

std::string Padded(std::string text, std::size_t width) {
  text.resize(width, ' ');
  return text;
}

class DurableJourney : public ::testing::Test {
 protected:
  void SetUp() override {
    if (TmuxSession::TmuxProgram().empty()) GTEST_SKIP() << "tmux is not installed";
    qdex_ = TmuxSession::BuiltProgram("qdex");
    ASSERT_EQ(::access(qdex_.c_str(), X_OK), 0) << qdex_ << " is not built";
    session_ = std::make_unique<TmuxSession>();
  }

  TmuxSession& S() { return *session_; }

  ::testing::AssertionResult LastNameShows(const std::string& last) {
    return S().WaitForText(11, 2, Padded(last, 27));
  }

  void AddCard(const std::string& last) {
    S().Press("F3");
    ASSERT_TRUE(S().WaitForText(1, 23, "PF2 -- Abort Edit   PF9  -- Save/Add Another"));
    S().Type(last);
    S().Press("F10");
    ASSERT_TRUE(
        S().WaitUntil([](const Screen& s) { return s.Row(23).empty(); }, "the prompts cleared"));
    ASSERT_TRUE(LastNameShows(last));
  }

  void ExpectTerminalRestored() {
    const PaneModes modes = S().Modes();
    EXPECT_FALSE(modes.AlternateScreen);
    EXPECT_TRUE(modes.CursorVisible);
    EXPECT_FALSE(modes.KeypadMode);
  }

  std::string qdex_;
  std::unique_ptr<TmuxSession> session_;
};

TEST_F(DurableJourney, KillNineAfterAnAddKeepsTheCard) {
  MakeStore(S().DataDir(), {"Baker", "Carter"});
  S().Start(qdex_);
  ASSERT_TRUE(LastNameShows("Baker"));
  AddCard("Able");
  AddCard("Dunn");
  S().Signal(SIGKILL);
  ASSERT_TRUE(S().WaitForProcessEnd());

  const std::vector<std::string> keys = IndexKeys(S().DataFile("QDEX.IDX"));
  EXPECT_EQ(keys.size(), 4u);
  EXPECT_TRUE(HasKeyStartingWith(keys, "ABLE"));
  EXPECT_TRUE(HasKeyStartingWith(keys, "DUNN"));

  S().Start(qdex_);
  ASSERT_TRUE(LastNameShows("Able"));
  S().Press("Up");
  ASSERT_TRUE(LastNameShows("Dunn"));
  S().Press("S-F10");
  EXPECT_EQ(S().WaitForExit(), 0);
}

// While one qdex runs, a second one on the same pair ends at once with the
// message and exit code 5, and the first goes on unharmed.
TEST_F(DurableJourney, SecondQdexIsRefusedWhileTheFirstRuns) {
  MakeStore(S().DataDir(), {"Baker"});
  S().Start(qdex_);
  ASSERT_TRUE(LastNameShows("Baker"));
  const std::vector<std::uint8_t> index = FileBytes(S().DataFile("QDEX.IDX"));

  TmuxSession second;
  second.Start("/bin/sh", {"-c", "cd '" + S().DataDir() + "' && exec '" + qdex_ + "'"});
  EXPECT_EQ(second.WaitForExit(), 5);
  ASSERT_TRUE(second.WaitForAnywhere("QDEX.DAT is in use by another program."));
  EXPECT_TRUE(second.LastScreen().Contains("qdex, process")) << second.LastScreen().Dump();
  EXPECT_EQ(FileBytes(S().DataFile("QDEX.IDX")), index);

  AddCard("Able");
  S().Press("S-F10");
  EXPECT_EQ(S().WaitForExit(), 0);
  EXPECT_EQ(IndexKeys(S().DataFile("QDEX.IDX")).size(), 2u);
}

// A pack that stopped after its new pair was whole, part of the way
// through putting it in place (a kill at that moment leaves these files):
// the next start finishes it and says so.
TEST_F(DurableJourney, PackCutShortIsFinishedAtTheNextStart) {
  const std::string data = S().DataDir();
  MakeStore(data, {"Carter", "Able", "Baker", "Dunn"});
  const std::vector<std::uint8_t> old_data = FileBytes(data + "/QDEX.DAT");
  {
    const std::filesystem::path here = std::filesystem::current_path();
    std::filesystem::current_path(data);
    FaultyFileSystem files;
    Store store(files);
    OpenStore(store, kDataFileName, kIndexFileName);
    CardRecord card;
    ASSERT_TRUE(ReadCardByKey(store, card, "DUNN"));
    DeleteCard(store, card);
    CommitStore(store);
    // The fourth rename puts the new data file in place.
    files.Arm({4, EIO, true, OpBit(FsOp::Rename)});
    EXPECT_THROW(PackStore(store), RuntimeError);
    std::filesystem::current_path(here);
  }
  ASSERT_TRUE(Exists(data + "/QDEX.IDX.pack"));
  ASSERT_EQ(FileBytes(data + "/QDEX.DAT"), old_data) << "the old data file is still live";

  S().Start(qdex_);
  ASSERT_TRUE(S().WaitForAnywhere("An interrupted pack was finished."));
  ASSERT_TRUE(S().WaitForAnywhere("Press any key..."));
  // The word stands until a key is seen between short delays.
  S().Press("Enter", TmuxSession::KeyTiming::Now);
  ASSERT_TRUE(LastNameShows("Able"));
  S().Press("Up");
  ASSERT_TRUE(LastNameShows("Carter"));
  S().Press("S-F10");
  EXPECT_EQ(S().WaitForExit(), 0);
  EXPECT_EQ(IndexKeys(data + "/QDEX.IDX"), (std::vector<std::string>{"BAKER", "ABLE", "CARTER"}));
  EXPECT_EQ(FileBytes(data + "/QDEX.DBU"), old_data);
  EXPECT_FALSE(Exists(data + "/QDEX.IDX.pack"));
  EXPECT_FALSE(Exists(data + "/QDEX.DAT.pack"));
}

// A real kill -9 while a pack runs: whatever moment it hit,
// the next start finds every card (saying what it did about the pack when
// it had to do something).
TEST_F(DurableJourney, PackKilledMidWayLosesNoCard) {
  const std::string data = S().DataDir();
  constexpr int kCards = 50000;
  {
    Store store(HostFileSystem());
    CreateStore(store, data + "/QDEX.DAT", data + "/QDEX.IDX");
    std::uint32_t x = 2463534242u;
    for (int i = 0; i < kCards; ++i) {
      x ^= x << 13;
      x ^= x >> 17;
      x ^= x << 5;
      CardRecord card = BlankCardRecord();
      std::string last = "N";
      last += std::to_string(x % 10000000);
      card.LastName.Assign(last);
      // Full cards, so that the pack has enough to copy to be caught at it.
      for (auto& note : card.Notes) note.Assign("a note line of forty characters, filled");
      card.Address1.Assign("1234 Long Street Name Avenue");
      card.City.Assign("Springfield");
      qdex::AddCard(store, card);
    }
    CloseStore(store);
  }
  S().Start(qdex_);
  ASSERT_TRUE(S().WaitForText(1, 1, "╔"));
  S().Press("F7");
  // The kill lands at once, whatever the pack is doing by then (mostly
  // writing the new file, sometimes already done).
  S().Signal(SIGKILL);
  ASSERT_TRUE(S().WaitForProcessEnd());

  // The next start, in a terminal of its own on the same directory.
  TmuxSession next;
  next.Start("/bin/sh", {"-c", "cd '" + data + "' && exec '" + qdex_ + "'"});
  ASSERT_TRUE(next.WaitUntil(
      [](const Screen& s) { return s.Text(1, 1, 1) == "╔" || s.Contains("Press any key..."); },
      "the card screen or the word about the pack"));
  if (next.LastScreen().Contains("Press any key...")) {
    EXPECT_TRUE(next.LastScreen().Contains("An interrupted pack was"));
    next.Press("Enter", TmuxSession::KeyTiming::Now);
    ASSERT_TRUE(next.WaitForText(1, 1, "╔"));
  }
  next.Press("S-F10");
  EXPECT_EQ(next.WaitForExit(), 0);

  Store store(HostFileSystem());
  const std::filesystem::path here = std::filesystem::current_path();
  std::filesystem::current_path(data);
  OpenStore(store, kDataFileName, kIndexFileName);
  EXPECT_EQ(EntryCount(store.Index()), kCards);
  for (NodeRef at : PreOrder(store.Index())) {
    ASSERT_LE(store.Index()[at].Pos + store.Index()[at].Len, store.DataSize());
  }
  ShutStore(store);
  std::filesystem::current_path(here);
  EXPECT_FALSE(Exists(data + "/QDEX.IDX.pack"));
  EXPECT_FALSE(Exists(data + "/QDEX.DAT.pack"));
}

// A merge run from the F5 shell (here: a new pair copied in) survives
// qdex's quit, even after qdex changed a card before the shell.
TEST_F(DurableJourney, ChangeMadeFromTheShellSurvivesTheQuit) {
  const std::string data = S().DataDir();
  MakeStore(data, {"Baker"});
  const std::string other = data + "/../merged";
  std::filesystem::create_directories(other);
  MakeStore(other, {"Baker", "Merged", "Zeta"});
  const std::string shell = data + "/../shell";
  {
    std::ofstream out(shell);
    out << "#!/bin/sh\ncp '" << other << "/QDEX.DAT' QDEX.DAT\ncp '" << other
        << "/QDEX.IDX' QDEX.IDX\n";
  }
  std::filesystem::permissions(shell, std::filesystem::perms::owner_all);
  S().SetEnv("COMSPEC", shell);

  S().Start(qdex_);
  ASSERT_TRUE(LastNameShows("Baker"));
  AddCard("Able");
  S().Press("F5");
  ASSERT_TRUE(S().WaitUntil([](const Screen& s) { return s.Text(1, 1, 1) == "╔"; },
                            "the card screen back"));
  ASSERT_TRUE(LastNameShows("Baker")) << "Able is gone with the old pair: the first card";
  S().Press("Down");
  ASSERT_TRUE(LastNameShows("Merged"));
  S().Press("F10");
  ASSERT_TRUE(S().WaitForText(24, 24, "Are you sure you want to quit? "));
  S().Type("Y");
  EXPECT_EQ(S().WaitForExit(), 0);
  const std::vector<std::string> keys = IndexKeys(data + "/QDEX.IDX");
  EXPECT_EQ(keys.size(), 3u);
  EXPECT_TRUE(HasKeyStartingWith(keys, "MERGED"));
  EXPECT_TRUE(HasKeyStartingWith(keys, "ZETA"));
}

// Every catchable ending signal ends qdex as a hang-up does: changes kept,
// terminal restored, exit code 128 + the signal.
TEST_F(DurableJourney, EndingSignalsEndTheRunAsAHangUpDoes) {
  for (int signal : {SIGINT, SIGQUIT, SIGUSR1, SIGALRM}) {
    SCOPED_TRACE("signal " + std::to_string(signal));
    // A terminal of its own for each run.
    session_ = std::make_unique<TmuxSession>();
    MakeStore(S().DataDir(), {"Baker"});
    S().Start(qdex_);
    ASSERT_TRUE(LastNameShows("Baker"));
    AddCard("Able");
    S().Signal(signal);
    ASSERT_EQ(S().WaitForExit(), 128 + signal);
    ASSERT_TRUE(S().WaitForText(1, 1, std::string(TmuxSession::kEndMarker)));
    ExpectTerminalRestored();
    EXPECT_EQ(IndexKeys(S().DataFile("QDEX.IDX")), (std::vector<std::string>{"BAKER", "ABLE"}));
  }
}

// A file-size limit makes the write fail instead of killing the program:
// the add ends with runtime error 101, and the pair stays as it was.
TEST_F(DurableJourney, FileSizeLimitIsAFailedWrite) {
  MakeStore(S().DataDir(), {"Baker"});
  const std::vector<std::uint8_t> index = FileBytes(S().DataFile("QDEX.IDX"));
  S().Start("/bin/sh", {"-c", "ulimit -f 2 && exec '" + qdex_ + "'"});
  ASSERT_TRUE(LastNameShows("Baker"));
  S().Press("F3");
  ASSERT_TRUE(S().WaitForText(1, 23, "PF2 -- Abort Edit   PF9  -- Save/Add Another"));
  S().Type("Able");
  S().Press("F10");
  EXPECT_EQ(S().WaitForExit(), 101);
  ASSERT_TRUE(S().WaitForAnywhere("Runtime error 101 at AddCard."));
  ExpectTerminalRestored();
  EXPECT_EQ(FileBytes(S().DataFile("QDEX.IDX")), index);
}

}  // namespace
}  // namespace qdex::test
