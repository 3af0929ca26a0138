// The card files read byte by byte the way their formats are written
// down, with no code of the store: so that a fault shared by the store's
// encoder and decoder cannot hide in a test that reads its output.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace qdex::test {

using Bytes = std::vector<std::uint8_t>;

inline constexpr std::size_t kRawHeaderBytes = 1024;
inline constexpr std::size_t kRawIndexRecordBytes = 39;
inline constexpr int kRawCardFields = 23;
inline const std::string kRawHoleKey = " **FREE**";

inline std::uint16_t RawU16(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

inline std::int32_t RawI32(std::span<const std::uint8_t> b, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | b[at + static_cast<std::size_t>(i)];
  return static_cast<std::int32_t>(v);
}

inline Bytes Slice(std::span<const std::uint8_t> b, std::size_t at, std::size_t count) {
  return Bytes(b.begin() + static_cast<std::ptrdiff_t>(at),
               b.begin() + static_cast<std::ptrdiff_t>(at + count));
}

// A string[n] field's first bytes: the length, then the characters.
inline Bytes Counted(std::string_view text) {
  Bytes out(text.size() + 1);
  out[0] = static_cast<std::uint8_t>(text.size());
  std::copy(text.begin(), text.end(), out.begin() + 1);
  return out;
}

// One QDEX.IDX record: the key (length byte, 20 characters) at 0, Pos
// (32 bits) at 21, Len (16 bits) at 25; the links behind are not read.
struct RawEntry {
  std::string Key;
  std::int32_t Pos;
  std::int16_t Len;
  friend bool operator==(const RawEntry&, const RawEntry&) = default;
  friend auto operator<=>(const RawEntry& a, const RawEntry& b) {
    return std::tie(a.Pos, a.Len, a.Key) <=> std::tie(b.Pos, b.Len, b.Key);
  }
};

// Appends one QDEX.IDX record written by hand: the key's length byte (as
// given, even past 20) and at most 20 of its characters, Pos at 21, Len at
// 25. The bytes behind the key and the link words hold filler: no reader
// may look at them.
inline void AppendRawIndexRecord(Bytes& out, const RawEntry& e, std::uint8_t filler = 0) {
  const std::size_t at = out.size();
  out.resize(at + kRawIndexRecordBytes, filler);
  out[at] = static_cast<std::uint8_t>(e.Key.size());
  for (std::size_t i = 0; i < e.Key.size() && i < 20; ++i) {
    out[at + 1 + i] = static_cast<std::uint8_t>(e.Key[i]);
  }
  const auto pos = static_cast<std::uint32_t>(e.Pos);
  for (std::size_t i = 0; i < 4; ++i) out[at + 21 + i] = static_cast<std::uint8_t>(pos >> (8 * i));
  const auto len = static_cast<std::uint16_t>(e.Len);
  out[at + 25] = static_cast<std::uint8_t>(len & 0xFF);
  out[at + 26] = static_cast<std::uint8_t>(len >> 8);
}

inline std::ostream& operator<<(std::ostream& os, const RawEntry& e) {
  return os << "{'" << e.Key << "', " << e.Pos << ", " << e.Len << "}";
}

// The entries in file order.
inline std::vector<RawEntry> ParseIndex(const Bytes& idx) {
  std::vector<RawEntry> entries;
  EXPECT_EQ(idx.size() % kRawIndexRecordBytes, 0u) << "QDEX.IDX holds " << idx.size() << " bytes";
  for (std::size_t at = 0; at + kRawIndexRecordBytes <= idx.size(); at += kRawIndexRecordBytes) {
    std::size_t key_length = idx[at];
    EXPECT_LE(key_length, 20u) << "record at " << at;
    key_length = std::min<std::size_t>(key_length, 20);
    RawEntry e;
    e.Key.assign(idx.begin() + static_cast<std::ptrdiff_t>(at + 1),
                 idx.begin() + static_cast<std::ptrdiff_t>(at + 1 + key_length));
    e.Pos = RawI32(idx, at + 21);
    e.Len = static_cast<std::int16_t>(RawU16(idx, at + 25));
    entries.push_back(e);
  }
  return entries;
}

// The entries sorted by position, for comparing with a list.
inline std::vector<RawEntry> ParseIndexByPosition(const Bytes& idx) {
  std::vector<RawEntry> entries = ParseIndex(idx);
  std::sort(entries.begin(), entries.end());
  return entries;
}

// One packed card: 02, the length word, 23 texts each ended by 1C, the
// date, 1C, 03.
struct RawCard {
  std::size_t Pos = 0;
  std::vector<std::string> Fields;
  std::uint16_t Date = 0;
  std::uint16_t LengthWord = 0;
  std::size_t Consumed = 0;  // bytes from the start byte to the end byte, both included
};

inline RawCard ParseCard(const Bytes& dat, std::size_t pos) {
  RawCard card;
  card.Pos = pos;
  if (pos + 3 > dat.size()) {
    ADD_FAILURE() << "no record at " << pos;
    return card;
  }
  EXPECT_EQ(dat[pos], 0x02) << "start byte at " << pos;
  card.LengthWord = RawU16(dat, pos + 1);
  std::size_t at = pos + 3;
  for (int i = 0; i < kRawCardFields; ++i) {
    std::size_t end = at;
    while (end < dat.size() && dat[end] != 0x1C) ++end;
    card.Fields.emplace_back(dat.begin() + static_cast<std::ptrdiff_t>(std::min(at, dat.size())),
                             dat.begin() + static_cast<std::ptrdiff_t>(end));
    at = end + 1;
  }
  if (at + 4 > dat.size()) {
    ADD_FAILURE() << "record at " << pos << " is cut short";
    return card;
  }
  card.Date = RawU16(dat, at);
  EXPECT_EQ(dat[at + 2], 0x1C) << "separator after the date of the card at " << pos;
  EXPECT_EQ(dat[at + 3], 0x03) << "end byte of the card at " << pos;
  card.Consumed = at + 4 - pos;
  return card;
}

// The cards from offset 1024 on, back to back.
inline std::vector<RawCard> ParseCardsBackToBack(const Bytes& dat) {
  std::vector<RawCard> cards;
  std::size_t at = kRawHeaderBytes;
  while (at < dat.size()) {
    RawCard card = ParseCard(dat, at);
    if (card.Consumed == 0) break;
    EXPECT_EQ(card.Consumed, card.LengthWord) << "length word of the record at " << at;
    at += card.Consumed;
    cards.push_back(std::move(card));
  }
  return cards;
}

// The name key: 15 characters of the last name, filled with blanks, then
// 5 of the first name, a..z in capitals.
inline std::string RawNameKey(std::string last, std::string first) {
  auto upper = [](std::string s) {
    for (char& c : s) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return s;
  };
  std::string key = upper(last.substr(0, 15));
  key.resize(15, ' ');
  return key + upper(first.substr(0, 5));
}

}  // namespace qdex::test
