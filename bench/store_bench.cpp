// Benchmarks of the card store on files of 1,000, 10,000 and 100,000 cards.
//
// The files of each size are built once, on first use, in a directory of
// their own under one mkdtemp directory that is removed when the program
// ends:
//   QDEX.DAT      the cards added in ascending key order to a fresh store, so
//                 that file order is key order (the file a pack leaves)
//   CHAIN.IDX     its index as ascending adds leave it: one long right spine
//   BALANCED.IDX  that chain after BalanceIndex
//   RANDOM.IDX    the same entries added in random key order, the shape of a
//                 file whose cards were typed in as they came
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/files.h"
#include "store/card_ops.h"
#include "store/card_record.h"
#include "store/card_walk.h"
#include "store/data_file.h"
#include "store/index_check.h"
#include "store/index_file.h"
#include "store/name_index.h"

namespace qdex {
namespace {

// Cards as people type them in: last names of 3 to 12 letters, a first
// name, a street address, a phone number or two and a note line.
class CardMaker {
 public:
  explicit CardMaker(std::uint64_t seed) : rng_(seed) {}

  CardRecord Make() {
    static constexpr std::array kFirstNames = {
        "James",  "Mary",  "Robert", "Patricia", "John",    "Jennifer", "Michael", "Linda",
        "David",  "Susan", "Karl",   "Ingrid",   "Pierre",  "Marie",    "Luis",    "Ana",
        "Thomas", "Helen", "Peter",  "Margaret", "Richard", "Dorothy",  "Joseph",  "Ruth",
        "Walter", "Agnes", "Frank",  "Edith",    "George",  "Irene",    "Paul",    "Carol"};
    static constexpr std::array kStreets = {"Main",  "Oak",    "Maple", "Cedar",  "Elm",
                                            "Pine",  "Walnut", "Lake",  "Hill",   "Park",
                                            "Ridge", "Church", "Mill",  "Spring", "Washington"};
    static constexpr std::array kStreetKinds = {"St", "Ave", "Rd", "Lane", "Blvd", "Dr"};
    static constexpr std::array<std::pair<const char*, const char*>, 10> kCities = {{
        {"Springfield", "IL"},
        {"Columbus", "OH"},
        {"Portland", "OR"},
        {"Madison", "WI"},
        {"Albany", "NY"},
        {"Austin", "TX"},
        {"Salem", "MA"},
        {"Boulder", "CO"},
        {"Raleigh", "NC"},
        {"Fresno", "CA"},
    }};
    static constexpr std::array kLabels = {"Home", "Work", "Office", "Car", "Fax"};
    static constexpr std::array kNotes = {"Met at the spring fair", "Birthday in March",
                                          "Call after 6 pm",        "Owes me a book",
                                          "Sister of Anna",         "Plumber, good prices",
                                          "Christmas card list",    "Dentist appointments",
                                          "Former neighbour",       "Club treasurer"};

    CardRecord card = BlankCardRecord();
    card.LastName.Assign(LastName());
    card.FirstName.Assign(Pick(kFirstNames));
    if (Uniform(0, 9) == 0)
      card.CareOf.Assign(std::string("c/o ") + Pick(kFirstNames) + " " + LastName());
    card.Address1.Assign(Digits(Uniform(1, 4)) + " " + Pick(kStreets) + " " + Pick(kStreetKinds));
    if (Uniform(0, 4) == 0) card.Address2.Assign("Apt " + Digits(2));
    const auto& city = kCities[static_cast<std::size_t>(Uniform(0, kCities.size() - 1))];
    card.City.Assign(city.first);
    card.State.Assign(city.second);
    card.Zip.Assign(Uniform(0, 3) == 0 ? Digits(5) + "-" + Digits(4) : Digits(5));
    int phones = Uniform(1, 2);
    for (int i = 0; i < phones; ++i) {
      auto& phone = card.Phones[static_cast<std::size_t>(i)];
      std::string number = "(";
      number += Digits(3) + ") " + Digits(3) + "-" + Digits(4);
      phone.Number.Assign(number);
      phone.Label.Assign(Pick(kLabels));
    }
    card.Notes[0].Assign(Pick(kNotes));
    return card;
  }

