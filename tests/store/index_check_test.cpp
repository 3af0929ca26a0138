// The index check against a plain account of what it must find: an entry
// is damaged when its record cannot be in the card space, or when the
// bytes it claims there overlap the bytes another entry claims; for
// records laid out in key order (as a pack leaves them) and in any order.
#include "store/index_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "store/header.h"
#include "store/name_index.h"

namespace qdex::test {
namespace {

struct Entry {
  std::int32_t Pos;
  std::int16_t Len;
};

// The bytes within the card space that an entry claims.
std::pair<std::int64_t, std::int64_t> Claim(const Entry& e, std::int64_t data_size) {
  return {std::max<std::int64_t>(e.Pos, kHeaderSize),
          std::min<std::int64_t>(std::int64_t{e.Pos} + e.Len, data_size)};
}

std::vector<bool> Expected(const std::vector<Entry>& entries, std::int64_t data_size) {
  std::vector<bool> damaged(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    damaged[i] = !InCardSpace(entries[i].Pos, entries[i].Len, data_size);
    for (std::size_t j = 0; j < entries.size(); ++j) {
      if (i == j) continue;
      const auto [a0, a1] = Claim(entries[i], data_size);
      const auto [b0, b1] = Claim(entries[j], data_size);
      if (a0 < a1 && b0 < b1 && a0 < b1 && b0 < a1) damaged[i] = true;
    }
  }
  return damaged;
}

TEST(IndexCheckTest, DamagedEntriesAreThoseOutOfPlaceOrOverlapping) {
  constexpr std::int64_t kDataSize = 1024 + 2000;
  std::mt19937 rng(7);
  for (int round = 0; round < 300; ++round) {
    const bool in_key_order = round % 2 == 0;
    const std::size_t count = 1 + rng() % 12;
    std::vector<Entry> entries;
    std::int32_t pos = 1024 - static_cast<std::int32_t>(rng() % 40);
    for (std::size_t i = 0; i < count; ++i) {
      // Mostly back to back, now and then overlapping, out of place or empty.
      const auto len = static_cast<std::int16_t>(rng() % 6 == 0 ? 0 : 30 + rng() % 200);
      entries.push_back({pos, len});
      pos += len - (rng() % 5 == 0 ? static_cast<std::int32_t>(rng() % 60) : 0);
    }
    if (rng() % 4 == 0) entries[rng() % count].Pos = -5;
    if (!in_key_order) std::shuffle(entries.begin(), entries.end(), rng);

    NameIndex index;
    for (std::size_t i = 0; i < count; ++i) {
      AddKey(index, "KEY" + std::to_string(100 + i), entries[i].Pos, entries[i].Len);
    }
    const std::vector<bool> expected = Expected(entries, kDataSize);
    const std::int32_t reported = CheckIndex(index, kDataSize);
    std::int32_t marked = 0;
    for (std::size_t i = 0; i < count; ++i) {
      ASSERT_EQ(FindKey(index, "KEY" + std::to_string(100 + i)), kIndexOk);
      EXPECT_EQ(index.CurrentEntry().Damaged, expected[i]) << "round " << round << " entry " << i;
      if (index.CurrentEntry().Damaged) ++marked;
    }
    EXPECT_EQ(reported, marked) << "round " << round;
  }
}

}  // namespace
}  // namespace qdex::test
