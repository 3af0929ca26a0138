#include "platform/letter_fold.h"

#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qdex {
namespace {

constexpr char kJoiner = ';';

std::uint8_t Folded(char c) { return kLetterFold[static_cast<std::uint8_t>(c)]; }

// The key against the joined fields from byte at of field f on, where at
// may stand on the joiner behind the field.
bool MatchesFrom(std::span<const std::string_view> fields, std::size_t f, std::size_t at,
                 std::string_view key) {
  for (char k : key) {
    if (at < fields[f].size()) {
      if (Folded(fields[f][at]) != static_cast<std::uint8_t>(k)) return false;
      ++at;
    } else {
      if (k != kJoiner || f + 1 == fields.size()) return false;
      ++f;
      at = 0;
    }
  }
  return true;
}

// The bytes that fold to one value, as a test of eight text bytes at once:
// the one or two bytes below 128 that fold to it (a letter's capital and
// small letter, or the byte itself), each repeated in every byte of a word,
// and whether any byte from 128 up does (an accented letter).
struct FoldedByteFilter {
  std::uint64_t Low = 0;
  std::uint64_t OtherLow = 0;
  bool High = false;
  // The same two bytes alone (0xFF, a byte from 128 up, when there are none).
  std::uint8_t LowByte = 0xFF;
  std::uint8_t OtherLowByte = 0xFF;
};

constexpr std::uint64_t kEveryByte = 0x0101010101010101ULL;
constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;

constexpr std::array<FoldedByteFilter, 256> MakeFoldedByteFilters() {
  std::array<FoldedByteFilter, 256> filters{};
  for (int value = 0; value < 256; ++value) {
    FoldedByteFilter& filter = filters[static_cast<std::size_t>(value)];
    int lows = 0;
    for (int b = 0; b < 256; ++b) {
      if (kLetterFold[static_cast<std::size_t>(b)] != value) continue;
      if (b >= 128) {
        filter.High = true;
      } else {
        const std::uint64_t word = kEveryByte * static_cast<std::uint64_t>(b);
        if (lows++ == 0) {
          filter.OtherLow = word;
          filter.OtherLowByte = static_cast<std::uint8_t>(b);
        }
        filter.Low = word;
        filter.LowByte = static_cast<std::uint8_t>(b);
      }
    }
    // Every byte below 128 folds to a value of its own or to the capital
    // of a letter: no value has more than two of them.
    if (lows > 2) throw "a folded value with more than two bytes below 128";
    // A value that only bytes from 128 up fold to: any such byte is a start.
    if (lows == 0) {
      filter.Low = ~std::uint64_t{0};
      filter.OtherLow = ~std::uint64_t{0};
    }
  }
  return filters;
}

constexpr std::array<FoldedByteFilter, 256> kFoldedByteFilters = MakeFoldedByteFilters();

// Non-zero when some byte of word is zero.
constexpr std::uint64_t ZeroByteIn(std::uint64_t word) {
  return (word - kEveryByte) & ~word & kHighBits;
}

// The key (folded, not empty) at text[i] on, where i + key.size() is
// within the text.
bool MatchesAt(std::string_view text, std::size_t i, std::string_view key) {
  for (std::size_t k = 0; k < key.size(); ++k) {
    if (Folded(text[i + k]) != static_cast<std::uint8_t>(key[k])) return false;
  }
  return true;
}

#if defined(__SSE2__)
// The bytes of a block of sixteen that may fold to the filter's value, as
// one bit each (bit j for byte j).
struct BlockFilter {
  explicit BlockFilter(const FoldedByteFilter& filter)
      : Low(_mm_set1_epi8(static_cast<char>(filter.LowByte))),
        OtherLow(_mm_set1_epi8(static_cast<char>(filter.OtherLowByte))),
        High(filter.High ? _mm_set1_epi8(static_cast<char>(0x80)) : _mm_setzero_si128()) {}

  unsigned Marks(const char* at) const {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    const __m128i marked =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(block, Low), _mm_cmpeq_epi8(block, OtherLow)),
                     _mm_and_si128(block, High));
    return static_cast<unsigned>(_mm_movemask_epi8(marked));
  }

  __m128i Low;
  __m128i OtherLow;
  __m128i High;
};

