// The frame every program runs in: the terminal taken over, the console
// and the store made, the program's body run, and every way out of it
// (a normal end, a fatal run-time error, an index that cannot grow, a
// hang-up or termination signal, any other exception) turned into its
// exit code with the terminal restored.
#pragma once

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "console/console.h"
#include "platform/console_device.h"
#include "store/data_file.h"

namespace qdex {

// What a program's body gets from the frame.
struct ProgramContext {
  Console& Con;
  Store& CardStore;
  // The command-line parameters, program name excluded.
  std::vector<std::string> Arguments;
  // The directory of the running executable, empty when unknown.
  std::string ProgramDirectory;
  // The directory QDEX_DIR names for the pair (absolute), empty when the
  // pair is searched for in the current directory and along PATH.
  std::string PairDirectory;
  // Set when the program runs without a terminal: where its progress and
  // messages go, as lines of UTF-8 text.
  std::ostream* Log = nullptr;
};

struct ProgramSetup {
  // The program's name in messages ("qdex").
  std::string Name;
  // Makes the console device; the real terminal unless a test puts another.
  std::function<std::unique_ptr<ConsoleDevice>()> OpenDevice;
  // Where reports go after the terminal is restored.
  std::ostream* Out = nullptr;
  std::ostream* Err = nullptr;
  // False when standard error is the terminal the last screen stays on, so
  // that a runtime-error report is not written twice.
  bool ErrIsSeparate = true;
  // Handed to the body as ProgramContext::PairDirectory.
  std::string PairDirectory;
  // The device is no terminal: the body's progress and messages go to Err
  // (ProgramContext::Log).
  bool Detached = false;
};

// Runs body and gives the program's exit code:
// - the body's own result on a normal end;
// - after a RuntimeError, the error number, with "Runtime error N at
//   PLACE." on row 25 of the last screen (and on Err when separate);
// - after a MemoryAbort, 0, with its message on Out (on Err when Detached);
// - after a hang-up or termination signal the body did not handle,
//   128 + the signal;
// - after any other exception, the run-time error it maps to (203 for
//   memory that cannot be had, the host error of a system error, 217 for
//   anything else), reported the same way.
// The termination handlers run on every way out but the normal one, newest
// first (an open serial port is closed before the terminal is restored).
int RunProgram(const ProgramSetup& setup, const std::function<int(ProgramContext&)>& body,
               std::vector<std::string> arguments = {});

// The frame for a real program: first the shared flags (-h/--help,
// -V/--version, an unknown --option: exit 2) before anything is opened;
// then QDEX_DIR (one that names no directory: a line on standard error and
// exit code 1; one that does is made absolute in the environment, so that
// child programs find the same pair wherever they start); then the
// terminal (without a usable one, a line on standard error and exit code 1,
// unless runs_detached: the program then runs on a console without a
// terminal, reporting to standard error), standard output and error, the
// executable's directory. After a fatal error one more line on standard
// error names the program, the file and the host's reason ("qdex:
// /home/ann/QDEX.DAT: Permission denied").
int RunProgram(int argc, char** argv, const std::string& name,
               const std::function<int(ProgramContext&)>& body, bool runs_detached = false);

}  // namespace qdex