 private:
  int Uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
  int Uniform(int lo, std::size_t hi) { return Uniform(lo, static_cast<int>(hi)); }

  template <typename List>
  const char* Pick(const List& list) {
    return list[static_cast<std::size_t>(Uniform(0, list.size() - 1))];
  }

  std::string Digits(int count) {
    std::string digits;
    for (int i = 0; i < count; ++i) digits.push_back(static_cast<char>('0' + Uniform(0, 9)));
    return digits;
  }

  // Syllables joined and cut to a length between 3 and 12, most often 6 to 9.
  std::string LastName() {
    static constexpr std::array kSyllables = {
        "ab",  "ba",  "ber", "bro", "ca", "cor", "da",  "den", "el", "er",  "fa",  "fen",
        "ga",  "gor", "ha",  "hol", "in", "is",  "ja",  "ken", "ko", "la",  "lin", "ma",
        "mor", "na",  "nel", "o",   "or", "pa",  "per", "qui", "ra", "ros", "sa",  "sch",
        "sto", "ta",  "ton", "u",   "va", "ver", "wa",  "wil", "ya", "yo",  "za",  "zim"};
    int length = (Uniform(3, 12) + Uniform(3, 12) + 1) / 2;
    std::string name;
    while (static_cast<int>(name.size()) < length) name += Pick(kSyllables);
    name.resize(static_cast<std::size_t>(length));
    name[0] = static_cast<char>(name[0] - 'a' + 'A');
    return name;
  }

  std::mt19937_64 rng_;
};

bool KeyLess(const std::string& a, const std::string& b) { return CompareKeys(a, b) < 0; }

// Longest path from the root, in entries.
std::size_t TreeDepth(const NameIndex& index) {
  std::size_t deepest = 0;
  std::vector<std::pair<NodeRef, std::size_t>> stack;
  if (index.Root != kNoNode) stack.push_back({index.Root, 1});
  while (!stack.empty()) {
    auto [at, depth] = stack.back();
    stack.pop_back();
    deepest = std::max(deepest, depth);
    if (index[at].Left != kNoNode) stack.push_back({index[at].Left, depth + 1});
    if (index[at].Right != kNoNode) stack.push_back({index[at].Right, depth + 1});
  }
  return deepest;
}

enum class Shape { Chain, Balanced, Random };

constexpr std::size_t kQueryCount = 4096;
// While the data file is built the index is balanced now and then, so that
// ascending adds cost a short walk instead of the whole chain. Balancing
// moves no entry in key order and the file is the same as without it.
constexpr int kBuildBalanceEvery = 500;

struct CardSet {
  int Size = 0;
  std::string Dir;
  std::string DataFile;
  std::uintmax_t DataBytes = 0;
  std::string ChainIndex;
  std::string BalancedIndex;
  std::string RandomIndex;
  std::string LowestKey;
  std::string HighestKey;
  // New cards whose keys sort after every stored one, in ascending order.
  std::vector<CardRecord> AscendingExtra;
  // New cards of the same kind as the stored ones, in random order.
  std::vector<CardRecord> RandomExtra;
  // Upper-cased last names of stored cards, as typed at the find prompt.
  std::vector<std::string> LastNames;
  // Beginnings of 1 to 20 characters of stored keys.
  std::vector<std::string> Prefixes;

