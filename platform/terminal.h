// The terminal as the programs' console: ncursesw draws the cell buffer
// (code page 437 glyphs, the 16 colours, blink), decodes keys through
// terminfo into PC key pairs, plays tones and sleeps for real.
#pragma once

#include <memory>
#include <stdexcept>

#include "platform/console_device.h"

namespace qdex {

// Takes over the terminal (raw keys, no echo, keypad, 25 ms escape delay)
// and installs the hang-up and termination handlers: after such a signal the
// next wait point throws TerminateRequest. Destroying the device restores
// the terminal and leaves the rows of the last screen, down to the last
// non-blank one, on the normal screen. A termination handler restores it
// too when a fatal error ends the program. A terminal that curses cannot
// drive (unknown TERM) throws TerminalUnavailable.
std::unique_ptr<ConsoleDevice> OpenTerminal();

// The terminal cannot be used; what() says why.
struct TerminalUnavailable : std::runtime_error {
  using std::runtime_error::runtime_error;
};

}  // namespace qdex
