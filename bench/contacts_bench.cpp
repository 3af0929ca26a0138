// Contacts in and out at 100,000 cards: the whole export of a store as a
// vCard file (open, every card in name order, write), the parse of a
// 100,000-contact vCard file shaped like an address book's export, and the
// whole import of that file into an empty store, pack included.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "bench/contact_data.h"
#include "contacts/csv.h"
#include "contacts/vcard.h"
#include "platform/files.h"
#include "store/card_ops.h"
#include "store/pack.h"

namespace qdex {
namespace {

using bench::AddressBookExport;
using bench::ContactStoreDir;
using bench::kContactCards;
using bench::MakeContactCard;
using bench::ScratchRoot;

void BM_ExportStoreAsVcard(benchmark::State& state) {
  const auto& dir = ContactStoreDir();
  auto previous = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  std::size_t bytes = 0;
  for (auto _ : state) {
    Store store(HostFileSystem());
    OpenStore(store, kDataFileName, kIndexFileName);
    std::string out;
    out.reserve(static_cast<std::size_t>(EntryCount(store.Index())) * 300);
    CardRecord card;
    FirstCard(store, card);
    const CalendarDate today = TodayDate();
    VcardUids uids;
    for (std::int32_t i = 0; i < EntryCount(store.Index()); ++i) {
      AppendVcard(out, card, today, uids.Next(card));
      NextCard(store, card);
    }
    std::ofstream("EXPORT.VCF", std::ios::binary)
        .write(out.data(), static_cast<std::streamsize>(out.size()));
    bytes = out.size();
  }
  std::filesystem::current_path(previous);
  state.counters["file_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_ExportStoreAsVcard)->Unit(benchmark::kMillisecond)->Iterations(3);

// The vCard writer alone, on cards already in memory.
void BM_WriteCardsAsVcard(benchmark::State& state) {
  std::mt19937 rng(5);
  std::vector<CardRecord> cards;
  for (int i = 0; i < kContactCards; ++i) cards.push_back(MakeContactCard(rng));
  for (auto _ : state) benchmark::DoNotOptimize(WriteVcards(cards).size());
}
BENCHMARK(BM_WriteCardsAsVcard)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ExportCardsAsCsv(benchmark::State& state) {
  std::mt19937 rng(5);
  std::vector<CardRecord> cards;
  for (int i = 0; i < kContactCards; ++i) cards.push_back(MakeContactCard(rng));
  for (auto _ : state) benchmark::DoNotOptimize(WriteCsvCards(cards).size());
}
BENCHMARK(BM_ExportCardsAsCsv)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ParseAddressBookVcf(benchmark::State& state) {
  const std::string& text = AddressBookExport();
  for (auto _ : state) {
    std::size_t count = 0;
    std::vector<std::string> problems;
    ContactBudget budget = BudgetFor(text.size());
    ReadVcards(
        text, [&](ImportedContact&& c) { count += c.Card.LastName.Length; }, problems, budget);
    benchmark::DoNotOptimize(count);
  }
  state.counters["file_bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_ParseAddressBookVcf)->Unit(benchmark::kMillisecond)->Iterations(3);

// The whole import: parse, add every card to an empty store, pack, close.
void BM_ImportAddressBookVcfWithPack(benchmark::State& state) {
  const std::string& text = AddressBookExport();
  const std::filesystem::path work = ScratchRoot() / "import";
  auto previous = std::filesystem::current_path();
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(work);
    std::filesystem::create_directories(work);
    std::filesystem::current_path(work);
    state.ResumeTiming();
    Store store(HostFileSystem());
    CreateStore(store, kDataFileName, kIndexFileName);
    std::vector<std::string> problems;
    ContactBudget budget = BudgetFor(text.size());
    ReadVcards(
        text, [&](ImportedContact&& c) { AddCard(store, c.Card); }, problems, budget);
    PackStore(store);
    CloseStore(store);
    benchmark::DoNotOptimize(store.Index().Count);
  }
  std::filesystem::current_path(previous);
}
BENCHMARK(BM_ImportAddressBookVcfWithPack)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace qdex