  const std::string& IndexFile(Shape shape) const {
    switch (shape) {
      case Shape::Chain:
        return ChainIndex;
      case Shape::Balanced:
        return BalancedIndex;
      case Shape::Random:
        break;
    }
    return RandomIndex;
  }
};

void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::unique_ptr<CardSet> BuildCardSet(const std::string& root, int size) {
  auto set = std::make_unique<CardSet>();
  set->Size = size;
  set->Dir = root + "/" + std::to_string(size);
  std::filesystem::create_directories(set->Dir);
  set->DataFile = set->Dir + "/QDEX.DAT";
  set->ChainIndex = set->Dir + "/CHAIN.IDX";
  set->BalancedIndex = set->Dir + "/BALANCED.IDX";
  set->RandomIndex = set->Dir + "/RANDOM.IDX";
  FileSystem& fs = HostFileSystem();
  const auto n = static_cast<std::size_t>(size);
  const std::size_t extra = std::max<std::size_t>(100, n / 10);

  // The stored cards are the lowest n of n + extra, so that the highest
  // extra cards can be added in ascending order after all of them.
  CardMaker maker(0x5eed0000u + n);
  std::vector<std::pair<std::string, CardRecord>> made;
  made.reserve(n + extra);
  for (std::size_t i = 0; i < n + extra; ++i) {
    CardRecord card = maker.Make();
    made.emplace_back(MakeNameKey(card), card);
  }
  std::stable_sort(made.begin(), made.end(),
                   [](const auto& a, const auto& b) { return KeyLess(a.first, b.first); });
  for (std::size_t i = n; i < made.size(); ++i) set->AscendingExtra.push_back(made[i].second);
  CardMaker other(0xadd0000u + n);
  for (std::size_t i = 0; i < extra; ++i) set->RandomExtra.push_back(other.Make());
  {
    Store store(fs);
    CreateStore(store, set->DataFile, set->Dir + "/BUILD.IDX");
    for (std::size_t i = 0; i < n; ++i) {
      AddCard(store, made[i].second);
      if ((i + 1) % kBuildBalanceEvery == 0) BalanceStoreIndex(store);
    }
    // The chain file: a right spine in pre-order is the entries in key order.
    std::vector<IndexNode> in_order;
    in_order.reserve(n);
    CardWalk walk(store);
    for (bool more = WalkToFirstCard(walk); more; more = WalkToNextCard(walk)) {
      in_order.push_back(store.Index().CurrentEntry());
    }
    if (in_order.size() != n) throw std::runtime_error("the built index lost entries");
    std::vector<std::uint8_t> bytes(n * kIndexRecordSize);
    for (std::size_t i = 0; i < n; ++i) {
      if (i > 0 && in_order[i].Pos <= in_order[i - 1].Pos) {
        throw std::runtime_error("file order differs from key order");
      }
      EncodeIndexRecord(in_order[i], std::span<std::uint8_t, kIndexRecordSize>(
                                         &bytes[i * kIndexRecordSize], kIndexRecordSize));
    }
    WriteFile(set->ChainIndex, bytes);

    // The same entries in random order.
    std::mt19937_64 shuffle_rng(0x5bu + n);
    std::shuffle(in_order.begin(), in_order.end(), shuffle_rng);
    NameIndex random;
    for (const IndexNode& entry : in_order) AddKey(random, entry.Key.View(), entry.Pos, entry.Len);
    SaveIndex(random, fs, set->RandomIndex);

    CloseStore(store);
    std::filesystem::remove(set->Dir + "/BUILD.IDX");
  }
  set->DataBytes = std::filesystem::file_size(set->DataFile);
  set->LowestKey = made.front().first;
  set->HighestKey = made[n - 1].first;

  NameIndex chain;
  if (LoadIndex(chain, fs, set->ChainIndex) != kIndexOk || TreeSize(chain) != n ||
      TreeDepth(chain) != n) {
    throw std::runtime_error("the chain index did not load as one spine");
  }
  BalanceIndex(chain);
  SaveIndex(chain, fs, set->BalancedIndex);

  std::mt19937_64 query_rng(0x9e7u + n);
  std::uniform_int_distribution<std::size_t> any_card(0, n - 1);
  std::uniform_int_distribution<std::size_t> prefix_length(1, kNameKeyCapacity);
  for (std::size_t i = 0; i < kQueryCount; ++i) {
    const auto& [key, card] = made[any_card(query_rng)];
    std::size_t typed = std::min(card.LastName.View().size(), kLastNameKeyPart);
    set->LastNames.push_back(MakeNameKey(card).substr(0, typed));
    set->Prefixes.push_back(key.substr(0, prefix_length(query_rng)));
  }
  return set;
}

// The files of every size, built on first use and removed at exit.
class BenchFiles {
 public:
  static BenchFiles& Get() {
    static BenchFiles files;
    return files;
  }

