// A file's second name, and writeback started early, on the host's files.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "platform/files.h"
#include "tests/support/temp_dir.h"

namespace qdex::test {
namespace {

using ByteList = std::vector<std::uint8_t>;

// Tries Link and StartWriteback of the host file system on real files in a temporary directory.
// The first test links a file to a free name, a taken name and from a missing file, then links a
// symbolic link. The second starts writeback between two writes and compares the bytes read back
// after Sync and Close.
TEST(SecondNameTest, NamesTheSameFileAndNeverReplacesAName) {
  TempDir dir;
  FileSystem& fs = HostFileSystem();
  WriteBytes(dir.File("FIRST"), ByteList{1, 2, 3});
  WriteBytes(dir.File("TAKEN"), ByteList{9});
  ASSERT_EQ(fs.Link(dir.File("FIRST"), dir.File("SECOND")), 0);
  EXPECT_TRUE(fs.Stamp(dir.File("SECOND")).SameFile(fs.Stamp(dir.File("FIRST"))));
  EXPECT_EQ(ReadBytes(dir.File("SECOND")), (ByteList{1, 2, 3}));

  EXPECT_EQ(fs.Link(dir.File("FIRST"), dir.File("TAKEN")), EEXIST);
  EXPECT_EQ(ReadBytes(dir.File("TAKEN")), (ByteList{9}));
  EXPECT_EQ(fs.Link(dir.File("MISSING"), dir.File("THIRD")), ENOENT);
  // A failed link must not leave an entry under the new name.
  EXPECT_FALSE(fs.IsFile(dir.File("THIRD")));

  // A symbolic link gets a second name itself; the file it leads to none.
  std::filesystem::create_symlink(dir.File("FIRST"), dir.File("POINTER"));
  ASSERT_EQ(fs.Link(dir.File("POINTER"), dir.File("POINTER2")), 0);
  EXPECT_FALSE(fs.IsPlainFile(dir.File("POINTER2")));
  // The two names are FIRST and SECOND; had Link followed POINTER, the count would be 3.
  EXPECT_EQ(std::filesystem::hard_link_count(dir.File("FIRST")), 2u);
}

TEST(SecondNameTest, WritebackStartedEarlyKeepsTheBytes) {
  TempDir dir;
  FileSystem& fs = HostFileSystem();
  int error = 0;
  std::unique_ptr<FileHandle> file = fs.Open(dir.File("BLOCKS"), OpenMode::CreateNew, &error);
  ASSERT_NE(file, nullptr);
  const ByteList block(100000, 0x5A);
  ASSERT_EQ(file->WriteAt(0, block).Error, 0);
  file->StartWriteback(0, static_cast<std::int64_t>(block.size()));
  file->StartWriteback(-1, 10);  // nothing to start: no harm either
  // Starts right behind the block, at offset 100000, so the file ends up 100001 bytes long.
  ASSERT_EQ(file->WriteAt(static_cast<std::int64_t>(block.size()), ByteList{7}).Error, 0);
  EXPECT_EQ(file->Sync(), 0);
  EXPECT_EQ(file->Close(), 0);
  ByteList expected = block;
  expected.push_back(7);
  EXPECT_EQ(ReadBytes(dir.File("BLOCKS")), expected);
}

}  // namespace
}  // namespace qdex::test
