// The regions of the card screen, shared by what is drawn over it: qdex's
// browser and dialer (the card frame on the left, the command panel on the
// right, the message rows below the frame) and qdmerge's duplicate
// dialogue, which puts two card frames side by side over the same rows.
#pragma once

#include "console/screen.h"

namespace qdex {

// The card frame: the 40-character box and the blank after it.
inline constexpr ScreenArea kCardFrame{1, 1, 41, 22};

// The column of the command panel and of what takes its place (the dial
// screen's code panel, the speed search's hints).
inline constexpr int kPanelColumn = 50;

// The rows below the frame hold the prompts and messages; prompts use the
// top two.
inline constexpr int kTopMessageRow = 23;
inline constexpr int kMiddleMessageRow = 24;
inline constexpr int kBottomMessageRow = 25;
inline constexpr ScreenArea kMessageRows = FullRows(kTopMessageRow, kBottomMessageRow);
inline constexpr ScreenArea kPromptRows = FullRows(kTopMessageRow, kMiddleMessageRow);

}  // namespace qdex
