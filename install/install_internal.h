// Helpers shared by the installer's dialogues.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "console/console.h"
#include "store/fixed_text.h"

namespace qdex {

inline constexpr std::uint8_t kInstNormal = 7;
inline constexpr std::uint8_t kInstBright = 15;
inline constexpr std::uint8_t kInstReverse = 112;
inline constexpr std::uint8_t kInstBlinkBright = 143;

// Each dialogue's title stands on the top row; its text begins two rows
// below.
inline constexpr int kTitleRow = 1;
inline constexpr int kFirstTextRow = 3;

// Clears the screen and puts the title, centred, on a reverse bar over all of
// the title row; the text attribute is normal again afterwards.
void DrawDialogTitle(Console& con, std::string_view title);

// Stores text (cut to the capacity) as the string's counted characters. The
// bytes behind the new length stay as they were, as a string assignment
// leaves them, so that no other byte of the header changes.
template <std::size_t N>
void StoreText(FixedText<N>& field, std::string_view text) {
  const std::size_t n = std::min(text.size(), N);
  std::copy_n(text.data(), n, field.Chars.begin());
  field.Length = static_cast<std::uint8_t>(n);
}

}  // namespace qdex
