#include "contacts/phone_lookup.h"

#include "contacts/cp437_text.h"

namespace qdex {

std::string SignificantDigits(std::string_view number) {
  std::string digits;
  for (char c : number) {
    if (c < '0' || c > '9') continue;
    if (digits.empty() && c == '0') continue;
    digits.push_back(c);
  }
  return digits;
}

bool SameTelephoneNumber(std::string_view a, std::string_view b) {
  return SameTelephoneDigits(a, SignificantDigits(b));
}

bool SameTelephoneDigits(std::string_view a, std::string_view b_digits) {
  // a's significant digits start at its first digit other than 0.
  std::size_t first = 0;
  while (first < a.size() && (a[first] < '1' || a[first] > '9')) ++first;
  // The digits of both, from their ends, until the shorter runs out.
  std::size_t matched = 0;
  std::size_t left = b_digits.size();
  for (std::size_t i = a.size(); i > first; --i) {
    const char c = a[i - 1];
    if (c < '0' || c > '9') continue;
    if (left == 0) break;  // b is the shorter, and a ends with it
    if (b_digits[--left] != c) return false;
    ++matched;
  }
  return matched >= kMinMatchDigits;
}

int MatchingPhone(const CardRecord& card, std::string_view number) {
  for (int k = 0; k < kPhoneCount; ++k) {
    if (SameTelephoneNumber(card.Phones[k].Number.View(), number)) return k;
  }
  return -1;
}

std::string FindLine(const CardRecord& card) {
  std::string line = Cp437ToUtf8(card.LastName.View());
  if (!card.FirstName.Empty()) {
    line += ", ";
    line += Cp437ToUtf8(card.FirstName.View());
  }
  for (const PhoneEntry& phone : card.Phones) {
    if (phone.Number.Empty()) continue;
    line += '\t';
    line += Cp437ToUtf8(phone.Number.View());
    if (!phone.Label.Empty()) {
      line += " (";
      line += Cp437ToUtf8(phone.Label.View());
      line += ')';
    }
  }
  return line;
}

}  // namespace qdex
