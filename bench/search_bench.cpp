// The key search and the general search on a file of 100,000 cards.
//
// Two pairs are built once, on first use, under one mkdtemp directory that
// is removed when the program ends:
//   packed/  the cards added in name order, so that file order is name
//            order (the file a pack leaves); the index is balanced now and
//            then while it grows, as the pack does once at its end
//   typed/   the same cards added in random order, as they were typed in:
//            walking them in name order jumps about the file
// The searches run on a console whose keyboard always has a key waiting
// and answers every question with "Y", so that a key search ends at its
// first candidate and the general search's closing message at once.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "bench/random_text.h"
#include "browser/browser.h"
#include "console/console.h"
#include "platform/console_device.h"
#include "platform/files.h"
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

constexpr int kSearchCards = 100000;
constexpr std::size_t kSearchKeys = 4096;
constexpr int kBalanceEvery = 500;
// Cards hold letters, digits and blanks only.
constexpr const char* kFoundNowhere = "#NOWHERE#";

// A card filled as people fill them: names, an address, a number or two,
// a note or two.
CardRecord MakeCard(std::mt19937_64& rng) {
  CardRecord card = BlankCardRecord();
  card.LastName = Letters(rng, 3, 12);
  card.FirstName = Letters(rng, 3, 9);
  if (rng() % 10 == 0) card.CareOf = "c/o " + Letters(rng, 3, 8) + " " + Letters(rng, 3, 10);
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
  card.Notes[0] = Letters(rng, 6, 12) + " " + Letters(rng, 4, 12) + " " + Letters(rng, 2, 8);
  if (rng() % 4 == 0) card.Notes[1] = Letters(rng, 8, 20) + " " + Letters(rng, 8, 12);
  return card;
}

struct SearchFiles {
  std::string Root;
  std::string PackedDir;
  std::string TypedDir;
  // Beginnings of 2 to 6 letters of stored last names, upper-cased as the
  // prompt leaves them.
  std::vector<std::string> Keys;

  ~SearchFiles() {
    std::error_code ec;
    if (!Root.empty()) std::filesystem::remove_all(Root, ec);
  }
};

void WritePair(const std::string& dir, const std::vector<CardRecord>& cards, bool balance) {
  std::filesystem::create_directories(dir);
  AnsweringConsole device{'Y', true};
  Store store(HostFileSystem());
  CreateStore(store, dir + "/QDEX.DAT", dir + "/QDEX.IDX");
  for (std::size_t i = 0; i < cards.size(); ++i) {
    CardRecord card = cards[i];
    AddCard(store, card);
    if (balance && (i + 1) % kBalanceEvery == 0) BalanceStoreIndex(store);
  }
  if (balance) BalanceStoreIndex(store);
  CloseStore(store);
}

const SearchFiles& Files() {
  static const std::unique_ptr<SearchFiles> files = [] {
    auto made = std::make_unique<SearchFiles>();
    std::string templ = (std::filesystem::temp_directory_path() / "qdex-search-XXXXXX").string();
    if (::mkdtemp(templ.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    made->Root = templ;
    made->PackedDir = made->Root + "/packed";
    made->TypedDir = made->Root + "/typed";

    std::mt19937_64 rng(0x5ea7c4u);
    std::vector<CardRecord> cards;
    cards.reserve(kSearchCards);
    for (int i = 0; i < kSearchCards; ++i) cards.push_back(MakeCard(rng));
    WritePair(made->TypedDir, cards, false);

    std::vector<std::pair<std::string, std::size_t>> order;
    order.reserve(cards.size());
    for (std::size_t i = 0; i < cards.size(); ++i) order.emplace_back(MakeNameKey(cards[i]), i);
    std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) {
      return CompareKeys(a.first, b.first) < 0;
    });
    std::vector<CardRecord> sorted;
    sorted.reserve(cards.size());
    for (const auto& entry : order) sorted.push_back(cards[entry.second]);
    WritePair(made->PackedDir, sorted, true);

    std::uniform_int_distribution<std::size_t> any(0, cards.size() - 1);
    std::uniform_int_distribution<std::size_t> typed(2, 6);
    for (std::size_t i = 0; i < kSearchKeys; ++i) {
      const std::string key = MakeNameKey(cards[any(rng)]);
      made->Keys.push_back(key.substr(0, std::min(typed(rng), key.find(' '))));
    }
    return made;
  }();
  return *files;
}

// The store and browser of one QDEX run on a pair, the first card current.
struct SearchRun {
  explicit SearchRun(const std::string& dir)
      : con(device), store(HostFileSystem()), browser(store, con) {
    OpenStore(store, dir + "/QDEX.DAT", dir + "/QDEX.IDX");
    FirstCard(store, browser.CurrentCard);
  }
  AnsweringConsole device{'Y', true};
  Console con;
  Store store;
  Browser browser;
};

enum class Pair { Packed, Typed };

const std::string& PairDir(Pair pair) {
  return pair == Pair::Packed ? Files().PackedDir : Files().TypedDir;
}

// From the key to the first "Is this the one? ": the first entry in name
// order that begins with the key, its card read and shown. The answer "Y"
// ends the search there.
void BM_KeySearchFirstCandidate(benchmark::State& state, Pair pair) {
  const SearchFiles& files = Files();
  SearchRun run(PairDir(pair));
  std::size_t next = 0;
  std::int64_t accepted = 0;
  for (auto _ : state) {
    const std::string& key = files.Keys[next];
    next = (next + 1) % files.Keys.size();
    accepted += KeySearch(run.browser, key);
  }
  if (accepted != static_cast<std::int64_t>(state.iterations())) {
    state.SkipWithError("a key search did not stop at its first candidate");
  }
  state.counters["cards"] = EntryCount(run.store.Index());
}
BENCHMARK_CAPTURE(BM_KeySearchFirstCandidate, packed, Pair::Packed)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_KeySearchFirstCandidate, typed, Pair::Typed)->Unit(benchmark::kMicrosecond);

// Every card read once and its names and notes searched, then the message
// "No matching records found." and its (waiting) key.
void BM_GeneralSearchNoMatch(benchmark::State& state, Pair pair) {
  SearchRun run(PairDir(pair));
  for (auto _ : state) {
    if (GeneralSearch(run.browser, kFoundNowhere) != 0) {
      state.SkipWithError("the general search found its key");
      return;
    }
  }
  if (run.device.Reads != 0) state.SkipWithError("a card was offered");
  state.counters["cards"] = EntryCount(run.store.Index());
}
BENCHMARK_CAPTURE(BM_GeneralSearchNoMatch, packed, Pair::Packed)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GeneralSearchNoMatch, typed, Pair::Typed)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qdex
