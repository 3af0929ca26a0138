// qdmerge: adds the cards of another card file to the store (in QDEX_DIR or
// the current directory), asking about each duplicate, then packs the store.

#include <string>
#include <vector>

#include "merge/merge.h"
#include "runtime/program.h"

int main(int argc, char** argv) {
  // A merge that can ask nothing runs without a terminal too, reporting on
  // standard error.
  const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  const bool runs_detached = qdex::MergeAsksNothing(arguments);
  return qdex::RunProgram(
      argc, argv, "qdmerge",
      [](qdex::ProgramContext& program) {
        qdex::Merger merger(program.CardStore, program.Con);
        merger.Arguments = program.Arguments;
        merger.PairDirectory = program.PairDirectory;
        merger.Log = program.Log;
        return qdex::RunQdmerge(merger);
      },
      runs_detached);
}
