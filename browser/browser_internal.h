// Pieces shared by the browser's own files; not part of its interface.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "browser/browser.h"
#include "platform/directories.h"
#include "views/card_screen_layout.h"
#include "views/card_view.h"
#include "views/pack_screen.h"

namespace qdex {

// The message rows below the top one, where the pack and the wait for the
// data file show themselves.
inline constexpr ScreenArea kLowerMessageRows = FullRows(kMiddleMessageRow, kBottomMessageRow);

// Where a message of the card commands and the searches starts on the top
// message row ("Is this the one?", "Writing ...").
inline constexpr int kMessageColumn = 11;

// F7 shows its progress on the lower message rows.
inline constexpr PackScreen kBrowserPackScreen = {kLowerMessageRows, 1, kMiddleMessageRow, 22,
                                                  kMiddleMessageRow};

// The serial port check and modem initialisation at start-up.
void ModemStartup(Browser& browser);

}  // namespace qdex
