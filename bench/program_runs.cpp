/*
 * Runs whole programs as child processes and times them, either with output sent to a file or on a
 * pseudo-terminal that takes keys and is read back. It also makes the stores they work on: one of
 * a given size is built once, kept, and copied for runs that need their own. Both ways of running
 * go through StartIn, which gives the child a small fixed environment. In a PtyProgram all output
 * passes through ReadSome, which gathers it in seen_, notes when the last bytes came and detects
 * the child's end; the waiting methods are loops around it.
 */
#include "bench/program_runs.h"
#include "bench/random_text.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <map>
#include <random>
#include <stdexcept>
#include <system_error>

#include "platform/files.h"
#include "store/card_ops.h"
#include "store/card_record.h"
#include "store/data_file.h"

namespace qdex::bench {
namespace {

namespace fs = std::filesystem;

constexpr const char* kWords[] = {"spring",  "fair",  "birthday", "call",   "after", "lunch",
                                  "office",  "party", "gift",     "travel", "golf",  "school",
                                  "dentist", "old",   "friend",   "ask",    "about", "garden"};

// Joins random words until length is reached, then cuts, so the last word may be broken off.
// length must be at least 1, since the first letter is rewritten as a capital; FullCard passes 16
// to 25.
std::string Words(std::mt19937& rng, std::size_t length) {
  std::string s;
  while (s.size() < length) {
    if (!s.empty()) s.push_back(' ');
    s += kWords[rng() % std::size(kWords)];
  }
  s.resize(length);
  s[0] = static_cast<char>(s[0] - 'a' + 'A');
  return s;
}

// Every field filled: about 310 bytes of text and the record's 30.
CardRecord FullCard(std::mt19937& rng) {
  CardRecord card = BlankCardRecord();
  card.LastName = Letters(rng, 6, 13);
  card.FirstName = Letters(rng, 4, 9);
  card.CareOf = "c/o " + Letters(rng, 5, 11) + " Ltd";
  card.Address1 = std::to_string(1 + rng() % 998) + " " + Letters(rng, 5, 10) + " Street";
  card.Address2 =
      "Suite " + std::to_string(1 + rng() % 900) + ", Floor " + std::to_string(1 + rng() % 40);
  card.City = Letters(rng, 5, 12);
  card.State = "NY";
  card.Zip = Digits(rng, 5) + "-" + Digits(rng, 4);
  const char* labels[] = {"home", "work", "cell", "fax"};
  for (int k = 0; k < kPhoneCount; ++k) {
    std::string number = Digits(rng, 3);
    number.append(") 555-").append(Digits(rng, 4));
    card.Phones[k].Number = std::string(1, '(').append(number);
    card.Phones[k].Label = labels[k];
  }
  for (int i = 0; i < kNoteLines; ++i) {
    card.Notes[static_cast<std::size_t>(i)] = Words(rng, 16 + rng() % 10);
  }
  return card;
}

// The cards are sorted by name key before they are added. The count seeds the generator, so equal
// counts give equal cards.
void MakeFullCardStore(const fs::path& dir, int count) {
  fs::create_directories(dir);
  std::mt19937 rng(static_cast<unsigned>(count));
  std::vector<CardRecord> cards;
  cards.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) cards.push_back(FullCard(rng));
  std::sort(cards.begin(), cards.end(), [](const CardRecord& a, const CardRecord& b) {
    return MakeNameKey(a) < MakeNameKey(b);
  });
  Store store(HostFileSystem());
  const fs::path temporary_data = dir / "QDEX.DAT.new";
  CreateStore(store, temporary_data.string(), (dir / "QDEX.IDX.new").string());
  // A search tree filled in sorted order grows into one long chain unless it is balanced, so this
  // is set before the first card goes in.
  KeepIndexBalanced(store, true);
  for (CardRecord& card : cards) AddCard(store, card);
  BalanceStoreIndex(store);
  CloseStore(store);
  // Complete only once both files are in place under their own names.
  fs::rename(dir / "QDEX.IDX.new", dir / "QDEX.IDX");
  // The data file is renamed last because FullCardStore takes the presence of QDEX.DAT as the sign
  // of a finished store.
  fs::rename(temporary_data, dir / "QDEX.DAT");
}

// A variable set to the empty string counts as unset.
std::string EnvOr(const char* name, const std::string& otherwise) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? std::string(value) : otherwise;
}

