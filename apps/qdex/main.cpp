// qdex: the card browser, editor and dialer.

#include "browser/browser.h"
#include "console/program.h"
#include "dialer/com_port.h"
#include "dialer/dial_screen.h"
#include "dialer/modem.h"

#ifndef QDEX_DATA_DIRECTORY
#define QDEX_DATA_DIRECTORY ""
#endif

int main(int argc, char** argv) {
  return qdex::RunProgram(argc, argv, "qdex", [](qdex::ProgramContext& program) {
    qdex::Browser browser(program.CardStore, program.Con);
    browser.Arguments = program.Arguments;
    browser.ProgramDirectory = program.ProgramDirectory;
    browser.DataDirectory = QDEX_DATA_DIRECTORY;
    // The serial port table: its termination handler closes an open port
    // before the terminal is restored.
    qdex::ComPortTable ports;
    qdex::Modem modem(program.Con, program.CardStore.Header, ports);
    browser.Dialer.Startup = [&] { qdex::ModemStartup(modem); };
    browser.Dialer.Dial = [&](qdex::CardRecord& card) { qdex::DialScreen(modem, card); };
    browser.Dialer.Quit = [&] { qdex::ModemQuit(modem); };
    return qdex::RunQdex(browser);
  });
}
