// The extended dialing codes panel beside the card: letters a to m on
// page 1, n to z on page 2, each with its stored code text.
#pragma once

#include "console/console.h"
#include "store/header.h"

namespace qdex {

void ShowDialCodes(Console& con, const DialCodeTable& codes, int page);

}  // namespace qdex
