// The options parameter: i, and d with its date.
#include <gtest/gtest.h>

#include <string>

#include "merge/merge.h"

namespace qdex {
namespace {

// Runs parameter strings through ReadMergeOptions and compares the returned flag and both option
// fields with a table. Options start afresh for each row, so nothing an earlier row set can carry
// over.
TEST(MergeOptionsParameter, LowerCaseLettersAnywhere) {
  struct OptionCase {
    const char* Parameter;
    bool Accepted;
    bool Skip;
    int Since;
  };
  // The expected date is (year - 1900) * 360 + month * 32 + day: 3/15/89 gives 32040 + 96 + 15 =
  // 32151. Refused rows expect 0.
  const OptionCase cases[] = {
      {"/i", true, true, 0},
      {"i", true, true, 0},
      {"/I", true, false, 0},
      {"/d=3/15/89", true, false, 89 * 360 + 3 * 32 + 15},
      {"/d=3/15/2024", true, false, 124 * 360 + 3 * 32 + 15},
      {"/d=0/0/0", true, false, 0},
      {"/d=3/15/99999", false, false, 0},
      {"/d=13/1/89", false, false, 0},
      {"/d=x", false, false, 0},
      {"/D=3/15/89", true, false, 0},
      {"di=3/15/89", true, true, 89 * 360 + 3 * 32 + 15},
      {"/d=3/15/89i", false, false, 0},
      {"/d", false, false, 0},
      {"/x", true, false, 0},
      {"", true, false, 0},
  };
  for (const OptionCase& c : cases) {
    MergeOptions options;
    EXPECT_EQ(ReadMergeOptions(c.Parameter, options), c.Accepted) << c.Parameter;
    EXPECT_EQ(options.SkipDuplicates, c.Skip) << c.Parameter;
    EXPECT_EQ(options.SinceDate.Value, c.Since) << c.Parameter;
  }
}

}  // namespace
}  // namespace qdex
