// A mapped file that another program cuts shorter: the bytes it no longer
// holds read as zeros and the mapping says it is damaged, where a plain
// mapping would end the program with SIGBUS.
#include "platform/file_mapping.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace qdex::test {
namespace {

class FileMappingTest : public ::testing::Test {
 protected:
  // A file of pages pages of fill, open for reading.
  int OpenFileOf(const std::string& name, std::size_t pages, std::uint8_t fill) {
    WriteBytes(dir.File(name), std::vector<std::uint8_t>(pages * page, fill));
    const int fd = ::open(dir.File(name).c_str(), O_RDONLY);
    EXPECT_GE(fd, 0);
    fds.push_back(fd);
    return fd;
  }
  void TearDown() override {
    for (int fd : fds) ::close(fd);
  }

  // The byte as the processor reads it, not as the compiler may assume.
  static std::uint8_t ReadByte(const FileMapping& mapping, std::size_t at) {
    return *static_cast<const volatile std::uint8_t*>(mapping.Bytes().data() + at);
  }

  TempDir dir;
  const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  std::vector<int> fds;
};

TEST_F(FileMappingTest, BytesAreTheFilesWhileItStaysWhole) {
  FileMapping mapping;
  int error = 0;
  ASSERT_TRUE(mapping.Map(OpenFileOf("whole", 2, 'w'), 2 * page, &error)) << error;
  ASSERT_EQ(mapping.Bytes().size(), 2 * page);
  EXPECT_EQ(ReadByte(mapping, 0), 'w');
  EXPECT_EQ(ReadByte(mapping, 2 * page - 1), 'w');
  EXPECT_TRUE(mapping.Intact());
}

TEST_F(FileMappingTest, PagesCutOffTheFileReadAsZerosAndMarkOnlyThatMappingDamaged) {
  FileMapping cut;
  FileMapping other;
  int error = 0;
  ASSERT_TRUE(cut.Map(OpenFileOf("cut", 3, 'c'), 3 * page, &error)) << error;
  ASSERT_TRUE(other.Map(OpenFileOf("other", 1, 'o'), page, &error)) << error;
  EXPECT_EQ(ReadByte(cut, 2 * page), 'c');  // read once while it was there
  ASSERT_EQ(::truncate(dir.File("cut").c_str(), static_cast<off_t>(page)), 0);

  EXPECT_EQ(ReadByte(cut, 2 * page), 0);
  EXPECT_EQ(ReadByte(cut, page + 7), 0);
  EXPECT_EQ(ReadByte(cut, page - 1), 'c') << "the page the file still holds";
  EXPECT_FALSE(cut.Intact());
  EXPECT_EQ(ReadByte(other, 0), 'o');
  EXPECT_TRUE(other.Intact());
}

TEST_F(FileMappingTest, AMappingMadeAfterADamagedOneIsIntact) {
  int error = 0;
  {
    FileMapping cut;
    ASSERT_TRUE(cut.Map(OpenFileOf("gone", 2, 'g'), 2 * page, &error)) << error;
    ASSERT_EQ(::truncate(dir.File("gone").c_str(), 0), 0);
    EXPECT_EQ(ReadByte(cut, page), 0);
    EXPECT_FALSE(cut.Intact());
  }
  FileMapping next;
  ASSERT_TRUE(next.Map(OpenFileOf("next", 1, 'n'), page, &error)) << error;
  EXPECT_EQ(ReadByte(next, 0), 'n');
  EXPECT_TRUE(next.Intact());
}

TEST_F(FileMappingTest, NothingToMapIsRefused) {
  FileMapping mapping;
  int error = 0;
  EXPECT_FALSE(mapping.Map(OpenFileOf("empty", 0, 0), 0, &error));
  EXPECT_EQ(error, EINVAL);
  EXPECT_TRUE(mapping.Bytes().empty());
}

}  // namespace
}  // namespace qdex::test
