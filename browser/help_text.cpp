/*
 * Cuts a text into screen pages in one forward pass: the end is found first, then each line starts
 * where the one before it stopped.
 */
#include "browser/help_text.h"

#include <algorithm>

namespace qdex {
namespace {

// A DOS text file may end with Ctrl-Z; nothing after it is text.
constexpr char kEndOfText = '\x1A';

}  // namespace

std::vector<HelpPage> SplitIntoPages(std::span<const char> text) {
  std::vector<HelpPage> pages;
  std::size_t end = 0;
  while (end < text.size() && text[end] != kEndOfText) ++end;
  std::size_t at = 0;
  while (at < end) {
    HelpPage& page = pages.emplace_back();
    for (std::string& line : page) {
      line.assign(1, ' ');
      if (at >= end) continue;
      std::size_t stop = at;
      while (stop < end && text[stop] != '\n') ++stop;
      std::size_t length = stop - at;
      if (stop < end && length > 0 && text[stop - 1] == '\r') --length;
      line.assign(&text[at], std::min(length, kHelpLineWidth));
      at = stop < end ? stop + 1 : end;
    }
  }
  // ShowHelp draws the first page without asking whether there is one, so the result must never be
  // empty.
  if (pages.empty()) pages.emplace_back().fill(std::string(1, ' '));
  return pages;
}

}  // namespace qdex
