// qdmerge: adds the cards of another card file to the store in the current
// directory, asking about each duplicate, then packs the store.

#include "merge/merge.h"
#include "runtime/program.h"

int main(int argc, char** argv) {
  return qdex::RunProgram(argc, argv, "qdmerge", [](qdex::ProgramContext& program) {
    qdex::Merger merger(program.CardStore, program.Con);
    merger.Arguments = program.Arguments;
    return qdex::RunQdmerge(merger);
  });
}
