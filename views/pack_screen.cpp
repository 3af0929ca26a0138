#include "views/pack_screen.h"

#include <string>

#include "console/console_output.h"
#include "console/screen.h"

namespace qdex {
namespace {

constexpr std::uint8_t kMessageAttr = 15;  // bright white on black

}  // namespace

PackProgress PackProgressOn(Console& con, const PackScreen& screen) {
  PackProgress progress;
  progress.Begin = [&con, screen] { ClearArea(con, screen.Cleared); };
  progress.Message = [&con, screen](std::string_view text) {
    WriteAt(con, screen.MessageColumn, screen.MessageRow, kMessageAttr, text);
    Pulse(con);
  };
  progress.Count = [&con, screen](std::int32_t counter) {
    GoToXY(con, screen.CounterColumn, screen.CounterRow);
    Write(con, std::to_string(counter) + " cards");
    Pulse(con);
  };
  progress.End = [&con, screen] {
    GoToXY(con, screen.Cleared.Left, screen.MessageRow);
    ClearToEndOfLine(con);
  };
  return progress;
}

}  // namespace qdex
