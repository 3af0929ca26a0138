// qdxp: the print utility.

#include "print/print.h"
#include "runtime/program.h"

int main(int argc, char** argv) {
  return qdex::RunProgram(argc, argv, "qdxp", [](qdex::ProgramContext& program) {
    qdex::PrintRun run(program.CardStore, program.Con);
    // The arguments and the pair's directory must be set before RunQdxp, which is handed only the
    // run.
    run.Arguments = program.Arguments;
    run.PairDirectory = program.PairDirectory;
    return qdex::RunQdxp(run);
  });
}
