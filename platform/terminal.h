// The terminal as the programs' console: ncursesw draws the cell buffer
// (code page 437 glyphs, the 16 colours, blink), decodes keys through
// terminfo into PC key pairs, plays tones and sleeps for real.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>

#include "platform/console_device.h"

namespace qdex {

// The program cannot run here: standard input or output is not a terminal,
// or the terminal cannot move its cursor (TERM unset, "dumb", or unknown to
// terminfo). what() says what is needed, without the program's name; the
// program writes it to standard error and ends with kNoTerminalExitCode.
struct TerminalUnavailable : std::runtime_error {
  using std::runtime_error::runtime_error;
};

inline constexpr int kNoTerminalExitCode = 1;

// Why this process cannot take over a terminal, or empty when it can. Looks
// at the standard input and output and at TERM; opens and changes nothing.
std::string TerminalProblem();

// Takes over the terminal (raw keys, no echo, keypad, 25 ms escape delay)
// and installs the hang-up and termination handlers: after such a signal the
// next wait point throws TerminateRequest. Destroying the device restores
// the terminal and leaves the rows of the last screen, down to the last
// non-blank one, on the normal screen. A termination handler restores it
// too when a fatal error ends the program. Throws TerminalUnavailable,
// before any of this, when TerminalProblem() names a problem, and when
// curses cannot drive the terminal.
std::unique_ptr<ConsoleDevice> OpenTerminal();

}  // namespace qdex
