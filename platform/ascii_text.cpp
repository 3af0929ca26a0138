#include "platform/ascii_text.h"

namespace qdex {

std::string AsciiLowerCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = AsciiLower(c);
  return out;
}

bool StartsWithAsciiText(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && SameAsciiText(text.substr(0, prefix.size()), prefix);
}

bool EndsWithAsciiText(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() &&
         SameAsciiText(text.substr(text.size() - suffix.size()), suffix);
}

}  // namespace qdex
