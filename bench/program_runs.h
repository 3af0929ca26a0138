// The programs run as a user runs them, for the benchmarks that time a
// whole process or a key on a pseudo-terminal: where the programs are, a
// store of full cards to run them on, a program started and waited for,
// and a program on a pseudo-terminal of 80 x 25 that is sent keys and
// watched for a text.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace qdex::bench {

using Clock = std::chrono::steady_clock;

// One build's programs: the directory that holds qdex, qdxp and qdmerge.
struct ProgramSet {
  std::string Name;  // "new" for the build beside the benchmark
  std::filesystem::path Bin;
};

// The build beside the benchmark program, then, when QDEX_BENCH_BASELINE
// names a directory of another build's programs, that one as "today".
std::vector<ProgramSet> ProgramSets();

// The card counts to run at: QDEX_BENCH_CARDS (a comma-separated list),
// else 100,000.
std::vector<int> BenchCardCounts();

// A directory holding a pair of count cards with every field filled (about
// 340 bytes each), in name order as a pack leaves them, made on first use.
// Under QDEX_BENCH_STORES when set (and kept there for the next run), else
// under a scratch directory removed when the program ends.
const std::filesystem::path& FullCardStore(int count);

// A fresh copy of that pair in a directory of its own (for runs that change
// the files), replaced at each call.
std::filesystem::path FullCardStoreCopy(int count, std::string_view name);

// The scratch directory of this run.
const std::filesystem::path& RunScratch();

// A text that no card of the full-card store holds, and a telephone number
// that none of its numbers matches.
inline constexpr std::string_view kNowhereText = "QQ#QQ";
inline constexpr std::string_view kNowhereNumber = "+41 99 999 99 99";

struct ProcessRun {
  int ExitCode = -1;
  double Seconds = 0;
};

// Runs program with arguments in dir, standard input from /dev/null and
// standard output to stdout_path, and waits for it.
ProcessRun RunProgram(const std::filesystem::path& program,
                      const std::vector<std::string>& arguments, const std::filesystem::path& dir,
                      const std::string& stdout_path = "/dev/null");

// A program on a pseudo-terminal (TERM=xterm-256color, a UTF-8 locale,
// sound off, printing to /dev/null).
class PtyProgram {
 public:
  PtyProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments,
             const std::filesystem::path& dir);
  ~PtyProgram();
  PtyProgram(const PtyProgram&) = delete;
  PtyProgram& operator=(const PtyProgram&) = delete;

  Clock::time_point Started() const { return started_; }

  // Sends keys and gives the moment they were sent.
  Clock::time_point Send(std::string_view keys);
  // Reads until text has arrived since the last wait; the moment it did.
  // Throws when it does not come within the time-out.
  Clock::time_point WaitFor(std::string_view text, int timeout_ms = 60'000);
  // Reads until the terminal has been quiet for quiet_ms; the moment of the
  // last byte.
  Clock::time_point WaitQuiet(int quiet_ms = 200, int timeout_ms = 60'000);
  // Reads until the program ends; the moment it did.
  Clock::time_point WaitExit(int timeout_ms = 120'000);
  // The program's peak resident set so far, and the pages of files mapped
  // that it holds now, from /proc.
  double PeakMegabytes() const;
  double FileMegabytes() const;

 private:
  bool ReadSome(int wait_ms);

  int master_ = -1;
  pid_t pid_ = -1;
  bool ended_ = false;
  Clock::time_point started_;
  Clock::time_point last_byte_;
  Clock::time_point ended_at_;
  std::string seen_;  // output since the last wait that found its text
};

double SecondsBetween(Clock::time_point from, Clock::time_point to);

// xterm's keys in keypad mode.
inline constexpr std::string_view kF6Key = "\x1b[17~";
inline constexpr std::string_view kF7Key = "\x1b[18~";
inline constexpr std::string_view kShiftF10Key = "\x1b[21;2~";
inline constexpr std::string_view kCtrlEnterKey = "\n";
inline constexpr std::string_view kEnterKey = "\r";
inline constexpr std::string_view kEscKey = "\x1b";

}  // namespace qdex::bench
