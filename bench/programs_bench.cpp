// The programs timed as a user meets them, on a store whose cards have
// every field filled (about 340 bytes a card, in name order as a pack
// leaves them): the whole process for qdex's script commands and for
// qdmerge, key to screen on a pseudo-terminal for the interactive work.
//
// Each row runs for every build named by ProgramSets (this build as "new";
// with QDEX_BENCH_BASELINE=DIR also the programs in DIR as "today") and at
// every card count of QDEX_BENCH_CARDS (default 100000), so that both
// builds are measured in one run on the same machine. Times are wall
// clock; each row repeats and reports its median. The store is made on
// first use (QDEX_BENCH_STORES keeps it for the next run).
//
//   QDEX_BENCH_CARDS=100000,1000000 build/bin/qdex_bench --benchmark_filter=Program
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/contact_data.h"
#include "bench/program_runs.h"

namespace qdex::bench {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kCardScreenTitle = ">>> QUENDIREX <<<";
constexpr std::string_view kNoMatch = "records found";
constexpr std::string_view kPrintMenu = "Selector Bar";
constexpr int kRepetitions = 5;

void SetTime(benchmark::State& state, double seconds) { state.SetIterationTime(seconds); }

void Check(bool ok, const std::string& what) {
  if (!ok) throw std::runtime_error(what);
}

// qdex up to its first card screen, quiet.
void WaitForCardScreen(PtyProgram& qdex) {
  qdex.WaitFor(kCardScreenTitle);
  qdex.WaitQuiet();
}

// Start to the first card on screen; the peak memory then.
void StartToFirstCard(benchmark::State& state, const ProgramSet& set, int cards) {
  const fs::path& dir = FullCardStore(cards);
  double peak = 0;
  for (auto _ : state) {
    PtyProgram qdex(set.Bin / "qdex", {}, dir);
    const Clock::time_point shown = qdex.WaitFor(kCardScreenTitle);
    SetTime(state, SecondsBetween(qdex.Started(), shown));
    peak = std::max(peak, qdex.PeakMegabytes());
  }
  state.counters["peak_MB"] = peak;
}

// F6, a text no card holds, Ctrl-Enter: the time to the message.
void GeneralSearchNoMatch(benchmark::State& state, const ProgramSet& set, int cards) {
  PtyProgram qdex(set.Bin / "qdex", {}, FullCardStore(cards));
  WaitForCardScreen(qdex);
  for (auto _ : state) {
    qdex.Send(kF6Key);
    qdex.WaitQuiet(100);
    qdex.Send(kNowhereText);
    qdex.WaitQuiet(100);
    const Clock::time_point sent = qdex.Send(kCtrlEnterKey);
    SetTime(state, SecondsBetween(sent, qdex.WaitFor(kNoMatch)));
    qdex.Send(kEnterKey);
    qdex.WaitQuiet();
  }
  // What the program has held at most, and of that the pages of the data
  // file that the search read (shared with the page cache, not its own).
  state.counters["peak_MB"] = qdex.PeakMegabytes();
  state.counters["file_MB"] = qdex.FileMegabytes();
}

void ScriptCommand(benchmark::State& state, const ProgramSet& set, int cards,
                   std::vector<std::string> arguments, int expected_exit) {
  const fs::path& dir = FullCardStore(cards);
  for (auto _ : state) {
    const ProcessRun run = RunProgram(set.Bin / "qdex", arguments, dir);
    Check(run.ExitCode == expected_exit,
          "qdex " + arguments[0] + " ended with " + std::to_string(run.ExitCode));
    SetTime(state, run.Seconds);
  }
}

// qdxp up to its menu, quiet.
void WaitForMenu(PtyProgram& qdxp) {
  qdxp.WaitFor(kPrintMenu);
  qdxp.WaitQuiet();
}

// K, an empty tag (every card), Enter: the time to the menu drawn again.
void KeySearchPrintAll(benchmark::State& state, const ProgramSet& set, int cards) {
  PtyProgram qdxp(set.Bin / "qdxp", {}, FullCardStore(cards));
  WaitForMenu(qdxp);
  for (auto _ : state) {
    qdxp.Send("K");
    qdxp.WaitQuiet(100);
    const Clock::time_point sent = qdxp.Send(kEnterKey);
    SetTime(state, SecondsBetween(sent, qdxp.WaitFor(kPrintMenu)));
    qdxp.WaitQuiet();
  }
}

// F: the time to "Print job complete.".
void FullPrint(benchmark::State& state, const ProgramSet& set, int cards) {
  PtyProgram qdxp(set.Bin / "qdxp", {}, FullCardStore(cards));
  WaitForMenu(qdxp);
  for (auto _ : state) {
    const Clock::time_point sent = qdxp.Send("F");
    SetTime(state, SecondsBetween(sent, qdxp.WaitFor("Print job complete.")));
    qdxp.Send(" ");
    WaitForMenu(qdxp);
  }
}

// The file's inode number, 0 when it is not there.
std::uintmax_t InodeOf(const fs::path& file) {
  struct stat st {};
  return ::stat(file.c_str(), &st) == 0 ? st.st_ino : 0;
}

// F7 on a copy of the store: the time to the last byte of the card screen
// drawn again (the pack has flushed both files by then). The pack is done
// once QDEX.IDX is the new file, renamed over the old as the pack's last
// step; its messages are no sign, since the screen sends only the cells
// that change and a message may reach the terminal in pieces.
void PackFromKey(benchmark::State& state, const ProgramSet& set, int cards) {
  const fs::path dir = FullCardStoreCopy(cards, "pack-" + set.Name);
  {
    PtyProgram qdex(set.Bin / "qdex", {}, dir);
    WaitForCardScreen(qdex);
    for (auto _ : state) {
      const std::uintmax_t before = InodeOf(dir / "QDEX.IDX");
      const Clock::time_point sent = qdex.Send(kF7Key);
      const Clock::time_point deadline = sent + std::chrono::seconds(120);
      while (InodeOf(dir / "QDEX.IDX") == before) {
        Check(Clock::now() < deadline, "the pack did not replace QDEX.IDX");
        qdex.WaitQuiet(20, 200);
      }
      SetTime(state, SecondsBetween(sent, qdex.WaitQuiet(1000)));
    }
  }
  fs::remove_all(dir);
}

// qdmerge CONTACTS.VCF /i into an empty directory: start to end.
void MergeContacts(benchmark::State& state, const ProgramSet& set, int /*cards*/) {
  const fs::path file = RunScratch() / "contacts.vcf";
  if (!fs::exists(file)) {
    const std::string& text = AddressBookExport();
    std::ofstream(file, std::ios::binary)
        .write(text.data(), static_cast<std::streamsize>(text.size()));
  }
  const fs::path dir = RunScratch() / ("merge-" + set.Name);
  for (auto _ : state) {
    fs::remove_all(dir);
    fs::create_directories(dir);
    PtyProgram qdmerge(set.Bin / "qdmerge", {file.string(), "/i"}, dir);
    SetTime(state, SecondsBetween(qdmerge.Started(), qdmerge.WaitExit()));
    Check(fs::file_size(dir / "QDEX.IDX") == 39u * kContactCards, "qdmerge merged too few cards");
  }
  fs::remove_all(dir);
}

using Row = std::function<void(benchmark::State&, const ProgramSet&, int)>;

void Register(const std::string& name, const Row& row, bool per_count = true) {
  for (const ProgramSet& set : ProgramSets()) {
    std::vector<int> counts = BenchCardCounts();
    if (!per_count) counts = {kContactCards};
    for (int cards : counts) {
      benchmark::RegisterBenchmark(
          ("Program/" + name + "/" + set.Name + "/" + std::to_string(cards)).c_str(),
          [row, set, cards](benchmark::State& state) {
            try {
              row(state, set, cards);
            } catch (const std::exception& e) {
              state.SkipWithError(e.what());
            }
          })
          ->UseManualTime()
          ->Iterations(1)
          ->Repetitions(kRepetitions)
          ->ReportAggregatesOnly(true)
          ->Unit(benchmark::kMillisecond);
    }
  }
}

const bool registered = [] {
  Register("StartToFirstCard", StartToFirstCard);
  Register("GeneralSearchNoMatch", GeneralSearchNoMatch);
  Register("FindCommand", [](benchmark::State& s, const ProgramSet& p, int n) {
    ScriptCommand(s, p, n, {"--find", std::string(kNowhereText)}, 1);
  });
  Register("LookupCommand", [](benchmark::State& s, const ProgramSet& p, int n) {
    ScriptCommand(s, p, n, {"--lookup", std::string(kNowhereNumber)}, 1);
  });
  Register("ExportVcardCommand", [](benchmark::State& s, const ProgramSet& p, int n) {
    ScriptCommand(s, p, n, {"--export", "vcard"}, 0);
  });
  Register("ExportCsvCommand", [](benchmark::State& s, const ProgramSet& p, int n) {
    ScriptCommand(s, p, n, {"--export", "csv"}, 0);
  });
  Register("KeySearchPrintAll", KeySearchPrintAll);
  Register("FullPrint", FullPrint);
  Register("PackFromKey", PackFromKey);
  Register("MergeContactsWithOptionI", MergeContacts, false);
  return true;
}();

}  // namespace
}  // namespace qdex::bench
