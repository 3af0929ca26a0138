// The PC error numbers: what a host error becomes, and what each number
// means on the last line of a fatal end.
#include "platform/pc_error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <set>
#include <string>

namespace qdex::test {
namespace {

// Checks the PC error numbers from three sides: no number or text occurs twice in the table, a
// number gives its text, and a host errno together with the kind of operation gives a number. The
// cases stand in local tables walked by a loop, and a failed check prints the values that tell
// which case it was.
TEST(PcErrorTest, EachNumberHasOneMeaningOfItsOwn) {
  std::set<int> numbers;
  std::set<std::string_view> meanings;
  for (const PcError& entry : kPcErrors) {
    // The second part of what insert returns is false when the value was already in the set, so a
    // repeat fails.
    EXPECT_TRUE(numbers.insert(entry.Number).second) << "twice: " << entry.Number;
    EXPECT_TRUE(meanings.insert(entry.Meaning).second) << "twice: " << entry.Meaning;
    EXPECT_FALSE(entry.Meaning.empty()) << entry.Number;
  }
}

TEST(PcErrorTest, MeaningOfANumber) {
  struct Case {
    int Number;
    const char* Meaning;
  };
  // For 42 and 0 the text expected is just the word error and the number.
  for (const Case& c :
       {Case{2, "file not found"}, Case{3, "path not found"}, Case{5, "access denied"},
        Case{100, "disk read error (the file ends too soon)"}, Case{101, "disk write error"},
        Case{103, "file not open"}, Case{203, "heap overflow (out of memory)"},
        Case{217, "unexpected error in the program"}, Case{42, "error 42"}, Case{0, "error 0"}}) {
    EXPECT_EQ(PcErrorMeaning(c.Number), c.Meaning) << c.Number;
  }
}

TEST(PcErrorTest, HostErrorsBecomeTheNumbersThePcReported) {
  struct Case {
    int HostErrno;
    IoKind Kind;
    int Number;
  };
  // The kind can decide the number: EINVAL gives 100 on a read, 101 on a write and 5 otherwise.
  for (const Case& c : {
           Case{ENOENT, IoKind::Other, 2},
           Case{ENOTDIR, IoKind::Read, 3},
           Case{EMFILE, IoKind::Other, 4},
           Case{EACCES, IoKind::Write, 5},
           Case{EROFS, IoKind::Write, 5},
           Case{EBADF, IoKind::Read, 103},
           Case{EXDEV, IoKind::Other, 17},
           Case{ENOSPC, IoKind::Write, 101},
           Case{EIO, IoKind::Read, 100},
           Case{EIO, IoKind::Write, 101},
           Case{EINVAL, IoKind::Read, 100},
           Case{EINVAL, IoKind::Write, 101},
           Case{EINVAL, IoKind::Other, 5},
       }) {
    EXPECT_EQ(PcErrorFromErrno(c.HostErrno, c.Kind), c.Number)
        << "errno " << c.HostErrno << " kind " << static_cast<int>(c.Kind);
  }
}

}  // namespace
}  // namespace qdex::test
