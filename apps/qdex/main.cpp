// qdex: the card browser, editor and dialer.

#include <unistd.h>

#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "browser/browser.h"
#include "console/console.h"
#include "console/screen.h"
#include "platform/files.h"
#include "platform/pc_error.h"
#include "platform/terminal.h"
#include "store/data_file.h"

#ifndef QDEX_DATA_DIRECTORY
#define QDEX_DATA_DIRECTORY ""
#endif

namespace {

// The directory that holds the running executable, or empty when the
// system cannot tell.
std::string ExecutableDirectory() {
  std::vector<char> buffer(4096);
  ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
  if (n <= 0 || static_cast<std::size_t>(n) >= buffer.size()) return {};
  return qdex::DirectoryOf(std::string(buffer.data(), static_cast<std::size_t>(n)));
}

int Run(int argc, char** argv) {
  std::unique_ptr<qdex::ConsoleDevice> device = qdex::OpenTerminal();
  qdex::Console con(*device);
  qdex::Store store(qdex::HostFileSystem(), *device);
  qdex::Browser browser(store, con);
  browser.Arguments.assign(argv + 1, argv + argc);
  browser.ProgramDirectory = ExecutableDirectory();
  browser.DataDirectory = QDEX_DATA_DIRECTORY;
  try {
    int code = qdex::RunQdex(browser);
    // The last screen (cleared after a quit) is what the terminal leaves.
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
