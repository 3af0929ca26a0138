// Pieces shared by the browser's own files; not part of its interface.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "browser/browser.h"
#include "platform/directories.h"
#include "views/card_view.h"
#include "views/pack_screen.h"

namespace qdex {

// F7 shows its progress on rows 24 and 25.
inline constexpr PackScreen kBrowserPackScreen = {1, 24, 80, 25, 1, 24, 22, 24};

// The serial port check and modem initialisation at start-up.
void ModemStartup(Browser& browser);

}  // namespace qdex
