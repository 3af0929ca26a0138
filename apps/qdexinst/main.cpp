// qdexinst: the settings of the data file.

#include <unistd.h>

#include <iostream>
#include <memory>

#include "console/console.h"
#include "console/screen.h"
#include "install/install.h"
#include "platform/files.h"
#include "platform/pc_error.h"
#include "platform/terminal.h"
#include "store/data_file.h"

namespace {

int Run() {
  std::unique_ptr<qdex::ConsoleDevice> device = qdex::OpenTerminal();
  qdex::Console con(*device);
  qdex::Store store(qdex::HostFileSystem(), *device);
  qdex::Installer installer(store, con);
  try {
    int code = qdex::RunQdexinst(installer);
    qdex::PresentScreen(con);
    return code;
  } catch (const qdex::RuntimeError& error) {
    // The report stays on the last screen, which the terminal leaves in
    // view when it is restored.
    qdex::ClearArea(con, 1, 25, 80, 25);
    qdex::WriteAt(con, 1, 25, qdex::AttrText, qdex::RuntimeErrorText(error).substr(0, 80));
    qdex::PresentScreen(con);
    throw;
  }
}

}  // namespace

int main() {
  std::ostream null_stream(nullptr);
  bool same_terminal = ::isatty(STDOUT_FILENO) && ::isatty(STDERR_FILENO);
  return qdex::RunGuarded(Run, std::cout, same_terminal ? null_stream : std::cerr);
}
