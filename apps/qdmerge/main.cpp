// qdmerge: adds the cards of another card file to the store in the current
// directory, asking about each duplicate, then packs the store.

#include <unistd.h>

#include <iostream>
#include <memory>

#include "console/console.h"
#include "console/screen.h"
#include "merge/merge.h"
#include "platform/files.h"
#include "platform/pc_error.h"
#include "platform/terminal.h"
#include "store/data_file.h"

namespace {

int Run(int argc, char** argv) {
  std::unique_ptr<qdex::ConsoleDevice> device = qdex::OpenTerminal();
  qdex::Console con(*device);
  qdex::Store store(qdex::HostFileSystem(), *device);
  qdex::Merger merger(store, con);
  merger.Arguments.assign(argv + 1, argv + argc);
  try {
    int code = qdex::RunQdmerge(merger);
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

int main(int argc, char** argv) {
  // When the terminal is both outputs, the report already stands on the
  // last screen left in view; standard error repeats it only elsewhere.
  std::ostream null_stream(nullptr);
  bool same_terminal = ::isatty(STDOUT_FILENO) && ::isatty(STDERR_FILENO);
  return qdex::RunGuarded([&] { return Run(argc, argv); }, std::cout,
                          same_terminal ? null_stream : std::cerr);
}