// Sixteen starts at a time: a start is tried only where the byte there may
// fold to the key's first byte and the byte after it to its second.
// Returns true on a match, else the first start not yet tried in *next.
bool InFieldByBlocks(std::string_view text, std::string_view key, std::size_t starts,
                     std::size_t* next) {
  const BlockFilter first(kFoldedByteFilters[static_cast<std::uint8_t>(key[0])]);
  const bool two = key.size() >= 2;
  const BlockFilter second(kFoldedByteFilters[static_cast<std::uint8_t>(two ? key[1] : key[0])]);
  // With two key bytes the second block ends one byte later, still within
  // the text: starts + 1 <= text.size() then.
  // Both filters are taken before the one branch on their result: a
  // common first letter alone would send the loop the other way at every
  // other block.
  std::size_t i = 0;
  for (; i + 16 <= starts; i += 16) {
    unsigned marks = first.Marks(text.data() + i);
    if (two) marks &= second.Marks(text.data() + i + 1);
    if (marks == 0) continue;
    for (; marks != 0; marks &= marks - 1) {
      if (MatchesAt(text, i + static_cast<std::size_t>(std::countr_zero(marks)), key)) return true;
    }
  }
  *next = i;
  return false;
}
#endif

// The text is looked at many bytes at a time: a block with no byte that
// folds to the key's first byte holds no start of a match.
bool InField(std::string_view text, std::string_view key) {
  if (text.size() < key.size()) return false;
  const FoldedByteFilter& filter = kFoldedByteFilters[static_cast<std::uint8_t>(key.front())];
  const std::size_t starts = text.size() - key.size() + 1;
  std::size_t i = 0;
#if defined(__SSE2__)
  if (InFieldByBlocks(text, key, starts, &i)) return true;
#endif
  for (; i + 8 <= starts; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + i, sizeof word);
    std::uint64_t marks = ZeroByteIn(word ^ filter.Low) | ZeroByteIn(word ^ filter.OtherLow) |
                          (filter.High ? word & kHighBits : 0);
    if (marks == 0) continue;
    if constexpr (std::endian::native == std::endian::little) {
      // Each marked byte's top bit names a start to try (a few more than
      // the real ones, never fewer): the others cannot start a match.
      for (; marks != 0; marks &= marks - 1) {
        if (MatchesAt(text, i + static_cast<std::size_t>(std::countr_zero(marks)) / 8, key)) {
          return true;
        }
      }
    } else {
      for (std::size_t j = i; j < i + 8; ++j) {
        if (MatchesAt(text, j, key)) return true;
      }
    }
  }
  for (; i < starts; ++i) {
    if (MatchesAt(text, i, key)) return true;
  }
  return false;
}

}  // namespace

std::string FoldText(std::string_view text) {
  std::string folded(text);
  for (char& c : folded) c = FoldLetter(c);
  return folded;
}

bool FoldedKeyIn(std::span<const std::string_view> fields, std::string_view folded_key) {
  if (folded_key.empty()) return true;
  // Without the joiner in the key a match lies inside one field.
  if (folded_key.find(kJoiner) == std::string_view::npos) {
    for (std::string_view field : fields) {
      if (InField(field, folded_key)) return true;
    }
    return false;
  }
  for (std::size_t f = 0; f < fields.size(); ++f) {
    const bool last = f + 1 == fields.size();
    for (std::size_t at = 0; at < fields[f].size() + (last ? 0 : 1); ++at) {
      if (MatchesFrom(fields, f, at, folded_key)) return true;
    }
  }
  return false;
}

bool FoldedKeyInText(std::string_view text, std::string_view folded_key) {
  return !folded_key.empty() && InField(text, folded_key);
}

bool FoldedKeyInOrderedFields(std::span<const std::string_view> fields,
                              std::string_view folded_key) {
  // A key that runs from one field into the next has ";" where the bytes
  // between the fields hold something else.
  if (folded_key.empty() || folded_key.find(kJoiner) != std::string_view::npos) {
    return FoldedKeyIn(fields, folded_key);
  }
  // A match inside a field lies within the stretch that holds them all.
  const char* begin = nullptr;
  const char* end = nullptr;
  for (std::string_view field : fields) {
    if (field.empty()) continue;
    if (begin == nullptr) begin = field.data();
    end = field.data() + field.size();
  }
  if (begin == nullptr) return false;
  if (!InField(std::string_view(begin, static_cast<std::size_t>(end - begin)), folded_key)) {
    return false;
  }
  return FoldedKeyIn(fields, folded_key);
}

}  // namespace qdex
