// A vCard directory kept by the export, for a card file of 10,000 cards:
// the first export, which writes and flushes a file per card, and the one
// after it with nothing changed, which only reads each file back to see
// that it still holds its card (what a sync before every vdirsyncer run
// costs).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <vector>

#include "bench/contact_data.h"
#include "contacts/vcard_dir.h"

namespace qdex {
namespace {

constexpr int kDirectoryCards = 10000;

const std::vector<CardRecord>& DirectoryCards() {
  static const std::vector<CardRecord> cards = [] {
    std::mt19937 rng(20261222);
    std::vector<CardRecord> made;
    made.reserve(kDirectoryCards);
    for (int i = 0; i < kDirectoryCards; ++i) made.push_back(bench::MakeContactCard(rng));
    return made;
  }();
  return cards;
}

VcardDirReport ExportTo(const std::filesystem::path& dir) {
  VcardDirExport vdir;
  if (!vdir.Begin(dir.string(), TodayDate()).empty()) return {};
  for (const CardRecord& card : DirectoryCards()) vdir.Add(card);
  return vdir.Finish();
}

void BM_VcardDirFirstExport(benchmark::State& state) {
  int run = 0;
  for (auto _ : state) {
    const std::filesystem::path dir =
        bench::ScratchRoot() / ("vdir-first-" + std::to_string(run++));
    benchmark::DoNotOptimize(ExportTo(dir).Written);
    state.PauseTiming();
    std::filesystem::remove_all(dir);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_VcardDirFirstExport)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_VcardDirUnchangedExport(benchmark::State& state) {
  const std::filesystem::path dir = bench::ScratchRoot() / "vdir-unchanged";
  ExportTo(dir);
  for (auto _ : state) benchmark::DoNotOptimize(ExportTo(dir).Unchanged);
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_VcardDirUnchangedExport)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace qdex