  const CardSet& Cards(int size) {
    auto& set = sets_[size];
    if (!set) set = BuildCardSet(root_, size);
    return *set;
  }

  ~BenchFiles() {
    sets_.clear();
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }

 private:
  BenchFiles() {
    std::string templ = "/tmp/qdex-bench-XXXXXX";
    if (::mkdtemp(templ.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    root_ = templ;
  }

  std::string root_;
  std::map<int, std::unique_ptr<CardSet>> sets_;
};

const CardSet& Cards(const benchmark::State& state) {
  return BenchFiles::Get().Cards(static_cast<int>(state.range(0)));
}

void Sizes(benchmark::internal::Benchmark* b) { b->Arg(1000)->Arg(10000)->Arg(100000); }

void BM_LoadIndex(benchmark::State& state, Shape shape) {
  const CardSet& set = Cards(state);
  NameIndex index;
  for (auto _ : state) {
    state.PauseTiming();
    FreeTree(index);
    state.ResumeTiming();
    if (LoadIndex(index, HostFileSystem(), set.IndexFile(shape)) != kIndexOk) {
      state.SkipWithError("LoadIndex failed");
      return;
    }
  }
  std::size_t entries = TreeSize(index);
  if (entries != static_cast<std::size_t>(set.Size)) {
    state.SkipWithError("LoadIndex did not load every entry");
    return;
  }
  state.counters["bytes_per_entry"] =
      static_cast<double>(index.Nodes.BytesReserved()) / static_cast<double>(entries);
  state.counters["depth"] = static_cast<double>(TreeDepth(index));
}
BENCHMARK_CAPTURE(BM_LoadIndex, chain, Shape::Chain)->Apply(Sizes)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LoadIndex, balanced, Shape::Balanced)
    ->Apply(Sizes)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LoadIndex, random, Shape::Random)->Apply(Sizes)->Unit(benchmark::kMillisecond);

// What opening the store does with the index: load it and check every
// entry against the data file, in the same pass when the file is a
// pre-order, else afterwards (one sort by position when the records are not
// in key order).
void BM_LoadAndCheckIndex(benchmark::State& state, Shape shape) {
  const CardSet& set = Cards(state);
  const auto data_size = static_cast<std::int64_t>(set.DataBytes);
  NameIndex index;
  std::int32_t damaged = 0;
  for (auto _ : state) {
    state.PauseTiming();
    FreeTree(index);
    state.ResumeTiming();
    KeyOrderCheck along(data_size);
    if (LoadIndex(index, HostFileSystem(), set.IndexFile(shape), &along) != kIndexOk) {
      state.SkipWithError("LoadIndex failed");
      return;
    }
    damaged = along.GaveUp() ? CheckIndex(index, data_size) : along.Damaged();
  }
  if (damaged != 0) state.SkipWithError("a clean index was found damaged");
}
BENCHMARK_CAPTURE(BM_LoadAndCheckIndex, chain, Shape::Chain)
    ->Apply(Sizes)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LoadAndCheckIndex, balanced, Shape::Balanced)
    ->Apply(Sizes)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LoadAndCheckIndex, random, Shape::Random)
    ->Apply(Sizes)
    ->Unit(benchmark::kMillisecond);

// Includes flushing the file and its directory to disk, as every save does.
void BM_SaveIndex(benchmark::State& state, Shape shape) {
  const CardSet& set = Cards(state);
  FileSystem& fs = HostFileSystem();
  NameIndex index;
  if (LoadIndex(index, fs, set.IndexFile(shape)) != kIndexOk) {
    state.SkipWithError("LoadIndex failed");
    return;
  }
  const std::string saved = set.Dir + "/SAVED.IDX";
  for (auto _ : state) SaveIndex(index, fs, saved);
  bool whole =
      std::filesystem::file_size(saved) == std::filesystem::file_size(set.IndexFile(shape));
  std::filesystem::remove(saved);
  if (!whole) state.SkipWithError("the saved index differs in length from the loaded one");
}
BENCHMARK_CAPTURE(BM_SaveIndex, chain, Shape::Chain)->Apply(Sizes)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SaveIndex, balanced, Shape::Balanced)
    ->Apply(Sizes)
    ->Unit(benchmark::kMillisecond);

