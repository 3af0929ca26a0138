// Dates typed as month/day/year, as qdmerge's since date and qdxp's date of
// last print read them.
#include "store/date_text.h"

#include <gtest/gtest.h>

#include <optional>

namespace qdex {
namespace {

struct DateCase {
  const char* Text;
  int Value;  // -1: refused
};

constexpr int Packed(int years, int month, int day) { return years * 360 + month * 32 + day; }

TEST(ParsePackedDate, ReadsMonthDayYear) {
  const DateCase cases[] = {
      // No day at all: the date that disables a date filter.
      {"0/0/0", 0},
      {"00/00/0000", 0},
      // Two and three digits count from 1900.
      {"3/15/89", Packed(89, 3, 15)},
      {"03/05/089", Packed(89, 3, 5)},
      {"003/15/89", Packed(89, 3, 15)},
      {"12/31/89", Packed(89, 12, 31)},
      {"1/1/0", Packed(0, 1, 1)},
      {"3/15/124", Packed(124, 3, 15)},
      // 183 years on, the packed date wraps.
      {"1/1/183", 377},
      // Converting to 0 is the same date as 0/0/0.
      {"1/16/546", 0},
      // Four digits are the year itself, within what 16 bits hold.
      {"3/15/2024", Packed(124, 3, 15)},
      {"3/1/1989", Packed(89, 3, 1)},
      {"1/1/1900", Packed(0, 1, 1)},
      {"11/23/2081", 0xFFFF},
      {"12/31/1899", -1},
      {"11/24/2081", -1},
      {"12/1/2081", -1},
      {"1/1/2082", -1},
      {"1/1/0089", -1},
      {"3/15/99999", -1},
      {"1/1/65719", -1},
      // Not month/day/year.
      {"13/1/89", -1},
      {"13/15/89", -1},
      {"100/15/89", -1},
      {"0/15/89", -1},
      {"3/0/89", -1},
      {"3/32/89", -1},
      {"0/0/89", -1},
      {"x", -1},
      {"x/15/89", -1},
      {"3/15/89x", -1},
      {" 3/15/89", -1},
      {"3/15/-89", -1},
      {"3-15-89", -1},
      {"3/15", -1},
      {"3/15/", -1},
      {"/15/89", -1},
      {"3//89", -1},
      {"3/15/89/1", -1},
      {"", -1},
  };
  for (const DateCase& c : cases) {
    const std::optional<PackedDate> date = ParsePackedDate(c.Text);
    ASSERT_EQ(date.has_value(), c.Value >= 0) << c.Text;
    if (date) {
      EXPECT_EQ(date->Value, c.Value) << c.Text;
    }
  }
}

}  // namespace
}  // namespace qdex
