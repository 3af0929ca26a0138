// Merging a card file into an empty store with option i, the closing pack
// included: the whole qdmerge run but for the terminal. A file of 100,000
// cards added by hand in random order, and files whose cards stand in name
// order (as an export writes them) or shuffled; and an address book's
// vCard export of as many contacts.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <numeric>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "bench/contact_data.h"
#include "bench/random_text.h"
#include "bench/scratch_directory.h"
#include "console/console.h"
#include "merge/merge.h"
#include "platform/files.h"
#include "store/card_ops.h"
#include "store/header.h"
#include "store/index_file.h"
#include "tests/support/answering_console.h"

namespace qdex {
namespace {

using bench::Letters;

using test::AnsweringConsole;

std::filesystem::path source_dir;

// A directory holding the source pair OLD.DAT / OLD.IDX, made once: cards
// added in random name order, as a file filled by hand over the years.
const std::filesystem::path& SourcePair(int cards) {
  if (!source_dir.empty()) return source_dir;
  source_dir = bench::MakeScratchDirectory("qdex-merge-");
  AnsweringConsole device{27, false};
  Store store(HostFileSystem());
  CreateStore(store, (source_dir / "OLD.DAT").string(), (source_dir / "OLD.IDX").string());
  std::mt19937 rng(11);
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
  }
  CloseStore(store);
  return source_dir;
}

// Each iteration merges source with option i into an empty store made
// afresh in work (not timed), then counts the cards merged. The work
// directory is removed at the end when remove_work is set.
void MergeEachIterationInto(benchmark::State& state, const std::string& source,
                            const std::filesystem::path& work, bool remove_work) {
  auto previous = std::filesystem::current_path();
  AnsweringConsole device{27, false};
  std::int32_t merged = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(work);
    std::filesystem::create_directories(work);
    std::filesystem::current_path(work);
    Console con(device);
    Store store(HostFileSystem());
    Merger merger(store, con);
    merger.Arguments = {source, "/i"};
    state.ResumeTiming();
    benchmark::DoNotOptimize(RunQdmerge(merger));
    merged = EntryCount(store.Index());
  }
  std::filesystem::current_path(previous);
  if (remove_work) std::filesystem::remove_all(work);
  state.counters["cards"] = static_cast<double>(merged);
}

void BM_MergeIntoEmptyStore(benchmark::State& state) {
  const std::string source = (SourcePair(static_cast<int>(state.range(0))) / "OLD").string();
  std::filesystem::path work = bench::MakeScratchDirectory("qdex-mergerun-");
  MergeEachIterationInto(state, source, work, true);
}
BENCHMARK(BM_MergeIntoEmptyStore)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

// A source pair of cards named in order: card i's last name spells i in
// five letters, so that name order is number order. The index file holds
// the records in name order (ascending) or in a random order (shuffled);
// either way the bytes are written directly, in linear time.
enum class Order { Ascending, Shuffled };

std::map<std::pair<int, Order>, std::filesystem::path> ordered_dirs;

std::string Spelled(int i) {
  std::string s(5, 'A');
  for (int k = 4; k >= 0; --k, i /= 26)
    s[static_cast<std::size_t>(k)] = static_cast<char>('A' + i % 26);
  return s;
}

const std::filesystem::path& OrderedPair(int cards, Order order) {
  std::filesystem::path& dir = ordered_dirs[{cards, order}];
  if (!dir.empty()) return dir;
  dir = bench::MakeScratchDirectory("qdex-sorted-");
  std::vector<int> sequence(static_cast<std::size_t>(cards));
  std::iota(sequence.begin(), sequence.end(), 0);
  if (order == Order::Shuffled) std::shuffle(sequence.begin(), sequence.end(), std::mt19937(5));

  std::ofstream data(dir / "OLD.DAT", std::ios::binary);
  std::ofstream index(dir / "OLD.IDX", std::ios::binary);
  HeaderBlock header = EncodeHeader(DefaultHeader());
  data.write(reinterpret_cast<const char*>(header.data()),
             static_cast<std::streamsize>(header.size()));
  std::int64_t pos = static_cast<std::int64_t>(kHeaderSize);
  std::mt19937 rng(17);
  for (int i : sequence) {
    CardRecord card = BlankCardRecord();
    card.LastName = Spelled(i) + "son";
    card.FirstName = Letters(rng, 3, 9);
    card.Address1 = std::to_string(rng() % 999) + " " + Letters(rng, 4, 10) + " Street";
    card.City = Letters(rng, 4, 12);
    card.State = "NY";
    card.Zip = std::to_string(10000 + rng() % 89999);
    card.Phones[0].Number = "212-555-" + std::to_string(1000 + rng() % 8999);
    card.Phones[0].Label = "home";
    PackedCard packed = EncodeCard(card);
    data.write(reinterpret_cast<const char*>(packed.Bytes.data()), packed.Length);
    IndexNode node;
    node.Key.Assign(MakeNameKey(card), '\0');
    node.Pos = static_cast<std::int32_t>(pos);
    node.Len = static_cast<std::int16_t>(packed.Length);
    std::array<std::uint8_t, kIndexRecordSize> record{};
    EncodeIndexRecord(node, record);
    index.write(reinterpret_cast<const char*>(record.data()),
                static_cast<std::streamsize>(record.size()));
    pos += packed.Length;
  }
  return dir;
}

