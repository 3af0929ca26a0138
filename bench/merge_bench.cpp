// Merging a card file of 100,000 cards (about 10 MB) into an empty store
// with option i, the closing pack included: the whole qdmerge run but for
// the terminal.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <string>

#include "console/console.h"
#include "merge/merge.h"
#include "platform/files.h"
#include "store/card_ops.h"

namespace qdex {
namespace {

class QuietConsole : public ConsoleDevice {
 public:
  void Present(CellBuffer& screen) override { screen.DirtyRows = 0; }
  bool KeyWaiting() override { return false; }
  KeyStroke ReadKey() override { return {27, 0}; }
  void Delay(int) override {}
  std::int64_t NowMs() override { return ++now_; }
  void Suspend() override {}
  void Resume() override {}
  void Tone(int, int) override {}

 private:
  std::int64_t now_ = 0;
};

std::string Word(std::mt19937& rng, int min, int max) {
  std::uniform_int_distribution<int> length(min, max), letter(0, 25);
  std::string s(static_cast<std::size_t>(length(rng)), 'a');
  for (char& c : s) c = static_cast<char>('a' + letter(rng));
  s[0] = static_cast<char>(s[0] - 'a' + 'A');
  return s;
}

std::filesystem::path source_dir;

// A directory holding the source pair OLD.DAT / OLD.IDX, made once: cards
// added in random name order, as a file filled by hand over the years.
const std::filesystem::path& SourcePair(int cards) {
  if (!source_dir.empty()) return source_dir;
  std::string templ = (std::filesystem::temp_directory_path() / "qdex-merge-XXXXXX").string();
  source_dir = ::mkdtemp(templ.data());
  QuietConsole device;
  Store store(HostFileSystem(), device);
  CreateStore(store, (source_dir / "OLD.DAT").string(), (source_dir / "OLD.IDX").string());
  std::mt19937 rng(11);
  for (int i = 0; i < cards; ++i) {
    CardRecord card = BlankCardRecord();
    card.LastName = Word(rng, 3, 12);
    card.FirstName = Word(rng, 3, 9);
    card.Address1 = std::to_string(rng() % 999) + " " + Word(rng, 4, 10) + " Street";
    card.City = Word(rng, 4, 12);
    card.State = "NY";
    card.Zip = std::to_string(10000 + rng() % 89999);
    card.Phones[0].Number = "212-555-" + std::to_string(1000 + rng() % 8999);
    card.Phones[0].Label = "home";
    card.Notes[0] = Word(rng, 10, 30);
    AddCard(store, card);
  }
  CloseStore(store);
  return source_dir;
}

void BM_MergeIntoEmptyStore(benchmark::State& state) {
  const std::string source = (SourcePair(static_cast<int>(state.range(0))) / "OLD").string();
  std::string templ = (std::filesystem::temp_directory_path() / "qdex-mergerun-XXXXXX").string();
  std::filesystem::path work = ::mkdtemp(templ.data());
  auto previous = std::filesystem::current_path();
  QuietConsole device;
  std::int32_t merged = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(work);
    std::filesystem::create_directories(work);
    std::filesystem::current_path(work);
    Console con(device);
    Store store(HostFileSystem(), device);
    Merger merger(store, con);
    merger.Arguments = {source, "/i"};
    state.ResumeTiming();
    benchmark::DoNotOptimize(RunQdmerge(merger));
    merged = EntryCount(store.Index);
  }
  std::filesystem::current_path(previous);
  std::filesystem::remove_all(work);
  state.counters["cards"] = static_cast<double>(merged);
}
BENCHMARK(BM_MergeIntoEmptyStore)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

struct RemoveSource {
  ~RemoveSource() {
    std::error_code ec;
    if (!source_dir.empty()) std::filesystem::remove_all(source_dir, ec);
  }
} remove_source;

}  // namespace
}  // namespace qdex
