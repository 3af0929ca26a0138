// qdex: the card browser, editor and dialer.

#include "browser/browser.h"
#include "console/program.h"

#ifndef QDEX_DATA_DIRECTORY
#define QDEX_DATA_DIRECTORY ""
#endif

int main(int argc, char** argv) {
  return qdex::RunProgram(argc, argv, "qdex", [](qdex::ProgramContext& program) {
    qdex::Browser browser(program.CardStore, program.Con);
    browser.Arguments = program.Arguments;
    browser.ProgramDirectory = program.ProgramDirectory;
    browser.DataDirectory = QDEX_DATA_DIRECTORY;
    return qdex::RunQdex(browser);
  });
}
