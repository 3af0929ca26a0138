// Card bytes (code page 437) as UTF-8, one table look-up a byte, for the
// writers that turn whole cards into text.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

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

}  // namespace qdex
