// The options parameter: i, d with its date, and the dates refused.
#include <gtest/gtest.h>

#include <string>

#include "merge/merge.h"

namespace qdex {
namespace {

struct DateCase {
  const char* Text;
  int Value;  // -1: refused
};

TEST(SinceDate, ParsesMonthDayYearFrom1900) {
  const DateCase cases[] = {
      {"3/15/89", 89 * 360 + 3 * 32 + 15},
      {"03/05/089", 89 * 360 + 3 * 32 + 5},
      {"12/31/89", 89 * 360 + 12 * 32 + 31},
      {"1/1/0", 32 + 1},
      // 183 years on, the packed date wraps.
      {"1/1/183", 377},
      {"1/1/65719", 377},
      {"3-15-89", -1},
      {"3/15", -1},
      {"3/15/", -1},
      {"/15/89", -1},
      {"3//89", -1},
      {"0/15/89", -1},
      {"13/15/89", -1},
      {"3/0/89", -1},
      {"3/32/89", -1},
      {"003/15/89", 89 * 360 + 3 * 32 + 15},
      {"100/15/89", -1},
      {"x/15/89", -1},
      {"3/15/89x", -1},
      {" 3/15/89", -1},
      {"3/15/-89", -1},
      {"3/15/89/1", -1},
      {"", -1},
  };
  for (const DateCase& c : cases) {
    PackedDate date{0x1234};
    bool ok = ParseSinceDate(c.Text, date);
    EXPECT_EQ(ok, c.Value >= 0) << c.Text;
    if (c.Value >= 0) {
      EXPECT_EQ(date.Value, c.Value) << c.Text;
    }
  }
}

TEST(MergeOptionsParameter, LowerCaseLettersAnywhere) {
  struct OptionCase {
    const char* Parameter;
    bool Accepted;
    bool Skip;
    int Since;
  };
  const OptionCase cases[] = {
      {"/i", true, true, 0},
      {"i", true, true, 0},
      {"/I", true, false, 0},
      {"/d=3/15/89", true, false, 89 * 360 + 3 * 32 + 15},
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
