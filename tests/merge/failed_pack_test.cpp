// A merge whose pack fails, or one where files cannot be made: the disk
// full from the pack's first write on leaves a pair that holds every card
// merged; a directory that lets no file be made in it while its files can
// be written is refused before a card is merged, the pair as it was.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "console/keyboard.h"
#include "platform/pc_error.h"
#include "tests/merge/merge_fixture.h"
#include "tests/support/faulty_file_system.h"

namespace qdex::test {
namespace {

constexpr PackedDate kStoredDay = MakePackedDate(1989, 11, 3);

// A directory without write permission whose files have it (root, who
// runs the tests, would not be stopped by a real one): no file can be made,
// renamed or removed there; existing files open, and Create truncates them.
class ReadOnlyDirectory final : public FileSystem {
 public:
  std::unique_ptr<FileHandle> Open(const std::string& path, OpenMode mode, int* error) override {
    if (mode == OpenMode::CreateNew || (mode == OpenMode::Create && !inner_.IsFile(path))) {
      *error = EACCES;
      return nullptr;
    }
    return inner_.Open(path, mode, error);
  }
  int Rename(const std::string&, const std::string&) override { return EACCES; }
  int Remove(const std::string& path) override { return inner_.IsFile(path) ? EACCES : ENOENT; }
  int SyncDirectory(const std::string& dir) override { return inner_.SyncDirectory(dir); }
  bool IsFile(const std::string& path) override { return inner_.IsFile(path); }
  bool IsPlainFile(const std::string& path) override { return inner_.IsPlainFile(path); }
  int FileMode(const std::string& path) override { return inner_.FileMode(path); }
  int SetFileMode(const std::string& path, int mode) override {
    return inner_.SetFileMode(path, mode);
  }
  FileStamp Stamp(const std::string& path) override { return inner_.Stamp(path); }
  std::string LockHolder(const std::string& path) override { return inner_.LockHolder(path); }

 private:
  FileSystem& inner_ = HostFileSystem();
};

// Runs a hook once, when the pack's first message reaches the screen.
class PackWatchingConsole : public CapturingConsole {
 public:
  std::function<void()> AtPack;
  void Present(CellBuffer& screen) override {
    std::string row;
    for (int column = 50; column < 65; ++column) {
      row.push_back(static_cast<char>(screen.CharAt(column, 19)));
    }
    if (AtPack && row == "Creating backup") {
      std::function<void()> hook = std::move(AtPack);
      AtPack = nullptr;
      hook();
    }
    CapturingConsole::Present(screen);
  }
};

struct FailureCase {
  const char* Name;
  bool ReadOnly;    // the directory, from the start
  bool FullAtPack;  // the disk, from the pack's first write on
  bool HangUp;      // at the first dialogue
  int Code;         // the run-time error's number, or 0 for none
  const char* Place;
  std::vector<StoredCard> Expected;
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.Name; }

constexpr std::uint16_t kToday = kMergeDay.Value;

class FailedPackTest : public ::testing::TestWithParam<FailureCase> {
 protected:
  void SetUp() override {
    SetDateSource([] { return kMergeDay; });
  }
  void TearDown() override {
    SetDateSource([] { return kTestToday; });
  }

  TempDir dir;
  ScopedEnv path{"PATH", ""};
  ScopedEnv vmode{"VMODE", ""};
  PackWatchingConsole device;
  Console con{device};
};

TEST_P(FailedPackTest, PairHoldsWhatWasKept) {
  const FailureCase& c = GetParam();
  WritePair(kDataFileName, kIndexFileName,
            {{"Baker", "Beth", "", kStoredDay}, {"Smith", "John", "stored", kStoredDay}});
  WritePair("OLD.DAT", "OLD.IDX",
            {{"Moore", "Max"}, {"Adams", "Ann"}, {"Smith", "John", "source"}, {"Jones", "Jim"}});
  const auto data_size = std::filesystem::file_size(kDataFileName);
  FaultyFileSystem faulty;
  ReadOnlyDirectory read_only;
  FileSystem& files = c.ReadOnly ? static_cast<FileSystem&>(read_only) : faulty;
  if (c.FullAtPack) {
    device.AtPack = [&faulty] { faulty.Arm({1, ENOSPC, true, OpBit(FsOp::Write)}); };
  }
  if (c.HangUp) {
    device.Signal(SIGHUP);
  } else {
    device.Key(kKeyEnter);  // both Smiths stay
  }
  int code = 0;
  int exit_code = -1;
  std::string place;
  {
    // The store goes with the program, and its lock with it.
    Store store(files);
    Merger merger(store, con);
    merger.Arguments = {"OLD"};
    try {
      exit_code = RunQdmerge(merger);
    } catch (const RuntimeError& error) {
      code = error.Code;
      place = error.Place;
    }
  }
  EXPECT_EQ(code, c.Code) << place;
  EXPECT_EQ(place, c.Place);
  EXPECT_EQ(exit_code, c.Code != 0 ? -1 : c.HangUp ? 128 + SIGHUP : 0);
  faulty.Disarm();

  EXPECT_EQ(CardsInStore(), c.Expected);
  if (c.ReadOnly) {
    EXPECT_EQ(std::filesystem::file_size(kDataFileName), data_size) << "no card was written";
  }
  EXPECT_FALSE(Exists(kDataBackupName)) << "the pack did not get that far";
}

const std::vector<StoredCard> kNoneMerged = {{"Baker", "Beth", "", kStoredDay.Value},
                                             {"Smith", "John", "stored", kStoredDay.Value}};
const std::vector<StoredCard> kAllMerged = {{"Adams", "Ann", "", kToday},
                                            {"Baker", "Beth", "", kStoredDay.Value},
                                            {"Jones", "Jim", "", kToday},
                                            {"Moore", "Max", "", kToday},
                                            {"Smith", "John", "stored", kStoredDay.Value},
                                            {"Smith", "John", "source", kToday}};

INSTANTIATE_TEST_SUITE_P(
    Failures, FailedPackTest,
    ::testing::Values(FailureCase{"DiskFullFromThePacksFirstWrite", false, true, false,
                                  kErrDiskWrite, "PackStore", kAllMerged},
                      FailureCase{"ReadOnlyDirectory", true, false, false, kErrAccessDenied,
                                  "SaveIndex", kNoneMerged},
                      FailureCase{"HangUpInAReadOnlyDirectory", true, false, true, kErrAccessDenied,
                                  "SaveIndex", kNoneMerged}),
    [](const ::testing::TestParamInfo<FailureCase>& test) { return test.param.Name; });

}  // namespace
}  // namespace qdex::test
