// Random texts for the cards the benchmarks make: a capitalised word of
// letters, and a run of digits.
#pragma once

#include <random>
#include <string>

namespace qdex::bench {

template <typename Engine>
std::string Letters(Engine& rng, int min, int max) {
  std::uniform_int_distribution<int> length(min, max), letter(0, 25);
  std::string s(static_cast<std::size_t>(length(rng)), 'a');
  for (char& c : s) c = static_cast<char>('a' + letter(rng));
  s[0] = static_cast<char>(s[0] - 'a' + 'A');
  return s;
}

template <typename Engine>
std::string Digits(Engine& rng, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s.push_back(static_cast<char>('0' + rng() % 10));
  return s;
}

}  // namespace qdex::bench