// A working copy of QDEX.DAT cut back to the stored cards, opened with the
// index file given (which the store never saves here).
void ResetStore(Store& store, const CardSet& set, const std::string& data_file,
                const std::string& index_file) {
  ShutStore(store);
  std::filesystem::resize_file(data_file, set.DataBytes);
  OpenStore(store, data_file, index_file);
}

enum class Order { Ascending, Random };

// Each batch of new cards goes into a store holding exactly the stored
// cards; between batches the store is put back untimed.
void BM_AddCard(benchmark::State& state, Order order) {
  const CardSet& set = Cards(state);
  std::vector<CardRecord> batch = order == Order::Ascending ? set.AscendingExtra : set.RandomExtra;
  const std::string& index_file = order == Order::Ascending ? set.ChainIndex : set.RandomIndex;
  const std::string data_file = set.Dir + "/WORK.DAT";
  std::filesystem::copy_file(set.DataFile, data_file,
                             std::filesystem::copy_options::overwrite_existing);
  Store store(HostFileSystem());
  std::size_t next = batch.size();
  for (auto _ : state) {
    if (next == batch.size()) {
      state.PauseTiming();
      ResetStore(store, set, data_file, index_file);
      next = 0;
      state.ResumeTiming();
    }
    AddCard(store, batch[next++]);
  }
  std::string added = MakeNameKey(batch[next - 1]);
  bool in_place = store.Index().CurrentEntry().Key == added &&
                  TreeSize(store.Index()) == static_cast<std::size_t>(set.Size) + next;
  ShutStore(store);
  std::filesystem::remove(data_file);
  if (!in_place) state.SkipWithError("the added cards are not in the index");
}
BENCHMARK_CAPTURE(BM_AddCard, ascending, Order::Ascending)
    ->Apply(Sizes)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_AddCard, random, Order::Random)->Apply(Sizes)->Unit(benchmark::kMicrosecond);

// One change as qdex makes it: a card added, then the store committed (card
// bytes flushed, the index written beside the old one, flushed, renamed over
// it, the directory flushed). The target is under 50 ms at 100,000 cards.
void BM_CommitStore(benchmark::State& state) {
  const CardSet& set = Cards(state);
  const std::string data_file = set.Dir + "/COMMIT.DAT";
  const std::string index_file = set.Dir + "/COMMIT.IDX";
  std::filesystem::copy_file(set.DataFile, data_file,
                             std::filesystem::copy_options::overwrite_existing);
  std::filesystem::copy_file(set.BalancedIndex, index_file,
                             std::filesystem::copy_options::overwrite_existing);
  Store store(HostFileSystem());
  OpenStore(store, data_file, index_file);
  std::size_t next = 0;
  for (auto _ : state) {
    CardRecord card = set.RandomExtra[next++ % set.RandomExtra.size()];
    AddCard(store, card);
    CommitStore(store);
  }
  const auto saved = std::filesystem::file_size(index_file);
  CloseStore(store);
  std::filesystem::remove(data_file);
  std::filesystem::remove(index_file);
  if (saved != (static_cast<std::uintmax_t>(set.Size) + next) * kIndexRecordSize) {
    state.SkipWithError("the committed index does not hold every entry");
  }
}
BENCHMARK(BM_CommitStore)->Apply(Sizes)->Unit(benchmark::kMillisecond);

// The same change as qdex's commands make it now: through KeepChange, which
// first copies the index in memory so that a full disk can be undone. The
// copy should cost little beside the commit.
void BM_KeepChange(benchmark::State& state) {
  const CardSet& set = Cards(state);
  const std::string data_file = set.Dir + "/KEEP.DAT";
  const std::string index_file = set.Dir + "/KEEP.IDX";
  std::filesystem::copy_file(set.DataFile, data_file,
                             std::filesystem::copy_options::overwrite_existing);
  std::filesystem::copy_file(set.BalancedIndex, index_file,
                             std::filesystem::copy_options::overwrite_existing);
  Store store(HostFileSystem());
  OpenStore(store, data_file, index_file);
  std::size_t next = 0;
  bool kept = true;
  for (auto _ : state) {
    CardRecord card = set.RandomExtra[next++ % set.RandomExtra.size()];
    kept = !KeepChange(store, [&] { AddCard(store, card); }) && kept;
  }
  const auto saved = std::filesystem::file_size(index_file);
  CloseStore(store);
  std::filesystem::remove(data_file);
  std::filesystem::remove(index_file);
  if (!kept || saved != (static_cast<std::uintmax_t>(set.Size) + next) * kIndexRecordSize) {
    state.SkipWithError("a change was not kept");
  }
}
BENCHMARK(BM_KeepChange)->Apply(Sizes)->Unit(benchmark::kMillisecond);

