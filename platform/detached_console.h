// A console without a terminal, for a run that asks nothing (qdmerge with
// option i in a pipe): the screen stays in memory and is shown nowhere, no
// key ever arrives, tones are silent but take their time.
#pragma once

#include <memory>

#include "platform/console_device.h"

namespace qdex {

// Reading a key gets ESC at once: nobody can answer, so whatever waits for
// one is given up rather than waited for forever. A hang-up, interrupt or
// termination signal is noted, and the next wait point (a test for a key
// included) throws TerminateRequest, as on a terminal. A closed pipe on an
// output is an error return, not the end of the program.
std::unique_ptr<ConsoleDevice> OpenDetachedConsole();

}  // namespace qdex
