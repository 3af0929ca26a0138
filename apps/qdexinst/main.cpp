// qdexinst: the settings of the data file.

#include "install/install.h"
#include "runtime/program.h"

int main(int argc, char** argv) {
  return qdex::RunProgram(argc, argv, "qdexinst", [](qdex::ProgramContext& program) {
    qdex::Installer installer(program.CardStore, program.Con);
    installer.PairDirectory = program.PairDirectory;
    return qdex::RunQdexinst(installer);
  });
}
