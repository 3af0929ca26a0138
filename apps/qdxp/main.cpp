// qdxp: the print utility.

#include <unistd.h>

#include <iostream>
#include <memory>

#include "console/console.h"
#include "console/screen.h"
#include "platform/files.h"
#include "platform/pc_error.h"
#include "platform/terminal.h"
#include "print/print.h"
#include "store/data_file.h"

namespace {

int Run(int argc, char** argv) {
  std::unique_ptr<qdex::ConsoleDevice> device = qdex::OpenTerminal();
  qdex::Console con(*device);
  qdex::Store store(qdex::HostFileSystem(), *device);
  qdex::PrintRun run(store, con);
  run.Arguments.assign(argv + 1, argv + argc);
  try {
    int code = qdex::RunQdxp(run);
    qdex::PresentScreen(con);
    return code;
  } catch (const qdex::RuntimeError& error) {
    qdex::ClearArea(con, 1, 25, 80, 25);
    qdex::WriteAt(con, 1, 25, qdex::AttrText, qdex::RuntimeErrorText(error).substr(0, 80));
    qdex::PresentScreen(con);
    throw;
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::ostream null_stream(nullptr);
  bool same_terminal = ::isatty(STDOUT_FILENO) && ::isatty(STDERR_FILENO);
  return qdex::RunGuarded([&] { return Run(argc, argv); }, std::cout,
                          same_terminal ? null_stream : std::cerr);
}
