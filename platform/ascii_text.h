// The case and the blanks of plain ASCII text: the names, keywords and
// separators of the files we read (property and column names, character
// set names, type words), whose letters match in either case and whose
// surrounding blanks are layout. Bytes of other character sets are never
// taken for letters or blanks.
#pragma once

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
// "QUOTED-PRINTABLE").
bool SameAsciiText(std::string_view a, std::string_view b);
bool StartsWithAsciiText(std::string_view text, std::string_view prefix);
bool EndsWithAsciiText(std::string_view text, std::string_view suffix);

// The blanks: blank, tab, CR and LF. Other control bytes and the no-break
// space are text.
constexpr bool IsAsciiBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The text without blanks at either end.
std::string_view TrimBlanks(std::string_view text);

}  // namespace qdex
