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
  std::string da = SignificantDigits(a);
  std::string db = SignificantDigits(b);
  if (da.size() > db.size()) std::swap(da, db);
  return da.size() >= kMinMatchDigits && std::string_view(db).ends_with(da);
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
