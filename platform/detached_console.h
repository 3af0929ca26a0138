// A console without a terminal, for a run that asks nothing (qdmerge with
// option i in a pipe): the screen stays in memory and is shown nowhere, no
// key ever arrives, tones are silent but take their time.
#pragma once

#include <memory>

#include "platform/console_device.h"

namespace qdex {

// Reading a key gets ESC at once: nobody can answer, so whatever waits for
// one is given up rather than waited for forever. A closed pipe on an
// output is an error return, not the end of the program; the other
// signals keep their usual effect.
std::unique_ptr<ConsoleDevice> OpenDetachedConsole();

}  // namespace qdex
