// qdex: the card browser, editor and dialer.

#include <iostream>
#include <string>
#include <vector>

#include "browser/browser.h"
#include "browser/script_commands.h"
#include "dialer/com_port.h"
#include "dialer/dial_screen.h"
#include "dialer/modem.h"
#include "platform/files.h"
#include "runtime/program.h"

#ifndef QDEX_DATA_DIRECTORY
#define QDEX_DATA_DIRECTORY ""
#endif

int main(int argc, char** argv) {
  // Questions from scripts are answered on standard output, without the
  // terminal.
  std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  if (qdex::IsScriptCommand(arguments)) {
    return qdex::RunScriptCommand(qdex::HostFileSystem(), arguments, std::cout, std::cerr);
  }
  return qdex::RunProgram(argc, argv, "qdex", [](qdex::ProgramContext& program) {
    qdex::Browser browser(program.CardStore, program.Con);
    browser.Arguments = program.Arguments;
    browser.ProgramDirectory = program.ProgramDirectory;
    // QDEX_DIR comes before the directory built in.
    browser.DataDirectory =
        program.PairDirectory.empty() ? QDEX_DATA_DIRECTORY : program.PairDirectory;
    // The serial port table: its termination handler closes an open port
    // before the terminal is restored.
    qdex::ComPortTable ports;
    qdex::Modem modem(program.Con, browser.Settings, ports);
    browser.Dialer.Startup = [&] { qdex::ModemStartup(modem); };
    browser.Dialer.Dial = [&](qdex::CardRecord& card) { qdex::DialScreen(modem, card); };
    browser.Dialer.Quit = [&] { qdex::ModemQuit(modem); };
    return qdex::RunQdex(browser);
  });
}