// The whole run on the named pair from a fresh directory each time, into
// an empty store or into a copy of the pair target.
std::int32_t MergeOnce(benchmark::State& state, const std::string& source,
                       const std::filesystem::path& work,
                       const std::filesystem::path& target = {}) {
  state.PauseTiming();
  std::filesystem::remove_all(work);
  std::filesystem::create_directories(work);
  std::filesystem::current_path(work);
  if (!target.empty()) {
    std::filesystem::copy_file(target / "OLD.DAT", work / kDataFileName);
    std::filesystem::copy_file(target / "OLD.IDX", work / kIndexFileName);
  }
  AnsweringConsole device{27, false};
  Console con(device);
  Store store(HostFileSystem());
  Merger merger(store, con);
  merger.Arguments = {source, "/i"};
  state.ResumeTiming();
  benchmark::DoNotOptimize(RunQdmerge(merger));
  return EntryCount(store.Index());
}

void BM_MergeInNameOrder(benchmark::State& state) {
  const int cards = static_cast<int>(state.range(0));
  const Order order = state.range(1) == 0 ? Order::Ascending : Order::Shuffled;
  const std::string source = (OrderedPair(cards, order) / "OLD").string();
  std::filesystem::path work = bench::MakeScratchDirectory("qdex-sortedrun-");
  auto previous = std::filesystem::current_path();
  std::int32_t merged = 0;
  for (auto _ : state) merged = MergeOnce(state, source, work);
  std::filesystem::current_path(previous);
  std::filesystem::remove_all(work);
  state.counters["cards"] = static_cast<double>(merged);
  state.SetLabel(order == Order::Ascending ? "ascending" : "shuffled");
}
BENCHMARK(BM_MergeInNameOrder)
    ->ArgNames({"cards", "shuffled"})
    ->ArgsProduct({{10000, 40000, 100000, 1000000}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// 10,000 shuffled cards into a store of 100,000 whose index lies in name
// order, as a store whose cards were typed in alphabetically loads: the
// lookups of the duplicate test walk that store's tree.
void BM_MergeIntoStoreInNameOrder(benchmark::State& state) {
  const std::filesystem::path target = OrderedPair(100000, Order::Ascending);
  const std::string source = (OrderedPair(10000, Order::Shuffled) / "OLD").string();
  std::filesystem::path work = bench::MakeScratchDirectory("qdex-intosorted-");
  auto previous = std::filesystem::current_path();
  std::int32_t merged = 0;
  for (auto _ : state) merged = MergeOnce(state, source, work, target);
  std::filesystem::current_path(previous);
  std::filesystem::remove_all(work);
  state.counters["cards"] = static_cast<double>(merged);
}
BENCHMARK(BM_MergeIntoStoreInNameOrder)->Unit(benchmark::kMillisecond)->Iterations(1);

struct RemoveSource {
  ~RemoveSource() {
    std::error_code ec;
    if (!source_dir.empty()) std::filesystem::remove_all(source_dir, ec);
    for (const auto& [key, dir] : ordered_dirs) std::filesystem::remove_all(dir, ec);
  }
} remove_source;

// qdmerge CONTACTS.VCF /i into an empty store: the file read and mapped,
// every card added, the pack, the report.
void BM_QdmergeVcfWithOptionI(benchmark::State& state) {
  const std::filesystem::path file = bench::ScratchRoot() / "contacts.vcf";
  if (!std::filesystem::exists(file)) {
    const std::string& text = bench::AddressBookExport();
    std::ofstream(file, std::ios::binary)
        .write(text.data(), static_cast<std::streamsize>(text.size()));
  }
  const std::filesystem::path work = bench::ScratchRoot() / "qdmerge";
  MergeEachIterationInto(state, file.string(), work, false);
}
BENCHMARK(BM_QdmergeVcfWithOptionI)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace qdex
