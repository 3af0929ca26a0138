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

// F7 shows its progress on the two bottom message rows.
inline constexpr PackScreen kBrowserPackScreen = {FullRows(kMiddleMessageRow, kBottomMessageRow), 1,
                                                  kMiddleMessageRow, 22, kMiddleMessageRow};

// The serial port check and modem initialisation at start-up.
void ModemStartup(Browser& browser);

}  // namespace qdex
