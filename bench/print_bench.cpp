// QDXP's prints over a file of 100,000 cards: the full directory print in the
// book layout to /dev/null, and the key-search print with a tag that no card
// holds. The pair is built once, on first use, in name order (the file a
// pack leaves), under one mkdtemp directory removed when the program ends.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "bench/random_text.h"
#include "console/console.h"
#include "platform/console_device.h"
#include "platform/files.h"
#include "platform/printer.h"
#include "print/print.h"
#include "store/card_ops.h"
#include "store/card_record.h"
#include "store/data_file.h"
#include "store/name_index.h"
#include "tests/support/answering_console.h"

namespace qdex {
namespace {

using bench::Digits;
using bench::Letters;

using test::AnsweringConsole;

constexpr int kPrintCards = 100000;
constexpr const char* kTagFoundNowhere = "#NOWHERE#";

CardRecord FilledCard(std::mt19937_64& rng) {
  CardRecord card = BlankCardRecord();
  card.LastName = Letters(rng, 3, 12);
  card.FirstName = Letters(rng, 3, 9);
  if (rng() % 10 == 0) card.CareOf = "c/o " + Letters(rng, 3, 8);
  card.Address1 = Digits(rng, 3) + " " + Letters(rng, 4, 10) + " Street";
  card.City = Letters(rng, 4, 12);
  card.State = "NY";
  card.Zip = Digits(rng, 5);
  card.Phones[0].Number = "212-555-" + Digits(rng, 4);
  card.Phones[0].Label = "home";
  if (rng() % 3 == 0) {
    card.Phones[1].Number = "718-555-" + Digits(rng, 4);
    card.Phones[1].Label = "work";
  }
  card.Notes[0] = Letters(rng, 6, 12) + " " + Letters(rng, 4, 12);
  if (rng() % 4 == 0) card.Notes[1] = Letters(rng, 8, 20) + " " + Letters(rng, 8, 12);
  return card;
}

struct PrintFiles {
  std::string Root;
  ~PrintFiles() {
    std::error_code ec;
    if (!Root.empty()) std::filesystem::remove_all(Root, ec);
  }
};

const PrintFiles& Files() {
  static const std::unique_ptr<PrintFiles> files = [] {
    auto made = std::make_unique<PrintFiles>();
    std::string templ = (std::filesystem::temp_directory_path() / "qdex-print-XXXXXX").string();
    if (::mkdtemp(templ.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    made->Root = templ;
    std::mt19937_64 rng(0x9e1u);
    std::vector<std::pair<std::string, CardRecord>> cards;
    cards.reserve(kPrintCards);
    for (int i = 0; i < kPrintCards; ++i) {
      CardRecord card = FilledCard(rng);
      cards.emplace_back(MakeNameKey(card), card);
    }
    std::stable_sort(cards.begin(), cards.end(), [](const auto& a, const auto& b) {
      return CompareKeys(a.first, b.first) < 0;
    });
    AnsweringConsole device{'x', true};
    Store store(HostFileSystem());
    CreateStore(store, made->Root + "/QDEX.DAT", made->Root + "/QDEX.IDX");
    for (std::size_t i = 0; i < cards.size(); ++i) {
      AddCard(store, cards[i].second);
      if ((i + 1) % 500 == 0) BalanceStoreIndex(store);
    }
    BalanceStoreIndex(store);
    CloseStore(store);
    return made;
  }();
  return *files;
}

// The pair printed: QDEX_PRINT_BENCH_PAIR names a directory holding one
// (to count a real file's instructions under a profiler); else the pair made
// here.
std::string PairRoot() {
  if (const char* given = std::getenv("QDEX_PRINT_BENCH_PAIR"); given != nullptr && *given != 0) {
    return given;
  }
  return Files().Root;
}

// One QDXP run on the pair, printing to /dev/null.
struct BenchRun {
  BenchRun() : con(device), store(HostFileSystem()), run(store, con) {
    const std::string root = PairRoot();
    OpenStore(store, root + "/QDEX.DAT", root + "/QDEX.IDX");
    run.Settings = store.Header();
    FillBlankForm(run.BlankForm);
    run.Codes = run.Settings.PrinterCodes;
    int error = 0;
    // QDEX_PRINT_BENCH_OUT keeps the printed bytes, and QDEX_PRINT_BENCH_FORMAT
    // (1 book, 2 card, 3 label) picks the layout: to compare whole outputs.
    const char* out = std::getenv("QDEX_PRINT_BENCH_OUT");
    if (const char* format = std::getenv("QDEX_PRINT_BENCH_FORMAT"); format != nullptr) {
      run.Settings.PrintOptions.PrintFormat = static_cast<std::int16_t>(std::atoi(format));
    }
    run.PrintFile = OpenPrinter(
        {PrintDestination::Kind::File, out != nullptr && *out != 0 ? out : "/dev/null"}, &error);
    if (!run.PrintFile) throw std::runtime_error("cannot open /dev/null");
  }
  AnsweringConsole device{'x', true};
  Console con;
  Store store;
  PrintRun run;
};

// Every letter A to Z, the book layout with the defaults (3 cards a page,
// frame, letter, dates, a form feed every second page).
void BM_FullDirectoryPrintBook(benchmark::State& state) {
  BenchRun bench;
  for (auto _ : state) {
    FullDirectoryPrint(bench.run);
    FlushPrintFile(bench.run);
  }
  state.counters["cards"] = EntryCount(bench.store.Index());
}
BENCHMARK(BM_FullDirectoryPrintBook)->Unit(benchmark::kMillisecond);

// Every card read and searched; no page printed.
void BM_KeySearchPrintNoMatch(benchmark::State& state) {
  BenchRun bench;
  for (auto _ : state) {
    for (const char* c = kTagFoundNowhere; *c != 0; ++c) bench.device.Keys.push_back(*c);
    bench.device.Keys.push_back(13);
    KeySearchPrint(bench.run);
    FlushPrintFile(bench.run);
  }
  state.counters["cards"] = EntryCount(bench.store.Index());
}
BENCHMARK(BM_KeySearchPrintNoMatch)->Unit(benchmark::kMillisecond);

// An empty tag: every card printed, in key order.
void BM_KeySearchPrintAll(benchmark::State& state) {
  BenchRun bench;
  for (auto _ : state) {
    bench.device.Keys.push_back(13);
    KeySearchPrint(bench.run);
    FlushPrintFile(bench.run);
  }
  state.counters["cards"] = EntryCount(bench.store.Index());
}
BENCHMARK(BM_KeySearchPrintAll)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qdex
