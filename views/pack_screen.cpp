/*
 * Builds the callbacks that draw a pack's progress: Begin clears the area, Message and Count write
 * at their places and then call Pulse, End clears the message row from the area's left edge.
 */
#include "views/pack_screen.h"

#include <algorithm>
#include <charconv>
#include <string>
#include <string_view>

#include "console/console_output.h"
#include "console/screen.h"

namespace qdex {
namespace {

constexpr std::uint8_t kMessageAttr = 15;  // bright white on black

}  // namespace

PackProgress PackProgressOn(Console& con, const PackScreen& screen) {
  PackProgress progress;
  // The callbacks copy screen but refer to con, so the console must outlive the returned progress.
  progress.Begin = [&con, screen] { ClearArea(con, screen.Cleared); };
  progress.Message = [&con, screen](std::string_view text) {
    WriteAt(con, screen.MessageColumn, screen.MessageRow, kMessageAttr, text);
    Pulse(con);
  };
  progress.Count = [&con, screen](std::int32_t counter) {
    GoToXY(con, screen.CounterColumn, screen.CounterRow);
    // Once a card: made without taking memory.
    char text[24];
    // The longest counter, -2147483648, takes 11 characters; with " cards" that makes 17 of the
    // 24.
    char* end = std::to_chars(text, text + 12, counter).ptr;
    constexpr std::string_view kCards = " cards";
    end = std::copy(kCards.begin(), kCards.end(), end);
    Write(con, std::string_view(text, static_cast<std::size_t>(end - text)));
    Pulse(con);
  };
  progress.End = [&con, screen] {
    GoToXY(con, screen.Cleared.Left, screen.MessageRow);
    ClearToEndOfLine(con);
  };
  return progress;
}

}  // namespace qdex
