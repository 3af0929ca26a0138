#include "platform/letter_fold.h"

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

bool InField(std::string_view text, std::string_view key) {
  if (text.size() < key.size()) return false;
  const auto first = static_cast<std::uint8_t>(key.front());
  const std::size_t last_start = text.size() - key.size();
  for (std::size_t i = 0; i <= last_start; ++i) {
    if (Folded(text[i]) != first) continue;
    std::size_t k = 1;
    while (k < key.size() && Folded(text[i + k]) == static_cast<std::uint8_t>(key[k])) ++k;
    if (k == key.size()) return true;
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

}  // namespace qdex
