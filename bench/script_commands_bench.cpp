// qdex's questions from scripts on a store of 100,000 cards.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "bench/contact_data.h"
#include "browser/script_commands.h"
#include "platform/files.h"

namespace qdex {
namespace {

// qdex --export vcard as a script runs it: the store opened for reading,
// every card walked in name order, the vCards written to /dev/null.
void BM_QdexExportVcardCommand(benchmark::State& state) {
  const auto& dir = bench::ContactStoreDir();
  auto previous = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  for (auto _ : state) {
    std::ofstream out("/dev/null", std::ios::binary);
    std::ostringstream err;
    benchmark::DoNotOptimize(RunScriptCommand(HostFileSystem(), {"--export", "vcard"}, out, err));
  }
  std::filesystem::current_path(previous);
}
BENCHMARK(BM_QdexExportVcardCommand)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace qdex