enum class Query { LastName, Prefix };

// On a balanced index: the last names of stored cards as typed at the find
// prompt, or beginnings of 1 to 20 characters of stored keys.
void BM_FindCard(benchmark::State& state, Query query) {
  const CardSet& set = Cards(state);
  Store store(HostFileSystem());
  OpenStore(store, set.DataFile, set.BalancedIndex);
  const auto& keys = query == Query::LastName ? set.LastNames : set.Prefixes;
  CardRecord card;
  FirstCard(store, card);
  std::size_t next = 0;
  bool all_found = true;
  for (auto _ : state) {
    all_found = FindCard(store, card, keys[next]) && all_found;
    next = (next + 1) % keys.size();
  }
  if (!all_found) state.SkipWithError("a stored key was not found");
}
BENCHMARK_CAPTURE(BM_FindCard, last_name, Query::LastName)
    ->Apply(Sizes)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_FindCard, prefix, Query::Prefix)->Apply(Sizes)->Unit(benchmark::kMicrosecond);

// FirstCard, then NextCard through every other card, on the file a pack
// leaves: cards in key order and a balanced index.
void BM_FullWalk(benchmark::State& state) {
  const CardSet& set = Cards(state);
  Store store(HostFileSystem());
  OpenStore(store, set.DataFile, set.BalancedIndex);
  CardRecord card;
  bool whole = true;
  for (auto _ : state) {
    DropReadCache(store);
    FirstCard(store, card);
    whole = whole && MakeNameKey(card) == set.LowestKey;
    for (int i = 1; i < set.Size; ++i) NextCard(store, card);
    benchmark::DoNotOptimize(card);
    whole = whole && MakeNameKey(card) == set.HighestKey;
  }
  state.SetItemsProcessed(state.iterations() * set.Size);
  if (!whole) state.SkipWithError("the walk did not run from the lowest key to the highest");
}
BENCHMARK(BM_FullWalk)->Apply(Sizes)->Unit(benchmark::kMillisecond);

CardRecord TypicalCard() {
  CardRecord card = BlankCardRecord();
  card.LastName.Assign("Hollander");
  card.FirstName.Assign("Margaret");
  card.Address1.Assign("1420 Maple Ridge Rd");
  card.Address2.Assign("Apt 12");
  card.City.Assign("Springfield");
  card.State.Assign("IL");
  card.Zip.Assign("62704-3381");
  card.Phones[0].Number.Assign("(217) 555-0143");
  card.Phones[0].Label.Assign("Home");
  card.Phones[1].Number.Assign("(217) 555-0190");
  card.Phones[1].Label.Assign("Work");
  card.Notes[0].Assign("Sister of Anna; call after 6 pm");
  card.Date = MakePackedDate(1991, 4, 17);
  return card;
}

// Does not depend on the size of the file, so it runs once.
void BM_EncodeDecodeCard(benchmark::State& state) {
  const CardRecord card = TypicalCard();
  CardRecord back;
  for (auto _ : state) {
    PackedCard packed = EncodeCard(card);
    benchmark::DoNotOptimize(packed);
    back = DecodeCard(packed.Record());
    benchmark::DoNotOptimize(back);
  }
  if (!SameCard(back, card)) state.SkipWithError("the card did not come back the same");
}
BENCHMARK(BM_EncodeDecodeCard)->Unit(benchmark::kNanosecond);

}  // namespace
}  // namespace qdex

BENCHMARK_MAIN();
