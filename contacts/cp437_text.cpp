/*
 * Converts text between code page 437 card bytes and UTF-8, and brings contact files in other
 * character sets to UTF-8. TextToUtf8 yields well-formed UTF-8, the form Utf8ToCp437 expects; that
 * function tries plain ASCII first, then the glyph table, then look-alikes, and counts what it had
 * to alter. Both directions rest on Cp437ToUnicode, since the reverse table is built from it, so
 * they cannot drift apart. That table is the one piece of shared state, built on first use and
 * read-only afterwards.
 */
#include "contacts/cp437_text.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/ascii_text.h"
#include "platform/cp437.h"

namespace qdex {
namespace {

// This byte also has a glyph in the reverse table, so a lookup can return it; Utf8ToCp437 has to
// turn it away itself.
constexpr char kCardFieldSeparator = 0x1C;

// Code point to byte for every glyph above ASCII and for the glyphs of the
// control bytes, sorted by code point.
const std::vector<std::pair<char32_t, std::uint8_t>>& ReverseGlyphs() {
  static const std::vector<std::pair<char32_t, std::uint8_t>> table = [] {
    std::vector<std::pair<char32_t, std::uint8_t>> t;
    for (int b = 1; b <= 0xFF; ++b) {
      // 0x20 to 0x7E stay out because both converters copy them directly. 0x7F does get an entry,
      // as it has a glyph of its own. GlyphByte therefore returns -1 for an ordinary letter.
      if (b >= 0x20 && b < 0x7F) continue;
      t.emplace_back(Cp437ToUnicode(static_cast<std::uint8_t>(b)), static_cast<std::uint8_t>(b));
    }
    // Pairs compare by code point first, the order that the binary search in GlyphByte depends on.
    std::sort(t.begin(), t.end());
    return t;
  }();
  return table;
}

int GlyphByte(char32_t cp) {
  const auto& t = ReverseGlyphs();
  // Byte 0 is the lowest second member, so the search lands on the first entry with this code
  // point, if there is one.
  auto it = std::lower_bound(t.begin(), t.end(), std::pair<char32_t, std::uint8_t>{cp, 0});
  if (it == t.end() || it->first != cp) return -1;
  return it->second;
}

// Characters that code page 437 lacks but that have a plain stand-in.
int LookAlike(char32_t cp) {
  switch (cp) {
    case 0x2018:
    case 0x2019:
    case 0x201A:
    case 0x2032:
    case 0x00B4:
    case 0x0060:
      return '\'';
    case 0x201C:
    case 0x201D:
    case 0x201E:
    case 0x2033:
      return '"';
    case 0x2010:
    case 0x2011:
    case 0x2012:
    case 0x2013:
    case 0x2014:
    case 0x2212:
      return '-';
    case 0x2026:
      // Doubles as a signal: Utf8ToCp437 writes three dots for this value, so another character
      // mapped to '.' would become three dots too.
      return '.';
    case 0x00C0:
    case 0x00C1:
    case 0x00C2:
    case 0x00C3:
      return 'A';
    case 0x00C8:
    case 0x00CA:
    case 0x00CB:
      return 'E';
    case 0x00CC:
    case 0x00CD:
    case 0x00CE:
    case 0x00CF:
      return 'I';
    case 0x00D2:
    case 0x00D3:
    case 0x00D4:
    case 0x00D5:
    case 0x00D8:
      return 'O';
    case 0x00D9:
    case 0x00DA:
    case 0x00DB:
      return 'U';
    case 0x00E3:
      return 'a';
    case 0x00F5:
    case 0x00F8:
      return 'o';
    case 0x00DD:
      return 'Y';
    case 0x00FD:
      return 'y';
    default:
      return -1;
  }
}

// A base letter and a combining accent as the precomposed letter, for the
// letters code page 437 holds.
char32_t Compose(char32_t base, char32_t mark) {
  struct Entry {
    char32_t Base, Mark, Composed;
  };
  // Bases are ASCII letters, which have the same value in code page 437 and Unicode; the caller
  // can thus pass an output byte as the base. The last seven entries compose letters that the code
  // page lacks, for which GlyphByte gives -1.
  static constexpr std::array<Entry, 38> kTable = {{
      {'a', 0x0300, 0x00E0}, {'a', 0x0301, 0x00E1}, {'a', 0x0302, 0x00E2}, {'a', 0x0308, 0x00E4},
      {'a', 0x030A, 0x00E5}, {'A', 0x0308, 0x00C4}, {'A', 0x030A, 0x00C5}, {'c', 0x0327, 0x00E7},
      {'C', 0x0327, 0x00C7}, {'e', 0x0300, 0x00E8}, {'e', 0x0301, 0x00E9}, {'e', 0x0302, 0x00EA},
      {'e', 0x0308, 0x00EB}, {'E', 0x0301, 0x00C9}, {'i', 0x0300, 0x00EC}, {'i', 0x0301, 0x00ED},
      {'i', 0x0302, 0x00EE}, {'i', 0x0308, 0x00EF}, {'n', 0x0303, 0x00F1}, {'N', 0x0303, 0x00D1},
      {'o', 0x0300, 0x00F2}, {'o', 0x0301, 0x00F3}, {'o', 0x0302, 0x00F4}, {'o', 0x0308, 0x00F6},
      {'O', 0x0308, 0x00D6}, {'u', 0x0300, 0x00F9}, {'u', 0x0301, 0x00FA}, {'u', 0x0302, 0x00FB},
      {'u', 0x0308, 0x00FC}, {'U', 0x0308, 0x00DC}, {'y', 0x0308, 0x00FF}, {'a', 0x0303, 0x00E3},
      {'o', 0x0303, 0x00F5}, {'A', 0x0301, 0x00C1}, {'I', 0x0301, 0x00CD}, {'O', 0x0301, 0x00D3},
      {'U', 0x0301, 0x00DA}, {'A', 0x0300, 0x00C0},
  }};
  for (const Entry& e : kTable) {
    if (e.Base == base && e.Mark == mark) return e.Composed;
  }
  return 0;
}

bool IsCombiningMark(char32_t cp) { return cp >= 0x0300 && cp <= 0x036F; }

// Decodes one UTF-8 sequence at text[i]; returns its length, or 0 when the
// bytes there are not well-formed UTF-8.
std::size_t DecodeUtf8(std::string_view text, std::size_t i, char32_t& cp) {
  // The caller must pass i below text.size(). On failure cp may hold a partial value and must not
  // be used. Example: E2 82 AC starts with 2, becomes 0x82, then 0x20AC.
  const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(text[k]); };
  const std::uint8_t b0 = byte(i);
  std::size_t len;
  char32_t min;
  if (b0 < 0x80) {
    cp = b0;
    return 1;
  } else if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2, cp = b0 & 0x1F, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3, cp = b0 & 0x0F, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    // Continuation bytes cannot start a sequence, 0xC0 and 0xC1 could begin only overlong forms,
    // and 0xF5 upwards would pass 0x10FFFF.
    return 0;
  }
  if (text.size() - i < len) return 0;
  for (std::size_t k = 1; k < len; ++k) {
    const std::uint8_t b = byte(i + k);
    if ((b & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  // Rejects what the lead byte alone does not reveal: E0 80 80 has the right shape but decodes to
  // 0, below the 0x800 minimum for three bytes.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

// Windows-1252 bytes 0x80 to 0x9F (0 where the set has no character).
constexpr std::array<char32_t, 32> kWindows1252High = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

std::string Windows1252ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 4);
  for (char c : bytes) {
    const auto b = static_cast<std::uint8_t>(c);
    char32_t cp = b;
    // Outside this range a Windows-1252 byte equals its code point. Inside it, 0x80 becomes
    // 0x20AC, and an unassigned byte such as 0x81 becomes the replacement character 0xFFFD.
    if (b >= 0x80 && b < 0xA0)
      cp = kWindows1252High[b - 0x80] ? kWindows1252High[b - 0x80] : 0xFFFD;
    AppendUtf8(out, cp);
  }
  return out;
}

}  // namespace

std::string Cp437ToUtf8(std::string_view cp437) {
  std::string out;
  out.reserve(cp437.size() + 8);
  for (char c : cp437) {
    const auto b = static_cast<std::uint8_t>(c);
    if (b >= 0x20 && b < 0x7F) {
      out.push_back(c);
    } else {
      AppendUtf8(out, Cp437ToUnicode(b));
    }
  }
  return out;
}

Cp437Text Utf8ToCp437(std::string_view utf8) {
  Cp437Text result;
  std::string& out = result.Text;
  // Enough for the whole result: no character takes more bytes on the card than in UTF-8, and even
  // the ellipsis, three bytes there, becomes three dots.
  out.reserve(utf8.size());
  std::size_t i = 0;
  while (i < utf8.size()) {
    const char c = utf8[i];
    if (c >= 0x20 && c < 0x7F) {
      // A run of plain ASCII stands as it is: appended whole.
      std::size_t end = i + 1;
      while (end < utf8.size() && utf8[end] >= 0x20 && utf8[end] < 0x7F) ++end;
      out.append(utf8.substr(i, end - i));
      i = end;
      continue;
    }
    char32_t cp = 0;
    const std::size_t len = DecodeUtf8(utf8, i, cp);
    // Steps over a single byte so that decoding can resume at the next valid start. A sequence cut
    // off after E2 82 gives two question marks and counts twice.
    if (len == 0) {
      out.push_back('?');
      ++result.Replaced;
      ++i;
      continue;
    }
    i += len;
    // These do not raise Replaced, and CRLF gives two blanks.
    if (cp == '\t' || cp == '\r' || cp == '\n') {
      out.push_back(' ');
      continue;
    }
    // Raw control characters are refused before the table lookup; the glyphs of control bytes
    // arrive under their own code points instead.
    if (cp < 0x20 || cp == 0x7F) {
      out.push_back('?');
      ++result.Replaced;
      continue;
    }
    // The base is already in the output as a card byte, so it is changed in place. 'e' followed by
    // 0x0301 composes to 0x00E9, and byte 0x82 overwrites the 'e' without being counted. Where no
    // composed byte exists, the letter stays bare and the lost mark is counted.
    if (IsCombiningMark(cp)) {
      // A letter followed by its accent: the accented letter when the code
      // page has it; a mark on anything else is dropped with a word.
      const char32_t base = out.empty() ? 0 : static_cast<unsigned char>(out.back());
      const char32_t composed = Compose(base, cp);
      const int b = composed ? GlyphByte(composed) : -1;
      if (b >= 0) {
        out.back() = static_cast<char>(b);
      } else {
        ++result.Replaced;
      }
      continue;
    }
    const int b = GlyphByte(cp);
    if (b >= 0 && b != kCardFieldSeparator) {
      out.push_back(static_cast<char>(b));
      continue;
    }
    const int alike = LookAlike(cp);
    if (alike == '.') {
      out.append("...");
    } else {
      out.push_back(alike >= 0 ? static_cast<char>(alike) : '?');
    }
    // Counts characters, not bytes: an ellipsis adds one although it wrote three dots.
    ++result.Replaced;
  }
  return result;
}

bool IsValidUtf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    if (i + 8 <= text.size()) {
      // Eight ASCII bytes at a time: none has its top bit set.
      std::uint64_t word;
      // Copying avoids an unaligned read. The mask is the same for each byte, so the machine's
      // byte order does not matter.
      std::memcpy(&word, text.data() + i, 8);
      if ((word & 0x8080808080808080ULL) == 0) {
        i += 8;
        continue;
      }
    }
    if (static_cast<std::uint8_t>(text[i]) < 0x80) {
      ++i;
      continue;
    }
    char32_t cp;
    const std::size_t len = DecodeUtf8(text, i, cp);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

std::string TextToUtf8(std::string_view bytes, std::string_view charset) {
  // Checked before any UTF-8 test, since card bytes could happen to form valid UTF-8 and would
  // then pass through unconverted.
  if (SameAsciiText(charset, "IBM437") || SameAsciiText(charset, "CP437") ||
      SameAsciiText(charset, "IBM-437")) {
    std::string out;
    for (char c : bytes) AppendUtf8(out, Cp437ToUnicode(static_cast<std::uint8_t>(c)));
    return out;
  }
  const bool latin = SameAsciiText(charset, "ISO-8859-1") || SameAsciiText(charset, "ISO8859-1") ||
                     SameAsciiText(charset, "LATIN1") || SameAsciiText(charset, "WINDOWS-1252") ||
                     SameAsciiText(charset, "CP1252") || SameAsciiText(charset, "ISO-8859-15");
  // A named Latin set is believed even if the bytes are valid UTF-8. Otherwise one malformed
  // sequence makes the whole text be read as Windows-1252, not just the bad bytes.
  if (!latin && IsValidUtf8(bytes)) return std::string(bytes);
  return Windows1252ToUtf8(bytes);
}

std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  // Runs one step past the end to emit the last line. Empty text thus gives one empty line, and
  // "a\r\nb\n" gives "a", "b" and an empty line.
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == '\n' || text[i] == '\r') {
      lines.emplace_back(text.substr(start, i - start));
      // Skips the LF of a CRLF pair, which would otherwise add an empty line.
      if (i < text.size() && text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      start = i + 1;
    }
  }
  return lines;
}

// The result points into the caller's text, which must outlive it.
std::string_view StripByteOrderMark(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  return text;
}

}  // namespace qdex
