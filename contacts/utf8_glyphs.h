// Card bytes (code page 437) as UTF-8, one table look-up a byte, for the
// writers that turn whole cards into text.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace qdex {

// A byte's UTF-8: its glyph's one to three bytes (a byte of 0x20 to 0x7E
// as itself), as Cp437ToUtf8 writes it. Bytes holds four so that a writer
// may copy all of them at once and keep Length.
struct Utf8Glyph {
  std::array<char, 4> Bytes;
  std::uint8_t Length;
};

using Utf8GlyphTable = std::array<Utf8Glyph, 256>;

// Every byte's UTF-8.
const Utf8GlyphTable& CardByteGlyphs();

namespace glyph_detail {
inline constexpr std::uint64_t kEveryByte = 0x0101010101010101ULL;
inline constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
// The high bit of a byte set where v has a zero byte (exact at the lowest
// one, which is all a yes or no needs).
constexpr std::uint64_t ZeroBytes(std::uint64_t v) { return (v - kEveryByte) & ~v & kHighBits; }
}  // namespace glyph_detail

// True when each of eight bytes (loaded in any order) is printable ASCII,
// 0x20 to 0x7E, and none is one of Extra: bytes that a writer may copy as
// they are, eight at a time.
template <char... Extra>
constexpr bool AllPlainAscii(std::uint64_t bytes) {
  using glyph_detail::kEveryByte;
  using glyph_detail::kHighBits;
  using glyph_detail::ZeroBytes;
  std::uint64_t odd = bytes & kHighBits;                    // 0x80 and above
  odd |= (bytes - 0x20 * kEveryByte) & ~bytes & kHighBits;  // below 0x20
  odd |= ZeroBytes(bytes ^ (0x7F * kEveryByte));
  ((odd |= ZeroBytes(bytes ^ (static_cast<std::uint8_t>(Extra) * kEveryByte))), ...);
  return odd == 0;
}

// The last one to seven bytes of a text, in memory order, made up to
// eight with plain letters: put together in a register, since a word read
// back from bytes just stored one by one waits for them.
inline std::uint64_t PaddedTail(const char* from, std::size_t count) {
  std::uint64_t eight = 0x6161616161616161ULL;
  if constexpr (std::endian::native == std::endian::little) {
    for (std::size_t i = 0; i < count; ++i) {
      const unsigned shift = static_cast<unsigned>(8 * i);
      eight &= ~(std::uint64_t{0xFF} << shift);
      eight |= std::uint64_t{static_cast<std::uint8_t>(from[i])} << shift;
    }
  } else {
    std::memcpy(&eight, from, count);
  }
  return eight;
}

// Card bytes written at to as UTF-8, where there is room for eight bytes
// more than three a byte: runs of eight plain bytes (AllPlainAscii with
// Extra) are copied as they are, every other byte is written by
// put(to, byte), which gives the place after what it wrote. Gives the end
// of what was written.
template <char... Extra, typename PutByte>
char* PutConverted(std::string_view cp437, char* to, PutByte&& put) {
  const char* from = cp437.data();
  const char* const end = from + cp437.size();
  while (end - from >= 8) {
    std::uint64_t eight;
    std::memcpy(&eight, from, sizeof eight);
    if (AllPlainAscii<Extra...>(eight)) {
      std::memcpy(to, &eight, sizeof eight);
      to += 8;
      from += 8;
      continue;
    }
    for (const char* stop = from + 8; from < stop; ++from) to = put(to, *from);
  }
  if (from < end) {
    // The last bytes, made up to eight with plain letters: copied at once
    // when they are plain too (the room holds all eight).
    const auto rest = static_cast<std::size_t>(end - from);
    const std::uint64_t eight = PaddedTail(from, rest);
    if (AllPlainAscii<Extra...>(eight)) {
      std::memcpy(to, &eight, sizeof eight);
      to += rest;
    } else {
      for (; from < end; ++from) to = put(to, *from);
    }
  }
  return to;
}

}  // namespace qdex
