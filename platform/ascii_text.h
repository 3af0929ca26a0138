// The case and the blanks of plain ASCII text: the names, keywords and
// separators of the files we read (property and column names, character
// set names, type words), whose letters match in either case and whose
// surrounding blanks are layout. Bytes of other character sets are never
// taken for letters or blanks.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qdex {

// 'A' to 'Z' as 'a' to 'z'; every other byte as it stands.
constexpr char AsciiLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The text with its ASCII capitals in lower case.
std::string AsciiLowerCase(std::string_view text);

// The same text but for the case of ASCII letters ("Quoted-Printable" and
// "QUOTED-PRINTABLE"). Inline, as the readers ask it of every property and
// parameter name: most calls end at the lengths, which inlined are mostly
// known.
[[gnu::always_inline]] constexpr bool SameAsciiText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i] && AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}
bool StartsWithAsciiText(std::string_view text, std::string_view prefix);
bool EndsWithAsciiText(std::string_view text, std::string_view suffix);

// True when every byte is printable ASCII, 0x20 to 0x7E: a text that code
// page 437 and UTF-8 spell alike. Eight bytes at a time.
bool IsPrintableAscii(std::string_view text);

// The blanks: blank, tab, CR and LF. Other control bytes and the no-break
// space are text.
constexpr bool IsAsciiBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The text without blanks at either end.
// Inline everywhere: the readers trim every name and value they take, and
// most have no blank at either end.
[[gnu::always_inline]] constexpr std::string_view TrimBlanks(std::string_view text) {
  if (!text.empty() && !IsAsciiBlank(text.front()) && !IsAsciiBlank(text.back())) return text;
  while (!text.empty() && IsAsciiBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsAsciiBlank(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace qdex
