// The two child programs of QDEX: where each is found.
#pragma once

#include <string>

#include "browser/browser.h"

namespace qdex {

// The command processor: COMSPEC, else SHELL, else /bin/sh (an empty
// variable counts as none).
std::string CommandProcessorPath();

// The qdxp beside the running qdex, never one in the data directory; empty
// when the program's directory is not known.
std::string PrintUtilityPath(const Browser& browser);

}  // namespace qdex
