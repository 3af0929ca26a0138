#include "platform/ascii_text.h"

#include <cstdint>
#include <cstring>

namespace qdex {

std::string AsciiLowerCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = AsciiLower(c);
  return out;
}

bool StartsWithAsciiText(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && SameAsciiText(text.substr(0, prefix.size()), prefix);
}

bool EndsWithAsciiText(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() &&
         SameAsciiText(text.substr(text.size() - suffix.size()), suffix);
}

bool IsPrintableAscii(std::string_view text) {
  constexpr std::uint64_t kEveryByte = 0x0101010101010101ULL;
  constexpr std::uint64_t kTopBits = 0x8080808080808080ULL;
  // A byte below 0x20 borrows into its top bit (a borrow from the byte
  // below can only come from one that is itself below 0x20); a byte from
  // 0x7F on has its top bit set, or sets it when one is added (a carry out
  // of a byte comes only from 0xFF, whose top bit is set).
  auto printable = [](const char* at) {
    std::uint64_t w;
    std::memcpy(&w, at, 8);
    const std::uint64_t control = (w - 0x20 * kEveryByte) & ~w;
    const std::uint64_t high = w | (w + kEveryByte);
    return ((control | high) & kTopBits) == 0;
  };
  const std::size_t size = text.size();
  if (size < 8) {
    for (char c : text) {
      if (c < 0x20 || c >= 0x7F) return false;
    }
    return true;
  }
  for (std::size_t i = 0; i + 8 < size; i += 8) {
    if (!printable(text.data() + i)) return false;
  }
  // The last eight bytes, which may overlap the word before.
  return printable(text.data() + size - 8);
}

}  // namespace qdex