struct Scratch {
  fs::path Root;
  Scratch() {
    std::string templ = (fs::temp_directory_path() / "qdex-programs-XXXXXX").string();
    // mkdtemp writes the real name over the X's in the buffer, so templ holds the path afterwards.
    if (::mkdtemp(templ.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    Root = templ;
  }
  ~Scratch() {
    std::error_code ec;
    fs::remove_all(Root, ec);
  }
};

// The pointers lead into texts, which must outlive them unchanged; the closing null marks the end
// of the array for execve.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

std::vector<std::string> ChildEnvironment(const fs::path& dir) {
  return {"TERM=xterm-256color", "LANG=C.UTF-8",       "LC_ALL=C.UTF-8",      "QDEX_SOUND=off",
          "QDEX_PRN=/dev/null",  "PATH=/usr/bin:/bin", "HOME=" + dir.string()};
}

// In the child: into dir, then the program; 127 when it cannot start.
[[noreturn]] void StartIn(const fs::path& dir, const fs::path& program,
                          const std::vector<std::string>& arguments) {
  std::vector<std::string> argv = {program.string()};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  std::vector<std::string> env = ChildEnvironment(dir);
  std::vector<char*> argp = Pointers(argv);
  std::vector<char*> envp = Pointers(env);
  if (::chdir(dir.c_str()) == 0) ::execve(program.c_str(), argp.data(), envp.data());
  // Reached only when chdir or execve fails. _exit skips the destructors of statics inherited from
  // the parent, one of which would delete the scratch directory still in use.
  _exit(127);
}

}  // namespace

std::vector<ProgramSet> ProgramSets() {
  std::vector<ProgramSet> sets;
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  sets.push_back({"new", self.parent_path()});
  const std::string baseline = EnvOr("QDEX_BENCH_BASELINE", "");
  if (!baseline.empty()) sets.push_back({"today", baseline});
  return sets;
}

// Reads a comma-separated list: "1000,,50000" gives 1000 and 50000, because atoi makes 0 of an
// empty piece and only counts above 0 are kept.
std::vector<int> BenchCardCounts() {
  const std::string list = EnvOr("QDEX_BENCH_CARDS", "100000");
  std::vector<int> counts;
  std::size_t at = 0;
  while (at < list.size()) {
    std::size_t comma = list.find(',', at);
    if (comma == std::string::npos) comma = list.size();
    const int count = std::atoi(list.substr(at, comma - at).c_str());
    if (count > 0) counts.push_back(count);
    // After the last piece comma is the list's size, so this steps past the end and stops the
    // loop.
    at = comma + 1;
  }
  return counts;
}

const fs::path& RunScratch() {
  static Scratch scratch;
  return scratch.Root;
}

// References into a std::map stay valid as it grows, so callers may keep the returned path. With
// QDEX_BENCH_STORES set, the stores lie outside the scratch directory and later runs find them
// again.
const fs::path& FullCardStore(int count) {
  static std::map<int, fs::path> made;
  auto found = made.find(count);
  if (found != made.end()) return found->second;
  const fs::path root = EnvOr("QDEX_BENCH_STORES", (RunScratch() / "stores").string());
  const fs::path dir = root / ("full-" + std::to_string(count));
  if (!fs::exists(dir / "QDEX.DAT")) MakeFullCardStore(dir, count);
  return made.emplace(count, dir).first->second;
}

fs::path FullCardStoreCopy(int count, std::string_view name) {
  const fs::path& from = FullCardStore(count);
  const fs::path to = RunScratch() / (std::string(name) + "-" + std::to_string(count));
  fs::remove_all(to);
  fs::create_directories(to);
  for (const char* file : {"QDEX.DAT", "QDEX.IDX"}) {
    fs::copy_file(from / file, to / file);
    // On disk before anything is timed: a run that flushes files must not
    // wait for the copy's writing too.
    const int fd = ::open((to / file).c_str(), O_RDONLY);
    if (fd >= 0) {
      ::fsync(fd);
      ::close(fd);
    }
  }
  return to;
}

double SecondsBetween(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

ProcessRun RunProgram(const fs::path& program, const std::vector<std::string>& arguments,
                      const fs::path& dir, const std::string& stdout_path) {
  ProcessRun run;
  // The time runs from before the fork until the child is reaped, so process start is included.
  const Clock::time_point start = Clock::now();
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    const int in = ::open("/dev/null", O_RDONLY);
    // Opened before StartIn changes directory, so a relative stdout_path is resolved from the
    // caller's directory.
    const int out = ::open(stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0) _exit(126);
    ::dup2(in, 0);
    ::dup2(out, 1);
    StartIn(dir, program, arguments);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) throw std::runtime_error("wait4 failed");
  }
  run.Seconds = SecondsBetween(start, Clock::now());
  // A child ended by a signal is reported as 128 plus its number: SIGKILL, 9, gives 137.
  run.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
}

