// A fatal error names its file and the host's reason, so that the user can
// find what went wrong: "qdex: /home/ann/QDEX.DAT: Permission denied".

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/pc_error.h"
#include "store/data_file.h"
#include "store/index_file.h"
#include "tests/support/temp_dir.h"

namespace qdex::test {
namespace {

namespace fs = std::filesystem;

// The tests open files by bare name but expect absolute paths in the errors, so the expected
// prefix is taken from the working directory at the time of the call; call it while the test's
// TempDir is still alive.
std::string Here() { return fs::current_path().string(); }

// Hands back a copy of the error, which outlives the local Store, or nullopt if the open succeeds.
// Other exception types pass through and fail the calling test.
std::optional<RuntimeError> OpenStoreError() {
  Store store(HostFileSystem());
  try {
    OpenStore(store, kDataFileName, kIndexFileName);
  } catch (const RuntimeError& error) {
    return error;
  }
  return std::nullopt;
}

TEST(ErrorReasonTest, HostErrorCarriesAbsolutePathAndReason) {
  TempDir dir;
  try {
    FailHostError("SaveIndex", EACCES, IoKind::Write, "QDEX.IDX.new");
    FAIL() << "no error thrown";
  } catch (const RuntimeError& error) {
    EXPECT_STREQ(error.what(), "Runtime error 5 at SaveIndex.");
    EXPECT_EQ(error.Path, Here() + "/QDEX.IDX.new");
    EXPECT_EQ(error.HostErrno, EACCES);
    EXPECT_EQ(RuntimeErrorReason("qdex", error),
              "qdex: " + Here() + "/QDEX.IDX.new: Permission denied");
  }
}

TEST(ErrorReasonTest, ReasonWithoutFileOrErrno) {
  // No file: the place stands in its stead; no errno: the PC error's meaning.
  const RuntimeError no_file(kErrDiskWrite, "AddCard");
  EXPECT_EQ(RuntimeErrorReason("qdex", no_file), "qdex: AddCard: disk write error");
  // With errno 0 the text comes from the PC error code, and a path that is already absolute must
  // come through unchanged.
  const RuntimeError absolute(kErrPathNotFound, "ChDir", "/nowhere/data", 0);
  EXPECT_EQ(RuntimeErrorReason("qdmerge", absolute), "qdmerge: /nowhere/data: path not found");
}

TEST(ErrorReasonTest, ShortDataFileNamesTheFile) {
  TempDir dir;
  // The file exists but is too short, so the failure must be a disk read error rather than a
  // missing file.
  WriteBytes(kDataFileName, std::vector<std::uint8_t>(100, 0));
  std::optional<RuntimeError> error = OpenStoreError();
  ASSERT_TRUE(error);
  EXPECT_EQ(error->Code, kErrDiskRead);
  EXPECT_EQ(error->Path, Here() + "/QDEX.DAT");
  EXPECT_EQ(RuntimeErrorReason("qdex", *error),
            "qdex: " + Here() + "/QDEX.DAT: disk read error (the file ends too soon)");
}

TEST(ErrorReasonTest, DirectoryInPlaceOfTheDataFile) {
  TempDir dir;
  fs::create_directory(kDataFileName);
  std::optional<RuntimeError> error = OpenStoreError();
  ASSERT_TRUE(error);
  EXPECT_EQ(error->Code, kErrAccessDenied);
  EXPECT_EQ(error->Path, Here() + "/QDEX.DAT");
  // Which errno a directory gives is left to the host: the test asks only that one is recorded,
  // then builds the expected text from it with strerror.
  EXPECT_NE(error->HostErrno, 0);
  EXPECT_EQ(RuntimeErrorReason("qdex", *error),
            "qdex: " + Here() + "/QDEX.DAT: " + std::strerror(error->HostErrno));
}

TEST(ErrorReasonTest, PartialIndexRecordNamesTheIndex) {
  TempDir dir;
  {
    // The first open leaves a valid data file, so the second gets as far as the index. The inner
    // scope destroys this Store before the index is overwritten.
    Store store(HostFileSystem());
    OpenStore(store, kDataFileName, kIndexFileName);
  }
  WriteBytes(kIndexFileName, std::vector<std::uint8_t>(40, 0));
  std::optional<RuntimeError> error = OpenStoreError();
  ASSERT_TRUE(error);
  EXPECT_EQ(error->Place, "LoadIndex");
  EXPECT_EQ(error->Path, Here() + "/QDEX.IDX");
}

}  // namespace
}  // namespace qdex::test
