// Small text utilities and the yes/no prompt.
#pragma once

#include <string>
#include <string_view>

#include "console/console.h"
#include "platform/upper_case.h"

namespace qdex {

// Upper-cases name in place, then tells whether that file can be opened
// for reading.
bool FileExists(std::string& name);
// Writes the prompt (cut to 40 characters) at the cursor and waits for Y or
// N (either case); every other key buzzes (300 Hz, 800 ms).
bool AskYesNo(Console& con, std::string_view prompt);

}  // namespace qdex