PtyProgram::PtyProgram(const fs::path& program, const std::vector<std::string>& arguments,
                       const fs::path& dir) {
  winsize size{};
  size.ws_col = 80;
  size.ws_row = 25;
  started_ = Clock::now();
  last_byte_ = started_;
  pid_ = ::forkpty(&master_, nullptr, nullptr, &size);
  if (pid_ < 0) throw std::runtime_error("forkpty failed");
  if (pid_ == 0) StartIn(dir, program, arguments);
}

PtyProgram::~PtyProgram() {
  // Once ReadSome has reaped the child, its process number may belong to another process, so no
  // signal is sent.
  if (pid_ > 0 && !ended_) {
    ::kill(pid_, SIGTERM);
    // Its last screen must be read for it to end.
    try {
      WaitExit(30'000);
    } catch (const std::exception&) {
      ::kill(pid_, SIGKILL);
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
  }
  if (master_ >= 0) ::close(master_);
}

Clock::time_point PtyProgram::Send(std::string_view keys) {
  const Clock::time_point sent = Clock::now();
  if (::write(master_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) {
    throw std::runtime_error("cannot write to the terminal");
  }
  return sent;
}

// Takes one chunk of output, waiting up to wait_ms for it. False means that nothing was read;
// ended_ tells a finished child from a quiet one.
bool PtyProgram::ReadSome(int wait_ms) {
  pollfd fd{master_, POLLIN, 0};
  const int ready = ::poll(&fd, 1, wait_ms);
  if (ready <= 0) return false;
  char buffer[65536];
  const ssize_t n = ::read(master_, buffer, sizeof buffer);
  // On Linux, reading the master fails once the terminal's other side is closed, so an error
  // counts as the end just as zero does.
  if (n <= 0) {
    int status = 0;
    if (!ended_) ::waitpid(pid_, &status, 0);
    ended_ = true;
    ended_at_ = Clock::now();
    return false;
  }
  seen_.append(buffer, static_cast<std::size_t>(n));
  last_byte_ = Clock::now();
  return true;
}

Clock::time_point PtyProgram::WaitFor(std::string_view text, int timeout_ms) {
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    const std::size_t at = seen_.find(text);
    if (at != std::string::npos) {
      // Drops everything through the match, so the next wait sees only what follows: after "one
      // two three", waiting for "two" leaves " three".
      seen_.erase(0, at + text.size());
      return last_byte_;
    }
    // Tested after the search, so text in the child's final output is still found.
    if (ended_ || Clock::now() > deadline) {
      throw std::runtime_error("no \"" + std::string(text) + "\" on the terminal; last output:\n" +
                               seen_.substr(seen_.size() > 2000 ? seen_.size() - 2000 : 0));
    }
    ReadSome(50);
  }
}

// Returns the time of the last output, so the silence that ends the wait is not counted. What was
// gathered is dropped and cannot satisfy a later WaitFor.
Clock::time_point PtyProgram::WaitQuiet(int quiet_ms, int timeout_ms) {
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!ended_ && Clock::now() < deadline && ReadSome(quiet_ms)) {
  }
  seen_.clear();
  return last_byte_;
}

// Keeps reading while it waits, because a child writing to a full terminal buffer would block and
// not end.
Clock::time_point PtyProgram::WaitExit(int timeout_ms) {
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!ended_) {
    if (Clock::now() > deadline) throw std::runtime_error("the program did not end");
    ReadSome(50);
  }
  return ended_at_;
}

namespace {

// A line "Name:  1234 kB" of /proc/PID/status, in megabytes.
double StatusMegabytes(pid_t pid, std::string_view name) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.size() > name.size() && line.compare(0, name.size(), name) == 0 &&
        line[name.size()] == ':') {
      // atof skips the blanks and stops at the unit: "2048 kB" gives 2.0.
      return std::atof(line.c_str() + name.size() + 1) / 1024.0;
    }
  }
  return 0;
}

}  // namespace

// To be asked while the child lives: without its status entry the result is 0.
double PtyProgram::PeakMegabytes() const { return StatusMegabytes(pid_, "VmHWM"); }

double PtyProgram::FileMegabytes() const { return StatusMegabytes(pid_, "RssFile"); }

}  // namespace qdex::bench
