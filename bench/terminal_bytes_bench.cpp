// Bytes qdex sends to the terminal for what a user does most: the first
// card screen, the card screen drawn again on the way back from help, one
// step to the next card and one character typed into the card form.
//
// qdex runs in a pseudo-terminal of 80 x 25 (TERM=xterm-256color, a UTF-8
// locale, sound off) on a data directory of six cards made through the
// store. Each measurement sends the keys, then counts what arrives until
// the terminal has been quiet for kQuietMs. The "bytes" counter is the
// mean per action, "target" the most it should be; the iteration time is
// from the keys to the last byte of the answer.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/files.h"
#include "store/card_ops.h"
#include "store/card_record.h"
#include "store/data_file.h"

namespace qdex {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kQuietMs = 300;
constexpr int kStartTimeoutMs = 10'000;

// xterm's keys in keypad mode.
constexpr std::string_view kF1 = "\x1bOP";
constexpr std::string_view kF2 = "\x1bOQ";
constexpr std::string_view kF3 = "\x1bOR";
constexpr std::string_view kDown = "\x1bOB";
constexpr std::string_view kEscape = "\x1b";

constexpr double kFullRedrawTarget = 8 * 1024;
constexpr double kNextCardTarget = 1.5 * 1024;
constexpr double kTypedCharacterTarget = 100;

// The data directory, made on first use and removed when the program ends.
class CardDirectory {
 public:
  CardDirectory() {
    std::string templ = (fs::temp_directory_path() / "qdex-bench-term-XXXXXX").string();
    if (::mkdtemp(templ.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = templ;
    Store store(HostFileSystem());
    CreateStore(store, path_ + "/QDEX.DAT", path_ + "/QDEX.IDX");
    const std::vector<std::pair<const char*, const char*>> names = {
        {"Abernathy", "Margaret"}, {"Baker", "Thomas"},    {"Castellano", "Lucia"},
        {"Dunmore", "Pete"},       {"Eriksson", "Ingrid"}, {"Fairweather", "Walter"}};
    int n = 0;
    for (const auto& [last, first] : names) {
      CardRecord card = BlankCardRecord();
      card.LastName = last;
      card.FirstName = first;
      card.Address1 = std::to_string(100 + 17 * n) + " Maple Avenue";
      card.City = "Springfield";
      card.State = "IL";
      card.Zip = "6270" + std::to_string(n);
      card.Phones[0].Number = "(217) 555-01" + std::to_string(10 + n);
      card.Phones[0].Label = "Home";
      card.Phones[1].Number = "(217) 555-02" + std::to_string(20 + n);
      card.Phones[1].Label = "Work";
      card.Notes[0] = "Met at the spring fair";
      card.Notes[1] = "Birthday in March";
      AddCard(store, card);
      ++n;
    }
    CloseStore(store);
  }
  ~CardDirectory() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

const CardDirectory& Cards() {
  static CardDirectory directory;
  return directory;
}

// qdex of this build: beside the benchmark program.
std::string QdexProgram() {
  std::error_code ec;
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  return (self.parent_path() / "qdex").string();
}

struct Answer {
  std::size_t Bytes = 0;
  double Seconds = 0;  // from the keys to the last byte
  std::string Text;
};

class QdexInPty {
 public:
  explicit QdexInPty(const std::string& dir) {
    winsize size{};
    size.ws_col = 80;
    size.ws_row = 25;
    const std::string program = QdexProgram();
    start_ = Clock::now();
    pid_ = forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ < 0) throw std::runtime_error("forkpty failed");
    if (pid_ == 0) {
      std::vector<std::string> env = {"TERM=xterm-256color", "LANG=C.UTF-8",       "LC_ALL=C.UTF-8",
                                      "QDEX_SOUND=off",      "PATH=/usr/bin:/bin", "HOME=" + dir};
      std::vector<char*> envp;
      for (std::string& e : env) envp.push_back(e.data());
      envp.push_back(nullptr);
      std::string argv0 = program;
      char* argv[] = {argv0.data(), nullptr};
      if (::chdir(dir.c_str()) == 0) ::execve(program.c_str(), argv, envp.data());
      _exit(127);
    }
  }

  ~QdexInPty() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      // Its last screen must be read for it to end.
      Read(kStartTimeoutMs, Clock::now());
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
    if (master_ >= 0) ::close(master_);
  }
  QdexInPty(const QdexInPty&) = delete;
  QdexInPty& operator=(const QdexInPty&) = delete;

  // The output from the start up to the card screen and its quiet.
  Answer FirstScreen() {
    Answer answer = Read(kStartTimeoutMs, start_, ">>> QUENDIREX <<<");
    if (answer.Text.find(">>> QUENDIREX <<<") == std::string::npos) {
      throw std::runtime_error("qdex showed no card screen:\n" + answer.Text);
    }
    return answer;
  }

  Answer Send(std::string_view keys) {
    const Clock::time_point sent = Clock::now();
    if (::write(master_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) {
      throw std::runtime_error("cannot write to the terminal");
    }
    return Read(kStartTimeoutMs, sent);
  }

 private:
  // Reads until the output holds `until` (when given) and then has been
  // quiet for kQuietMs, or until the end of the output or the deadline.
  Answer Read(int timeout_ms, Clock::time_point from, std::string_view until = {}) {
    Answer answer;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    Clock::time_point last = from;
    char buffer[4096];
    for (;;) {
      const bool seen = until.empty() || answer.Text.find(until) != std::string::npos;
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) break;
      pollfd fd{master_, POLLIN, 0};
      const int ready = ::poll(&fd, 1, seen ? kQuietMs : static_cast<int>(left.count()));
      if (ready == 0) {
        if (seen) break;
        continue;
      }
      if (ready < 0) {
        if (errno == EINTR) continue;
        break;
      }
      const ssize_t n = ::read(master_, buffer, sizeof buffer);
      if (n <= 0) break;  // the program has ended
      answer.Text.append(buffer, static_cast<std::size_t>(n));
      last = Clock::now();
    }
    answer.Bytes = answer.Text.size();
    answer.Seconds = std::chrono::duration<double>(last - from).count();
    return answer;
  }

  int master_ = -1;
  pid_t pid_ = -1;
  Clock::time_point start_;
};

void Report(benchmark::State& state, double total_bytes, double target) {
  state.counters["bytes"] = benchmark::Counter(total_bytes, benchmark::Counter::kAvgIterations);
  state.counters["target"] = target;
  const double mean = total_bytes / static_cast<double>(state.iterations());
  state.SetLabel(mean <= target ? "within target" : "OVER TARGET");
}

// Start-up to the first card screen: the banner, then the whole screen.
void BM_TerminalFirstScreen(benchmark::State& state) {
  const std::string& dir = Cards().Path();
  double total = 0;
  for (auto _ : state) {
    QdexInPty qdex(dir);
    Answer answer = qdex.FirstScreen();
    total += static_cast<double>(answer.Bytes);
    state.SetIterationTime(answer.Seconds);
  }
  Report(state, total, kFullRedrawTarget);
}
BENCHMARK(BM_TerminalFirstScreen)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// ESC from the help text: the card screen drawn anew over a full screen
// of other text.
void BM_TerminalCardScreenRedraw(benchmark::State& state) {
  QdexInPty qdex(Cards().Path());
  qdex.FirstScreen();
  double total = 0;
  for (auto _ : state) {
    qdex.Send(kF1);
    Answer answer = qdex.Send(kEscape);
    total += static_cast<double>(answer.Bytes);
    state.SetIterationTime(answer.Seconds);
  }
  Report(state, total, kFullRedrawTarget);
}
BENCHMARK(BM_TerminalCardScreenRedraw)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Down: the fields of the next card in place of the last one.
void BM_TerminalNextCard(benchmark::State& state) {
  QdexInPty qdex(Cards().Path());
  qdex.FirstScreen();
  double total = 0;
  for (auto _ : state) {
    Answer answer = qdex.Send(kDown);
    total += static_cast<double>(answer.Bytes);
    state.SetIterationTime(answer.Seconds);
  }
  Report(state, total, kNextCardTarget);
}
BENCHMARK(BM_TerminalNextCard)->Iterations(12)->UseManualTime()->Unit(benchmark::kMillisecond);

// One letter typed into the last-name field of a new card (F3); the form
// is left with F2, so nothing is stored.
void BM_TerminalTypedCharacter(benchmark::State& state) {
  QdexInPty qdex(Cards().Path());
  qdex.FirstScreen();
  qdex.Send(kF3);
  double total = 0;
  char letter = 'a';
  for (auto _ : state) {
    Answer answer = qdex.Send(std::string_view(&letter, 1));
    total += static_cast<double>(answer.Bytes);
    state.SetIterationTime(answer.Seconds);
    letter = letter == 'z' ? 'a' : static_cast<char>(letter + 1);
  }
  qdex.Send(kF2);
  Report(state, total, kTypedCharacterTarget);
}
BENCHMARK(BM_TerminalTypedCharacter)
    ->Iterations(20)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qdex
