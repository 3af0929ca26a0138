// The report below "QDMERGE completed.", kept within the screen's rows.
#include <string>
#include <string_view>
#include <vector>

#include "console/console_output.h"
#include "console/keyboard.h"
#include "console/screen.h"
#include "merge/merge.h"

namespace qdex {
namespace {

constexpr int kFirstRow = 2;
// A page that the prompt follows ends on row 23; the last page may use row
// 24 as well, so that nothing below it pushes the first row off when the
// program has ended.
constexpr int kPageRows = 22;
constexpr int kLastPageRows = 23;
constexpr int kPromptRow = kBottomRow;
constexpr const char* kMorePrompt = "Press any key for more, or ESC to end the report...";
constexpr std::string_view kGoesOn = "    ";

}  // namespace

std::vector<std::string> ReportRows(const std::vector<std::string>& lines) {
  std::vector<std::string> rows;
  for (const std::string& line : lines) {
    std::string_view rest = line;
    std::string_view indent;
    for (;;) {
      const std::size_t room = kScreenColumns - indent.size();
      if (rest.size() <= room) {
        rows.push_back(std::string(indent) + std::string(rest));
        break;
      }
      // Broken after the last blank that fits, or at the width without one.
      std::size_t cut = rest.rfind(' ', room);
      if (cut == std::string_view::npos || cut == 0) cut = room;
      rows.push_back(std::string(indent) + std::string(rest.substr(0, cut)));
      rest.remove_prefix(cut);
      while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
      if (rest.empty()) break;
      indent = kGoesOn;
    }
  }
  return rows;
}

void ShowMergeReport(Console& con, const std::vector<std::string>& lines) {
  const std::vector<std::string> rows = ReportRows(lines);
  std::size_t next = 0;
  while (next < rows.size()) {
    ClearArea(con, FullRows(kFirstRow, kBottomRow));
    const bool last = rows.size() - next <= kLastPageRows;
    const std::size_t count = last ? rows.size() - next : kPageRows;
    for (std::size_t i = 0; i < count; ++i) {
      // The rows' bytes stand as glyphs: a key may hold any byte.
      WriteAt(con, 1, kFirstRow + static_cast<int>(i), AttrText, rows[next + i]);
    }
    next += count;
    GoToXY(con, 1, kFirstRow + static_cast<int>(count));
    if (last) break;
    WriteAt(con, 1, kPromptRow, AttrText, kMorePrompt);
    GoToXY(con, 1 + static_cast<int>(std::string_view(kMorePrompt).size()), kPromptRow);
    const KeyCode key = ReadKeyCode(con);
    ClearArea(con, FullRow(kPromptRow));
    if (key == kKeyEsc) break;
  }
}

}  // namespace qdex
