// Card text (code page 437 bytes) to and from the UTF-8 of contact files,
// and the other character sets that contact files arrive in.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qdex {

// Card bytes as UTF-8: every byte as its code page 437 glyph, so that any
// card text, control bytes included, comes back unchanged from
// Utf8ToCp437 (0x00 alone comes back as a blank; 0x1C, the field
// separator, never stands in a card text).
std::string Cp437ToUtf8(std::string_view cp437);

struct Cp437Text {
  std::string Text;  // code page 437 bytes
  int Replaced = 0;  // characters stored as a look-alike or "?"
};

// UTF-8 to card bytes. A character that code page 437 lacks becomes a
// look-alike where there is an obvious one (typographic quotes and dashes,
// a letter followed by a combining accent) and "?" otherwise; bytes that
// are not UTF-8 become "?"; tab, CR and LF become blanks; other control
// characters and the field separator become "?". Each change is counted.
Cp437Text Utf8ToCp437(std::string_view utf8);

// True when text is well-formed UTF-8 (no overlong forms, no surrogates).
bool IsValidUtf8(std::string_view text);

// Text of a named character set as UTF-8. UTF-8 (and an empty name) that is
// not well-formed is read as Windows-1252, the usual set of exports that
// claim none; ISO-8859-1 is read as Windows-1252 too (its superset in
// practice); IBM437/CP437 as code page 437. Unknown names are taken as UTF-8.
std::string TextToUtf8(std::string_view bytes, std::string_view charset);

// The lines of a text file, ended by LF, CR or CRLF (the last one may be
// unended).
std::vector<std::string> SplitLines(std::string_view text);
// The text without the UTF-8 byte order mark it may begin with.
std::string_view StripByteOrderMark(std::string_view text);

}  // namespace qdex
