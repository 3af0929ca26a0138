/*
 * Turns typed month/day/year text into a 16-bit packed date, or nothing. The text is split at its
 * slashes, each part is tested for digits and converted under a cap, and only then are the ranges
 * checked and the value packed. The conversion subtracts '0' unchecked, so the digit test must
 * come first.
 */
#include "store/date_text.h"

#include <cstddef>
#include <cstdint>

namespace qdex {
namespace {

constexpr std::size_t kFullYearDigits = 4;
constexpr std::uint32_t kFirstFullYear = 1900;

bool AllDigits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// The value of a run of digits, leading zeros dropped; anything above
// limit gives limit + 1 (a month or day out of range either way).
std::uint32_t NumberUpTo(std::string_view digits, std::uint32_t limit) {
  // Stopping at the first value above limit keeps long runs from overflowing: 999 with limit 12
  // stops at 99 and gives 13.
  std::uint32_t value = 0;
  for (char c : digits) {
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
    if (value > limit) return limit + 1;
  }
  return value;
}

}  // namespace

std::optional<PackedDate> ParsePackedDate(std::string_view text) {
  const std::size_t first = text.find('/');
  if (first == std::string_view::npos) return std::nullopt;
  const std::size_t second = text.find('/', first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  const std::string_view month_text = text.substr(0, first);
  const std::string_view day_text = text.substr(first + 1, second - first - 1);
  // A third slash lands in this part and fails the digit test.
  const std::string_view year_text = text.substr(second + 1);
  if (!AllDigits(month_text) || !AllDigits(day_text) || !AllDigits(year_text)) {
    return std::nullopt;
  }
  if (year_text.size() > kFullYearDigits) return std::nullopt;
  const std::uint32_t month = NumberUpTo(month_text, 12);
  const std::uint32_t day = NumberUpTo(day_text, 31);
  std::uint32_t year = NumberUpTo(year_text, 9999);
  // Must precede the range test, which refuses month 0.
  if (month == 0 && day == 0 && year == 0) return PackedDate{0};
  if (month < 1 || month > 12 || day < 1 || day > 31) return std::nullopt;
  if (year_text.size() == kFullYearDigits) {
    if (year < kFirstFullYear) return std::nullopt;
    year -= kFirstFullYear;
    // 3/15/2024 gives 124 * 360 + 3 * 32 + 15 = 44751.
    const std::uint32_t value = year * 360 + month * 32 + day;
    if (value > kLastPackedDay.Value) return std::nullopt;
    return PackedDate{static_cast<std::uint16_t>(value)};
  }
  // 1/1/182 gives 65553, which wraps to 17.
  return PackedDate{static_cast<std::uint16_t>((year * 360 + month * 32 + day) & 0xFFFF)};
}

}  // namespace qdex
