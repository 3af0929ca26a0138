// QDEX.HLP's text cut into the pages the help viewer shows.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <vector>

namespace qdex {

inline constexpr std::size_t kHelpPageLines = 23;
inline constexpr std::size_t kHelpLineWidth = 80;

using HelpPage = std::array<std::string, kHelpPageLines>;

// Lines end with CR LF or a bare LF; each is cut to the screen's width, and
// a Ctrl-Z ends the text. Pages of 23 lines, the last one filled up with
// single blanks; an empty text gives one page of blanks.
std::vector<HelpPage> SplitIntoPages(std::span<const char> text);

}  // namespace qdex
