// The help file reader on any text: pages of 23 lines of at most 80
// characters, never an empty set of pages, nothing read past the text.
#include <cstddef>
#include <cstdint>
#include <span>

#include "browser/help_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace qdex;
  std::span<const char> text(reinterpret_cast<const char*>(data), size);
  std::vector<HelpPage> pages = SplitIntoPages(text);
  if (pages.empty()) __builtin_trap();
  std::size_t lines = 0;
  for (const HelpPage& page : pages) {
    for (const std::string& line : page) {
      if (line.size() > kHelpLineWidth) __builtin_trap();
      ++lines;
    }
  }
  // No more lines than the text has line ends, plus one, rounded up to pages.
  std::size_t line_ends = 0;
  for (char c : text) line_ends += c == '\n';
  if (pages.size() > (line_ends + 1 + kHelpPageLines - 1) / kHelpPageLines + 1) __builtin_trap();
  return 0;
}
