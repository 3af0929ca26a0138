// Contacts in and out at 100,000 cards: the whole export of a store as a
// vCard file (open, every card in name order, write), the parse of a
// 100,000-contact vCard file shaped like an address book's export, and the
// whole import of that file into an empty store, pack included.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "browser/script_commands.h"
#include "console/console.h"
#include "merge/merge.h"
#include "platform/console_device.h"
#include "platform/files.h"
#include "store/card_ops.h"
#include "store/csv.h"
#include "store/pack.h"
#include "store/vcard.h"

namespace qdex {
namespace {

constexpr int kCards = 100000;

std::string Letters(std::mt19937& rng, int min, int max) {
  std::uniform_int_distribution<int> length(min, max), letter(0, 25);
  std::string s(static_cast<std::size_t>(length(rng)), 'a');
  for (char& c : s) c = static_cast<char>('a' + letter(rng));
  s[0] = static_cast<char>(s[0] - 'a' + 'A');
  return s;
}

std::string Digits(std::mt19937& rng, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s.push_back(static_cast<char>('0' + rng() % 10));
  return s;
}

// Cards as people fill them in: names (one in twenty accented), an
// address, two or three telephones with labels, two note lines.
CardRecord MakeCard(std::mt19937& rng) {
  CardRecord card = BlankCardRecord();
  card.LastName = Letters(rng, 3, 12) + (rng() % 20 == 0 ? "\x81\x82" : "");
  card.FirstName = Letters(rng, 3, 9);
  card.Address1 = std::to_string(rng() % 999) + " " + Letters(rng, 4, 10) + " Street";
  card.City = Letters(rng, 4, 12);
  card.State = "NY";
  card.Zip = Digits(rng, 5);
  card.Phones[0].Number = "(212) 555-" + Digits(rng, 4);
  card.Phones[0].Label = "home";
  card.Phones[1].Number = "+1 917 " + Digits(rng, 3) + " " + Digits(rng, 4);
  card.Phones[1].Label = "cell";
  if (rng() % 2) {
    card.Phones[2].Number = "212-555-" + Digits(rng, 4);
    card.Phones[2].Label = "work, desk";
  }
  card.Notes[0] = Letters(rng, 10, 30) + ", " + Letters(rng, 3, 8);
  card.Notes[1] = "Met at the spring fair";
  card.Date =
      MakePackedDate(1989, 1 + static_cast<int>(rng() % 12), 1 + static_cast<int>(rng() % 28));
  return card;
}

struct Scratch {
  std::filesystem::path Root;
  Scratch() {
    std::string templ = (std::filesystem::temp_directory_path() / "qdex-contacts-XXXXXX").string();
    Root = ::mkdtemp(templ.data());
  }
  ~Scratch() {
    std::error_code ec;
    std::filesystem::remove_all(Root, ec);
  }
};

Scratch& ScratchDir() {
  static Scratch scratch;
  return scratch;
}

// A store of kCards cards, made once.
const std::filesystem::path& StoreDir() {
  static const std::filesystem::path dir = [] {
    std::filesystem::path d = ScratchDir().Root / "store";
    std::filesystem::create_directories(d);
    auto previous = std::filesystem::current_path();
    std::filesystem::current_path(d);
    Store store(HostFileSystem());
    CreateStore(store, kDataFileName, kIndexFileName);
    std::mt19937 rng(16);
    for (int i = 0; i < kCards; ++i) {
      CardRecord card = MakeCard(rng);
      AddCard(store, card);
    }
    CloseStore(store);
    std::filesystem::current_path(previous);
    return d;
  }();
  return dir;
}

// An address book's export of kCards contacts: vCard 3.0 with LF, grouped
// telephones with their own labels, escaped commas, a folded note, an
// e-mail address and a revision date.
const std::string& AddressBookExport() {
  static const std::string text = [] {
    std::mt19937 rng(61);
    std::string t;
    for (int i = 0; i < kCards; ++i) {
      const std::string last = Letters(rng, 3, 12), first = Letters(rng, 3, 9);
      t += "BEGIN:VCARD\nVERSION:3.0\nPRODID:-//Apple Inc.//macOS 14.0//EN\n";
      t += "N:" + last + ";" + first + ";;;\nFN:" + first + " " + last + "\n";
      t += "ORG:" + Letters(rng, 4, 10) + "\\, Inc.;\n";
      t += "EMAIL;type=INTERNET;type=HOME;type=pref:" + first + "@example.com\n";
      t += "item1.TEL;type=CELL;type=VOICE;type=pref:+1 (917) " + Digits(rng, 3) + "-" +
           Digits(rng, 4) + "\n";
      t += "item2.TEL:+1 212 555 " + Digits(rng, 4) + "\nitem2.X-ABLabel:_$!<Other>!$_\n";
      t += "TEL;type=WORK;type=VOICE:212-555-" + Digits(rng, 4) + "\n";
      t += "item3.ADR;type=HOME;type=pref:;;" + std::to_string(rng() % 999) + " " +
           Letters(rng, 4, 10) + " Street;" + Letters(rng, 4, 12) + ";NY;" + Digits(rng, 5) +
           ";United States\nitem3.X-ABADR:us\n";
      t += "NOTE:Met at the spring fair\\, talked about the garden and the long winter o\n"
           " f last year.\n";
      t += "REV:2024-03-" + std::to_string(10 + rng() % 18) + "T10:15:30Z\nEND:VCARD\n";
    }
    return t;
  }();
  return text;
}

void BM_ExportStoreAsVcard(benchmark::State& state) {
  const auto& dir = StoreDir();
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
    for (std::int32_t i = 0; i < EntryCount(store.Index()); ++i) {
      AppendVcard(out, card, today);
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
  for (int i = 0; i < kCards; ++i) cards.push_back(MakeCard(rng));
  for (auto _ : state) benchmark::DoNotOptimize(WriteVcards(cards).size());
}
BENCHMARK(BM_WriteCardsAsVcard)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ExportCardsAsCsv(benchmark::State& state) {
  std::mt19937 rng(5);
  std::vector<CardRecord> cards;
  for (int i = 0; i < kCards; ++i) cards.push_back(MakeCard(rng));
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
  const std::filesystem::path work = ScratchDir().Root / "import";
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

// qdex --export vcard as a script runs it: the store opened for reading,
// every card walked in name order, the vCards written to /dev/null.
void BM_QdexExportVcardCommand(benchmark::State& state) {
  const auto& dir = StoreDir();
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

// A console that answers every question with ESC and draws nothing.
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

// qdmerge CONTACTS.VCF /i into an empty store: the file read and mapped,
// every card added, the pack, the report.
void BM_QdmergeVcfWithOptionI(benchmark::State& state) {
  const std::filesystem::path file = ScratchDir().Root / "contacts.vcf";
  if (!std::filesystem::exists(file)) {
    const std::string& text = AddressBookExport();
    std::ofstream(file, std::ios::binary)
        .write(text.data(), static_cast<std::streamsize>(text.size()));
  }
  const std::filesystem::path work = ScratchDir().Root / "qdmerge";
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
    Store store(HostFileSystem());
    Merger merger(store, con);
    merger.Arguments = {file.string(), "/i"};
    state.ResumeTiming();
    benchmark::DoNotOptimize(RunQdmerge(merger));
    merged = EntryCount(store.Index());
  }
  std::filesystem::current_path(previous);
  state.counters["cards"] = static_cast<double>(merged);
}
BENCHMARK(BM_QdmergeVcfWithOptionI)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace qdex
