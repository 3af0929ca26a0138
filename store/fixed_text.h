// A length-prefixed text of fixed capacity: one length byte and Capacity
// character bytes, of which only the first Length count.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qdex {

// A view of any FixedText, for code that walks a card's fields in order.
struct TextRef {
  std::uint8_t* Length;
  char* Chars;
  std::size_t Capacity;

  std::string_view View() const { return {Chars, std::min<std::size_t>(*Length, Capacity)}; }
  // Stores text cut to the capacity; the bytes behind it become fill.
  void Assign(std::string_view text, char fill = ' ') const {
    std::size_t n = std::min(text.size(), Capacity);
    std::copy_n(text.data(), n, Chars);
    std::fill(Chars + n, Chars + Capacity, fill);
    *Length = static_cast<std::uint8_t>(n);
  }
};

template <std::size_t N>
struct FixedText {
  static_assert(N <= 255);
  static constexpr std::size_t Capacity = N;

  std::uint8_t Length = 0;
  std::array<char, N> Chars{};

  FixedText() = default;
  FixedText(std::string_view text) { Assign(text); }  // NOLINT: texts convert freely
  FixedText& operator=(std::string_view text) {
    Assign(text);
    return *this;
  }

  std::string_view View() const { return {Chars.data(), std::min<std::size_t>(Length, N)}; }
  std::string Str() const { return std::string(View()); }
  bool Empty() const { return View().empty(); }
  TextRef Ref() { return {&Length, Chars.data(), N}; }
  void Assign(std::string_view text, char fill = ' ') { Ref().Assign(text, fill); }

  // Two texts are equal when their counted characters are.
  friend bool operator==(const FixedText& a, const FixedText& b) { return a.View() == b.View(); }
  friend bool operator==(const FixedText& a, std::string_view b) { return a.View() == b; }
};

}  // namespace qdex
