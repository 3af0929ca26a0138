// The options parameter of QDMERGE.
#include <cstdint>
#include <string_view>

#include "merge/merge.h"

namespace qdex {
namespace {

// The first three characters (such as "/d=") come before the date.
constexpr std::size_t kDateStart = 3;

bool AllDigits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// A month or a day: its value, or 100 for anything longer than two digits
// once leading zeros are dropped (out of range either way).
std::uint32_t SmallNumber(std::string_view digits) {
  while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
  if (digits.size() > 2) return 100;
  std::uint32_t value = 0;
  for (char c : digits) value = value * 10 + static_cast<std::uint32_t>(c - '0');
  return value;
}

// A year modulo 65536, which is all a packed date keeps of it.
std::uint32_t YearNumber(std::string_view digits) {
  std::uint32_t value = 0;
  for (char c : digits) value = (value * 10 + static_cast<std::uint32_t>(c - '0')) & 0xFFFF;
  return value;
}

}  // namespace

bool ParseSinceDate(std::string_view text, PackedDate& date) {
  std::size_t first = text.find('/');
  if (first == std::string_view::npos) return false;
  std::size_t second = text.find('/', first + 1);
  if (second == std::string_view::npos) return false;
  std::string_view month_text = text.substr(0, first);
  std::string_view day_text = text.substr(first + 1, second - first - 1);
  std::string_view year_text = text.substr(second + 1);
  if (!AllDigits(month_text) || !AllDigits(day_text) || !AllDigits(year_text)) return false;
  std::uint32_t month = SmallNumber(month_text);
  std::uint32_t day = SmallNumber(day_text);
  std::uint32_t year = YearNumber(year_text);
  if (month < 1 || month > 12 || day < 1 || day > 31) return false;
  date.Value = static_cast<std::uint16_t>((month * 32 + day + year * 360) & 0xFFFF);
  return true;
}

bool ReadMergeOptions(std::string_view parameter, MergeOptions& options) {
  MergeOptions read = options;
  if (parameter.find('d') != std::string_view::npos) {
    std::string_view text = parameter.size() > kDateStart ? parameter.substr(kDateStart) : "";
    if (!ParseSinceDate(text, read.SinceDate)) return false;
  }
  if (parameter.find('i') != std::string_view::npos) read.SkipDuplicates = true;
  options = read;
  return true;
}

}  // namespace qdex
