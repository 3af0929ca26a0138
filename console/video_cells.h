// The one place where the 1-based columns and rows of the screen calls
// become positions in the cell buffer, and where changed rows are marked.
#pragma once

#include <cstdint>

#include "platform/console_device.h"

namespace qdex::video {

inline constexpr int kCellCount = kScreenColumns * kScreenRows;

// Cells counted from 0 at column 1, row 1, row after row. A text that runs
// past column 80 simply goes on with the next cell.
constexpr int CellIndex(int column, int row) { return (row - 1) * kScreenColumns + (column - 1); }
constexpr bool InScreen(int cell) { return cell >= 0 && cell < kCellCount; }

inline void MarkRow(CellBuffer& video, int cell) {
  video.DirtyRows |= std::uint32_t{1} << (cell / kScreenColumns);
}

// Stores one cell; a cell outside the screen is not written.
inline void PutCell(CellBuffer& video, int cell, std::uint8_t ch, std::uint8_t attr) {
  if (!InScreen(cell)) return;
  video.Bytes[static_cast<std::size_t>(cell) * 2] = ch;
  video.Bytes[static_cast<std::size_t>(cell) * 2 + 1] = attr;
  MarkRow(video, cell);
}

inline std::uint8_t CharOf(const CellBuffer& video, int cell) {
  return video.Bytes[static_cast<std::size_t>(cell) * 2];
}
inline std::uint8_t AttrOf(const CellBuffer& video, int cell) {
  return video.Bytes[static_cast<std::size_t>(cell) * 2 + 1];
}

inline constexpr std::uint32_t kAllRows = (std::uint32_t{1} << kScreenRows) - 1;

}  // namespace qdex::video
