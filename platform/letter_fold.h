// Letters of code page 437 beyond a..z, for the places where nothing is
// stored: the searches compare letters without case and without accents,
// and the print upper-cases a letter when the code page has its capital.
// Name keys never use this; they upper-case a..z only (upper_case.h), so
// that their bytes and order stay those of every file already written.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace qdex {

namespace letter_fold_detail {

constexpr std::array<std::uint8_t, 256> MakeLetterFold() {
  std::array<std::uint8_t, 256> fold{};
  for (int b = 0; b < 256; ++b) fold[static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(b);
  for (int b = 'a'; b <= 'z'; ++b) {
    fold[static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(b - 'a' + 'A');
  }
  auto to = [&fold](int b, char base) {
    fold[static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(base);
  };
  to(0x80, 'C');     // Ç
  to(0x81, 'U');     // ü
  to(0x82, 'E');     // é
  to(0x83, 'A');     // â
  to(0x84, 'A');     // ä
  to(0x85, 'A');     // à
  to(0x86, 'A');     // å
  to(0x87, 'C');     // ç
  to(0x88, 'E');     // ê
  to(0x89, 'E');     // ë
  to(0x8A, 'E');     // è
  to(0x8B, 'I');     // ï
  to(0x8C, 'I');     // î
  to(0x8D, 'I');     // ì
  to(0x8E, 'A');     // Ä
  to(0x8F, 'A');     // Å
  to(0x90, 'E');     // É
  to(0x91, '\x92');  // æ: a letter of its own, folded to its capital Æ
  to(0x93, 'O');     // ô
  to(0x94, 'O');     // ö
  to(0x95, 'O');     // ò
  to(0x96, 'U');     // û
  to(0x97, 'U');     // ù
  to(0x98, 'Y');     // ÿ
  to(0x99, 'O');     // Ö
  to(0x9A, 'U');     // Ü
  to(0xA0, 'A');     // á
  to(0xA1, 'I');     // í
  to(0xA2, 'O');     // ó
  to(0xA3, 'U');     // ú
  to(0xA4, 'N');     // ñ
  to(0xA5, 'N');     // Ñ
  to(0xE5, '\xE4');  // σ: to its capital Σ
  to(0xED, '\xE8');  // φ: to its capital Φ
  return fold;
}

// Each lower-case letter that has its capital in the code page.
constexpr std::array<std::uint8_t, 256> MakeUpperLetter() {
  std::array<std::uint8_t, 256> upper{};
  for (int b = 0; b < 256; ++b) upper[static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(b);
  for (int b = 'a'; b <= 'z'; ++b) {
    upper[static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(b - 'a' + 'A');
  }
  constexpr std::uint8_t kPairs[][2] = {
      {0x87, 0x80},  // ç Ç
      {0x81, 0x9A},  // ü Ü
      {0x82, 0x90},  // é É
      {0x84, 0x8E},  // ä Ä
      {0x86, 0x8F},  // å Å
      {0x91, 0x92},  // æ Æ
      {0x94, 0x99},  // ö Ö
      {0xA4, 0xA5},  // ñ Ñ
      {0xE5, 0xE4},  // σ Σ
      {0xED, 0xE8},  // φ Φ
  };
  for (const auto& pair : kPairs) upper[pair[0]] = pair[1];
  return upper;
}

}  // namespace letter_fold_detail

// Each byte's unaccented upper-case base letter (é and É give E, å gives
// A); a letter with no base letter gives its capital where the code page
// has one (æ gives Æ); every other byte stays as it is.
inline constexpr std::array<std::uint8_t, 256> kLetterFold = letter_fold_detail::MakeLetterFold();

// Each letter's capital, where the code page has one (ü gives Ü, a gives
// A); a letter without one (â, ß) and every other byte stay as they are.
inline constexpr std::array<std::uint8_t, 256> kUpperLetter = letter_fold_detail::MakeUpperLetter();

constexpr char FoldLetter(char c) {
  return static_cast<char>(kLetterFold[static_cast<std::uint8_t>(c)]);
}

constexpr char UpperLetter(char c) {
  return static_cast<char>(kUpperLetter[static_cast<std::uint8_t>(c)]);
}

// a..z, A..Z and the letters of code page 437 above 127: the accented
// Latin letters, æ Æ ƒ ª º ⁿ, and the Greek letters α ß Γ π Σ σ µ τ Φ Θ Ω
// δ φ ε.
constexpr bool IsCp437Letter(char c) {
  const auto b = static_cast<std::uint8_t>(c);
  return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= 0x80 && b <= 0x9A) ||
         b == 0x9F || (b >= 0xA0 && b <= 0xA7) || (b >= 0xE0 && b <= 0xEB) || b == 0xED ||
         b == 0xEE || b == 0xFC;
}

// The text with every byte folded.
std::string FoldText(std::string_view text);

// True when folded_key (a folded text) occurs in the fields joined by ";",
// each field byte compared folded where it stands. A key with a ";" can
// run from the end of one field into the next; an empty key occurs in
// every text.
bool FoldedKeyIn(std::span<const std::string_view> fields, std::string_view folded_key);

// True when folded_key (not empty) occurs in text, each byte compared
// folded where it stands.
bool FoldedKeyInText(std::string_view text, std::string_view folded_key);

// The same answer for fields that are views, in order, into one buffer
// (the fields of a packed card, where they stand): the bytes from the
// first field's start to the last one's end are searched in one pass, and
// the fields one by one only when the key is there. Empty fields may be
// views of nothing.
bool FoldedKeyInOrderedFields(std::span<const std::string_view> fields,
                              std::string_view folded_key);

}  // namespace qdex
