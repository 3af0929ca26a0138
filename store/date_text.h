// Dates typed by the user (month/day/year), read into packed dates.
#pragma once

#include <optional>
#include <string_view>

#include "store/card_record.h"

namespace qdex {

// The last day a packed date holds without wrapping: 23 November 2081.
inline constexpr PackedDate kLastPackedDay{0xFFFF};

// Reads month/day/year, each part digits only: month 1 to 12 and day 1 to
// 31, or 0/0/0 (every part zero), the date of no day, which packs to 0. A
// year of four digits is the year itself, from 1900 up to the last day a
// packed date holds (3/15/2024 is 15 March 2024); one of one to three digits
// counts from 1900 (89 for 1989, 124 for 2024) and wraps in 16 bits as every
// packed date does. Nothing when the text is no such date, or a four-digit
// date outside that range.
std::optional<PackedDate> ParsePackedDate(std::string_view text);

}  // namespace qdex
