// Running another program on the same terminal and waiting for it.
#pragma once

#include <string>
#include <vector>

#include "platform/console_device.h"

namespace qdex {

// Runs program with the given arguments (each handed over as it stands, no
// shell sees them) in directory (empty: the current one), and waits for it
// to end. A program name without '/' is looked up along PATH. The terminal
// is handed to the child for the time it runs (device Suspend, then Resume);
// the caller ignores interrupt and quit meanwhile, while the child starts
// with every signal at its default. Gives 0 when the child ran, whatever it
// returned, else the PC error number of why it could not be started (2: no
// such program).
int RunChildProgram(ConsoleDevice& device, const std::string& program,
                    const std::vector<std::string>& arguments, const std::string& directory);

}  // namespace qdex
