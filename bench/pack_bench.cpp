// Packing a store of 100,000 cards (about 15 MB) with one card in ten
// deleted, from a random-order index, as a store looks after long use.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <string>

#include "bench/random_text.h"
#include "bench/scratch_directory.h"
#include "console/console.h"
#include "platform/files.h"
#include "store/card_ops.h"
#include "store/pack.h"
#include "tests/support/answering_console.h"
#include "views/pack_screen.h"

namespace qdex {
namespace {

using bench::Digits;
using bench::Letters;

using test::AnsweringConsole;

// Empty until OriginalPair has made the pair; remove_original tests it to know whether there is
// anything to delete.
std::filesystem::path original_dir;

// A directory holding the original pair, made once.
const std::filesystem::path& OriginalPair(int cards) {
  std::filesystem::path& dir = original_dir;
  // A later call gets the first pair whatever count it passes, so one run of the program can use
  // only one size.
  if (!dir.empty()) return dir;
  dir = bench::MakeScratchDirectory("qdex-pack-");
  auto previous = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  AnsweringConsole device{27, false};
  Store store(HostFileSystem());
  CreateStore(store, kDataFileName, kIndexFileName);
  std::mt19937 rng(7);
  for (int i = 0; i < cards; ++i) {
    CardRecord card = BlankCardRecord();
    card.LastName = Letters(rng, 3, 12);
    card.FirstName = Letters(rng, 3, 9);
    card.Address1 = std::to_string(rng() % 999) + " " + Letters(rng, 4, 10) + " Street";
    card.City = Letters(rng, 4, 12);
    card.State = "NY";
    card.Zip = std::to_string(10000 + rng() % 89999);
    card.Phones[0].Number = "212-555-" + std::to_string(1000 + rng() % 8999);
    card.Phones[0].Label = "home";
    card.Notes[0] = Letters(rng, 10, 30);
    AddCard(store, card);
    // Cards 9, 19, 29 and so on are deleted right after being added, which leaves 90,000 of
    // 100,000.
    if (i % 10 == 9) DeleteCard(store, card);
  }
  CloseStore(store);
  std::filesystem::current_path(previous);
  return dir;
}

// A pack changes the pair it works on, so each iteration packs a new copy of the original. Copying
// and opening are kept off the clock, which starts again just before PackStore.
void BM_PackStore(benchmark::State& state) {
  const auto& original = OriginalPair(static_cast<int>(state.range(0)));
  std::filesystem::path work = bench::MakeScratchDirectory("qdex-packrun-");
  auto previous = std::filesystem::current_path();
  AnsweringConsole device{27, false};
  Console con(device);
  std::int64_t bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // Leaves work before deleting it: from the second iteration on it is the working directory.
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(work);
    std::filesystem::create_directories(work);
    for (const char* name : {kDataFileName, kIndexFileName}) {
      std::filesystem::copy_file(original / name, work / name);
    }
    std::filesystem::current_path(work);
    Store store(HostFileSystem());
    OpenStore(store, kDataFileName, kIndexFileName);
    // Read before the pack, so data_bytes reports the unpacked size.
    bytes = store.DataSize();
    state.ResumeTiming();
    // The progress calls on con fall inside the timed part too.
    PackStore(store, PackProgressOn(con, {{1, 24, 80, 25}, 1, 24, 22, 24}));
    benchmark::DoNotOptimize(store.Index().Count);
  }
  std::filesystem::current_path(previous);
  std::filesystem::remove_all(work);
  state.counters["data_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_PackStore)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

// Declared after original_dir and so destroyed before it, which keeps the path valid while the
// destructor reads it.
struct RemoveOriginal {
  ~RemoveOriginal() {
    std::error_code ec;
    if (!original_dir.empty()) std::filesystem::remove_all(original_dir, ec);
  }
} remove_original;

}  // namespace
}  // namespace qdex
