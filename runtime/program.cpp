#include "runtime/program.h"

#include <unistd.h>

#include <exception>
#include <iostream>
#include <new>
#include <optional>
#include <system_error>

#include "console/screen.h"
#include "platform/data_directory.h"
#include "platform/detached_console.h"
#include "platform/directories.h"
#include "platform/files.h"
#include "platform/pc_error.h"
#include "platform/program_flags.h"
#include "platform/terminal.h"

namespace qdex {
namespace {

// The run-time error that an exception which is not one stands for.
RuntimeError AsRuntimeError(const std::exception_ptr& thrown) {
  try {
    std::rethrow_exception(thrown);
  } catch (const std::bad_alloc&) {
    return RuntimeError(kErrHeapOverflow, "HeapAlloc");
  } catch (const std::system_error& error) {
    const int host_errno = error.code().value();
    return RuntimeError(PcErrorFromErrno(host_errno, IoKind::Other), "System", {}, host_errno);
  } catch (...) {
    return RuntimeError(kErrUnexpected, "Program");
  }
}

// The report stays on the bottom row of the last screen, which the terminal
// leaves in view when it is restored.
void ShowReport(Console& con, const RuntimeError& error) {
  ClearArea(con, FullRow(kBottomRow));
  WriteAt(con, 1, kBottomRow, AttrText, RuntimeErrorText(error).substr(0, kScreenColumns));
  PresentScreen(con);
}

}  // namespace

int RunProgram(const ProgramSetup& setup, const std::function<int(ProgramContext&)>& body,
               std::vector<std::string> arguments) {
  std::ostream& out = setup.Out != nullptr ? *setup.Out : std::cout;
  std::ostream& err = setup.Err != nullptr ? *setup.Err : std::cerr;
  std::unique_ptr<ConsoleDevice> device;
  try {
    device = setup.OpenDevice ? setup.OpenDevice() : OpenTerminal();
  } catch (const TerminalUnavailable& unavailable) {
    err << setup.Name << ": " << unavailable.what() << std::endl;
    return kNoTerminalExitCode;
  }

  // Reported once the terminal is restored.
  std::optional<RuntimeError> fatal;
  bool memory_abort = false;
  bool signalled = false;
  int code = 0;
  {
    Console con(*device);
    Store store(HostFileSystem());
    ProgramContext context{con,
                           store,
                           std::move(arguments),
                           ExecutableDirectory(),
                           setup.PairDirectory,
                           setup.Detached ? &err : nullptr};
    try {
      code = body(context);
      PresentScreen(con);
    } catch (const RuntimeError& error) {
      ShowReport(con, error);
      fatal = error;
    } catch (const MemoryAbort&) {
      memory_abort = true;
    } catch (const TerminateRequest& request) {
      code = 128 + request.Signal;
      signalled = true;
    } catch (...) {
      fatal = AsRuntimeError(std::current_exception());
      ShowReport(con, *fatal);
    }
    if (fatal || memory_abort || signalled) RunTerminationHandlers();
  }
  device.reset();

  if (memory_abort) {
    // Without a terminal standard output is left to what the program
    // answers; the message is a report.
    (setup.Detached ? err : out) << kMemoryAbortMessage << std::endl;
    return 0;
  }
  if (fatal) {
    if (setup.ErrIsSeparate) err << RuntimeErrorText(*fatal) << std::endl;
    // The file and the reason, also when standard error is the terminal; an
    // end with a message of its own has said what there is to say.
    if (!fatal->OwnMessage) err << RuntimeErrorReason(setup.Name, *fatal) << std::endl;
    return fatal->Code;
  }
  return code;
}

int RunProgram(int argc, char** argv, const std::string& name,
               const std::function<int(ProgramContext&)>& body, bool runs_detached) {
  // -h, --help, -V, --version and unknown --options, before any file is
  // opened or the terminal taken.
  if (auto code = HandleProgramFlags(name, argc, argv)) return *code;
  ProgramSetup setup;
  setup.Name = name;
  // A QDEX_DIR that names no directory: nothing is opened, and no pair is
  // made anywhere else instead.
  const DataDirChoice data_dir = ChooseDataDir();
  if (!data_dir.Problem.empty()) {
    std::cerr << name << ": " << data_dir.Problem << std::endl;
    return kDataDirExitCode;
  }
  if (!data_dir.Path.empty()) ::setenv(kDataDirVariable, data_dir.Path.c_str(), 1);
  setup.PairDirectory = data_dir.Path;
  if (runs_detached && !TerminalProblem().empty()) {
    setup.Detached = true;
    setup.OpenDevice = OpenDetachedConsole;
  }
  // When the terminal is both outputs, the report already stands on the
  // last screen left in view; standard error repeats it only elsewhere.
  setup.ErrIsSeparate = setup.Detached || !(::isatty(STDOUT_FILENO) && ::isatty(STDERR_FILENO));
  return RunProgram(setup, body, std::vector<std::string>(argv + 1, argv + argc));
}

}  // namespace qdex
