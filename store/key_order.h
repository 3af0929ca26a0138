// A name key as three numbers that compare as the keys do (CompareKeys), so
// that the index's walks down the tree compare words instead of bytes.
#pragma once

#include <algorithm>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "store/name_index.h"

namespace qdex {

using EntryKey = decltype(IndexNode::Key);
static_assert(EntryKey::Capacity == 20, "a key is compared in words of 8, 8 and 4 bytes");

// Its 20 bytes, those behind its length taken as zeros, read big-endian,
// then its length. Bytes compare as the numbers' digits; where one key is
// the other with bytes added, the zeros tie with what was added or lose to
// it, and then the shorter length comes first.
struct KeyOrder {
  std::uint64_t Head;
  std::uint64_t Middle;
  std::uint64_t Tail;  // bytes 16 to 19, then the length
  friend auto operator<=>(const KeyOrder&, const KeyOrder&) = default;
};

// The first `counted` bytes (up to 8) of a big-endian word, the rest zero.
inline std::uint64_t FirstBytes(std::uint64_t word, std::size_t counted) {
  if (counted >= 8) return word;
  if (counted == 0) return 0;
  return word & (~std::uint64_t{0} << (8 * (8 - counted)));
}

// The order of a key of length bytes (at most 20) held in the 20 bytes at
// chars; the bytes behind length may hold anything.
[[gnu::always_inline]] inline KeyOrder OrderOfBytes(const void* chars, std::size_t length) {
  const auto* bytes = static_cast<const unsigned char*>(chars);
  std::uint64_t head;
  std::uint64_t middle;
  std::uint32_t tail;
  std::memcpy(&head, bytes, sizeof head);
  std::memcpy(&middle, bytes + 8, sizeof middle);
  std::memcpy(&tail, bytes + 16, sizeof tail);
  const std::uint64_t tail_bytes = std::uint64_t{__builtin_bswap32(tail)} << 32;
  return {FirstBytes(__builtin_bswap64(head), length),
          FirstBytes(__builtin_bswap64(middle), length > 8 ? length - 8 : 0),
          FirstBytes(tail_bytes, length > 16 ? length - 16 : 0) | length};
}

[[gnu::always_inline]] inline KeyOrder OrderOf(const EntryKey& key) {
  return OrderOfBytes(key.Chars.data(), std::min<std::size_t>(key.Length, EntryKey::Capacity));
}

// The order of the key's first `counted` characters (all of them when it
// has no more).
[[gnu::always_inline]] inline KeyOrder OrderOfStart(const EntryKey& key, std::size_t counted) {
  return OrderOfBytes(key.Chars.data(),
                      std::min({std::size_t{key.Length}, EntryKey::Capacity, counted}));
}

}  // namespace qdex
