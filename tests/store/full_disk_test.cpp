// A disk that fills up: the test kit's file system itself.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "tests/support/full_disk_file_system.h"
#include "tests/support/temp_dir.h"

namespace qdex::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Filled(std::size_t n, std::uint8_t value) { return Bytes(n, value); }

std::unique_ptr<FileHandle> Create(FileSystem& fs, const std::string& path) {
  int error = 0;
  auto file = fs.Open(path, OpenMode::Create, &error);
  EXPECT_NE(file, nullptr) << error;
  return file;
}

TEST(FullDiskFileSystemTest, WritesNeedingNewBytesFailOnceTheBudgetIsSpent) {
  TempDir dir;
  FullDiskFileSystem disk;
  auto file = Create(disk, "f");
  ASSERT_EQ(file->WriteAt(0, Filled(100, 'a')).Error, 0) << "unlimited at first";
  disk.SetFree(30);

  // Inside the existing bytes: no room needed.
  EXPECT_EQ(file->WriteAt(50, Filled(50, 'b')).Error, 0);
  // Past the end: what fits is written, then the disk is full.
  IoResult put = file->WriteAt(90, Filled(50, 'c'));
  EXPECT_EQ(put.Error, ENOSPC);
  EXPECT_EQ(put.Count, 40u) << "10 old bytes and the 30 free ones";
  EXPECT_EQ(disk.Free(), 0);
  EXPECT_EQ(ReadBytes("f").size(), 130u);
  EXPECT_EQ(file->WriteAt(130, Filled(1, 'd')).Error, ENOSPC);
  EXPECT_EQ(disk.Refusals(), 2u);

  // A file cut or removed gives its bytes back.
  EXPECT_EQ(file->Truncate(120), 0);
  EXPECT_EQ(disk.Free(), 10);
  EXPECT_EQ(file->Truncate(200), ENOSPC) << "growing by a cut needs room too";
  auto other = Create(disk, "g");
  ASSERT_EQ(other->WriteAt(0, Filled(10, 'e')).Error, 0);
  EXPECT_EQ(disk.Free(), 0);
  ASSERT_EQ(disk.Remove("f"), 0);
  EXPECT_EQ(disk.Free(), 120);

  // Renamed over a file: the file replaced gives its bytes back.
  auto third = Create(disk, "h");
  ASSERT_EQ(third->WriteAt(0, Filled(20, 'f')).Error, 0);
  ASSERT_EQ(disk.Rename("h", "g"), 0);
  EXPECT_EQ(disk.Free(), 110);

  disk.Unlimit();
  EXPECT_EQ(other->WriteAt(0, Filled(5000, 'g')).Error, 0);
}

}  // namespace
}  // namespace qdex::test
