// Finding cards by a caller's telephone number, and the one-line form of a
// card that a lookup prints.
#pragma once

#include <string>
#include <string_view>

#include "store/card_record.h"

namespace qdex {

inline constexpr std::size_t kMinMatchDigits = 7;

// The digits of a number, without the leading zeros of an international
// ("00") or trunk ("0") prefix.
std::string SignificantDigits(std::string_view number);

// Two numbers are the same telephone when, by their digits alone, one ends
// with the other over at least seven digits: "+41 44 123 45 67",
// "0041441234567" and "044 123 45 67" all match.
bool SameTelephoneNumber(std::string_view a, std::string_view b);
// The same answer for b given by its significant digits, read from the end
// of a without building a's: the comparison a lookup makes for every
// telephone of every card.
bool SameTelephoneDigits(std::string_view a, std::string_view b_digits);

// The first of the card's telephones (0 to 3) that matches number, or -1.
int MatchingPhone(const CardRecord& card, std::string_view number);

// "Smith, John<TAB>+41 44 123 45 67 (work)<TAB>079 555 12 12" in UTF-8:
// the name, then each telephone in use with its label in parentheses.
std::string FindLine(const CardRecord& card);

}  // namespace qdex
