// Upper-casing as the card file knows it: only a..z change; every other
// byte, code page 437 letters above 127 included, stays as it is.
#pragma once

#include <string>
#include <string_view>

namespace qdex {

constexpr char UpperChar(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

inline std::string UpperCase(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = UpperChar(c);
  return upper;
}

}  // namespace qdex
