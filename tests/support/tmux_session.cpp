#include "tests/support/tmux_session.h"

#include "tests/support/processes.h"
#include "tests/support/today.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace qdex::test {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kColumns = 80;
constexpr int kRows = 25;
constexpr auto kPollInterval = std::chrono::milliseconds(20);
// How often a key's sender looks at the program that is to read the key.
constexpr auto kKeyWaitPoll = std::chrono::milliseconds(5);
// A program asleep in its terminal wait at two looks this far apart, with
// nothing read between them, waits for a key: a lone Esc's own short wait
// for the rest of a sequence (25 ms) is over by then.
constexpr auto kKeyWaitGap = std::chrono::milliseconds(35);

// ANSI colour order (red, green, yellow, blue, ...) to the PC's (blue,
// green, cyan, red, ...).
constexpr std::array<int, 8> kAnsiToPc = {0, 4, 2, 6, 1, 5, 3, 7};

std::string Quote(std::string_view text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::size_t Utf8Length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 1;
}

// A colour of SGR 38/48: "5;n" (palette) or "2;r;g;b" (direct, which no
// PC colour matches). Returns the colour and advances i past it.
int ExtendedColour(const std::vector<int>& params, std::size_t& i) {
  if (i + 1 < params.size() && params[i + 1] == 5 && i + 2 < params.size()) {
    const int n = params[i + 2];
    i += 2;
    return n < 16 ? n : 7;
  }
  if (i + 1 < params.size() && params[i + 1] == 2) {
    i = std::min(i + 4, params.size() - 1);
  }
  return 7;
}

void ApplySgr(const std::vector<int>& params, CellLook& look) {
  for (std::size_t i = 0; i < params.size(); ++i) {
    const int p = params[i];
    if (p == 0) {
      look = CellLook{};
    } else if (p == 1) {
      look.Bold = true;
    } else if (p == 4) {
      look.Underline = true;
    } else if (p == 5 || p == 6) {
      look.Blink = true;
    } else if (p == 7) {
      look.Reverse = true;
    } else if (p == 22) {
      look.Bold = false;
    } else if (p == 24) {
      look.Underline = false;
    } else if (p == 25) {
      look.Blink = false;
    } else if (p == 27) {
      look.Reverse = false;
    } else if (p >= 30 && p <= 37) {
      look.Fg = p - 30;
    } else if (p == 38) {
      look.Fg = ExtendedColour(params, i);
    } else if (p == 39) {
      look.Fg = -1;
    } else if (p >= 40 && p <= 47) {
      look.Bg = p - 40;
    } else if (p == 48) {
      look.Bg = ExtendedColour(params, i);
    } else if (p == 49) {
      look.Bg = -1;
    } else if (p >= 90 && p <= 97) {
      look.Fg = p - 90 + 8;
    } else if (p >= 100 && p <= 107) {
      look.Bg = p - 100 + 8;
    }
  }
}

// Parameters of a control sequence; a sub-parameter (after ':') counts
// with its parameter.
std::vector<int> SgrParams(std::string_view body) {
  std::vector<int> params;
  int value = 0;
  bool in_sub = false;
  for (char c : body) {
    if (c == ';') {
      params.push_back(value);
      value = 0;
      in_sub = false;
    } else if (c == ':') {
      in_sub = true;
    } else if (c >= '0' && c <= '9' && !in_sub) {
      value = value * 10 + (c - '0');
    }
  }
  params.push_back(value);
  return params;
}

bool WaitUntilTrue(const std::function<bool()>& done, int timeout_ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    if (done()) return true;
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(kPollInterval);
  }
}

// pid, state and parent of a process from /proc; false when it is gone.
struct ProcessInfo {
  std::string Name;
  char State = '?';
  pid_t Parent = -1;
};

bool ReadProcess(pid_t pid, ProcessInfo& info) {
  std::string stat;
  if (!ReadProcFile("/proc/" + std::to_string(pid) + "/stat", stat)) return false;
  const std::size_t open = stat.find('(');
  const std::size_t close = stat.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close + 4 >= stat.size()) {
    return false;
  }
  info.Name = stat.substr(open + 1, close - open - 1);
  std::istringstream rest(stat.substr(close + 2));
  rest >> info.State >> info.Parent;
  return static_cast<bool>(rest);
}

// The parent of every living process.
std::vector<std::pair<pid_t, pid_t>> ProcessParents() {
  std::vector<std::pair<pid_t, pid_t>> parents;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    const pid_t pid = static_cast<pid_t>(std::stol(name));
    ProcessInfo info;
    if (ReadProcess(pid, info) && info.State != 'Z') parents.emplace_back(pid, info.Parent);
  }
  return parents;
}

bool ReadsFrom(pid_t pid, const std::string& tty) {
  std::error_code ec;
  return fs::read_symlink("/proc/" + std::to_string(pid) + "/fd/0", ec).string() == tty;
}

// The newest process at the bottom of the tree below root that reads the
// terminal tty: the one that has its keys (a program, or the child it runs
// meanwhile; not a print command reading a pipe).
pid_t KeyReaderBelow(pid_t root, const std::string& tty) {
  const std::vector<std::pair<pid_t, pid_t>> parents = ProcessParents();
  pid_t at = root;
  for (;;) {
    pid_t child = -1;
    for (const auto& [pid, parent] : parents) {
      if (parent == at && pid > child && ReadsFrom(pid, tty)) child = pid;
    }
    if (child < 0) return at;
    at = child;
  }
}

// What the main thread of a process is doing: asleep in a wait for input
// (poll, select or a terminal read), and how many bytes it has read.
struct InputActivity {
  bool Waiting = false;
  std::uint64_t BytesRead = 0;
};

bool ReadInputActivity(pid_t pid, InputActivity& activity) {
  ProcessInfo info;
  if (!ReadProcess(pid, info) || info.State == 'Z') return false;
  const std::string task = "/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid);
  std::string wchan;
  std::string io;
  if (!ReadProcFile(task + "/wchan", wchan) || !ReadProcFile(task + "/io", io)) return false;
  activity.Waiting = info.State == 'S' && (wchan.find("poll") != std::string::npos ||
                                           wchan.find("select") != std::string::npos ||
                                           wchan.find("wait_woken") != std::string::npos ||
                                           wchan.find("tty_read") != std::string::npos);
  const std::size_t at = io.find("rchar:");
  if (at == std::string::npos) return false;
  activity.BytesRead = std::strtoull(io.c_str() + at + 6, nullptr, 10);
  return true;
}

// Whether the terminal tty is in line mode (canonical input).
bool LineMode(const std::string& tty) {
  const int fd = ::open(tty.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  termios modes{};
  const bool line = ::tcgetattr(fd, &modes) == 0 && (modes.c_lflag & ICANON) != 0;
  ::close(fd);
  return line;
}

bool HasTerminfo(const std::string& name) {
  static const std::array<const char*, 4> kDirs = {"/etc/terminfo", "/lib/terminfo",
                                                   "/usr/share/terminfo", "/usr/lib/terminfo"};
  char hex[3];
  std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(name[0]));
  for (const char* dir : kDirs) {
    if (fs::exists(std::string(dir) + "/" + name[0] + "/" + name)) return true;
    if (fs::exists(std::string(dir) + "/" + hex + "/" + name)) return true;
  }
  return false;
}

std::string BuildDir() {
  const char* dir = std::getenv("QDEX_BUILD_DIR");
  if (dir != nullptr && *dir != '\0') return dir;
  std::error_code ec;
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  return self.parent_path().parent_path().string();
}

}  // namespace

std::uint8_t CellLook::PcAttribute() const {
  int fg = Fg < 0 ? 7 : (Fg & 8) | kAnsiToPc[static_cast<std::size_t>(Fg & 7)];
  int bg = Bg < 0 ? 0 : kAnsiToPc[static_cast<std::size_t>(Bg & 7)];
  if (Reverse) {
    const int fg_colour = fg & 7;
    fg = (fg & 8) | bg;
    bg = fg_colour;
  }
  if (Bold) fg |= 8;
  return static_cast<std::uint8_t>(fg | (bg << 4) | (Blink ? 0x80 : 0));
}

Screen::Screen()
    : columns_(kColumns),
      cells_(static_cast<std::size_t>(kRows),
             std::vector<ScreenCell>(static_cast<std::size_t>(kColumns))) {}

Screen Screen::FromStyledCapture(std::string_view capture, int columns, int rows) {
  Screen screen;
  screen.columns_ = columns;
  screen.cells_.assign(static_cast<std::size_t>(rows),
                       std::vector<ScreenCell>(static_cast<std::size_t>(columns)));
  CellLook look;
  int row = 0;
  int column = 0;
  std::size_t i = 0;
  while (i < capture.size() && row < rows) {
    const unsigned char c = static_cast<unsigned char>(capture[i]);
    if (c == '\n') {
      ++row;
      column = 0;
      ++i;
    } else if (c == 0x1B && i + 1 < capture.size() && capture[i + 1] == '[') {
      std::size_t end = i + 2;
      while (end < capture.size() && (capture[end] < 0x40 || capture[end] > 0x7E)) ++end;
      if (end < capture.size() && capture[end] == 'm') {
        ApplySgr(SgrParams(capture.substr(i + 2, end - i - 2)), look);
      }
      i = end + 1;
    } else if (c == 0x1B) {
      i += 2;
    } else {
      const std::size_t n = std::min(Utf8Length(c), capture.size() - i);
      if (column < columns) {
        ScreenCell& cell =
            screen.cells_[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
        cell.Glyph = std::string(capture.substr(i, n));
        cell.Look = look;
      }
      ++column;
      i += n;
    }
  }
  return screen;
}

const ScreenCell& Screen::Cell(int column, int row) const {
  if (row < 1 || row > Rows() || column < 1 || column > columns_) {
    throw std::out_of_range("no cell at column " + std::to_string(column) + ", row " +
                            std::to_string(row));
  }
  return cells_[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1)];
}

std::string Screen::Text(int column, int row, int length) const {
  std::string text;
  if (row < 1 || row > Rows()) return text;
  for (int c = std::max(column, 1); c < column + length && c <= columns_; ++c) {
    text += Cell(c, row).Glyph;
  }
  return text;
}

std::string Screen::Row(int row) const {
  std::string text = Text(1, row, columns_);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

bool Screen::Contains(std::string_view text) const {
  for (int row = 1; row <= Rows(); ++row) {
    if (Text(1, row, columns_).find(text) != std::string::npos) return true;
  }
  return false;
}

std::string Screen::Dump() const {
  std::string dump = "    ";
  for (int c = 1; c <= columns_; ++c)
    dump += c % 10 == 0 ? static_cast<char>('0' + c / 10 % 10) : ' ';
  dump += "\n    ";
  for (int c = 1; c <= columns_; ++c) dump += static_cast<char>('0' + c % 10);
  dump += '\n';
  for (int row = 1; row <= Rows(); ++row) {
    char number[16];
    std::snprintf(number, sizeof number, "%2d |", row);
    dump += number + Text(1, row, columns_) + "|\n";
  }
  return dump;
}

std::string TmuxSession::TmuxProgram() {
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= dirs.size()) {
    std::size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string dir = dirs.substr(start, end - start);
    if (!dir.empty()) {
      std::string candidate = dir + "/tmux";
      if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    start = end + 1;
  }
  return {};
}

std::string TmuxSession::BuiltProgram(const std::string& name) {
  return BuildDir() + "/bin/" + name;
}

std::string TmuxSession::BuiltFile(const std::string& relative) {
  return BuildDir() + "/" + relative;
}

TmuxSession::TmuxSession() : tmux_(TmuxProgram()) {
  static int sessions = 0;
  std::string templ = (fs::temp_directory_path() / "qdex-term-XXXXXX").string();
  if (::mkdtemp(templ.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  root_ = templ;
  // The process id alone is not unique enough: on a busy machine process
  // ids come round again while an earlier test's server is still going
  // down, and a new session would join that dying server. The directory's
  // random part is unique while the directory exists.
  socket_ = "qdex-" + std::to_string(::getpid()) + "-" + std::to_string(++sessions) + "-" +
            fs::path(root_).filename().string().substr(std::string("qdex-term-").size());
  data_dir_ = root_ + "/data";
  fs::create_directories(data_dir_);
  fs::create_directories(root_ + "/run");
  term_ = HasTerminfo("tmux-256color") ? "tmux-256color" : "screen-256color";
}

TmuxSession::~TmuxSession() {
  if (!tmux_.empty() && starts_ > 0) {
    // Find a running program first: once the server is gone its pane is
    // too.
    if (program_pid_ < 0) ProgramPid();
    Tmux({"kill-server"}, false);
    // A program that saves its files on the hang-up finishes before its
    // directory goes.
    WaitForProcessEnd(5'000);
    // The server leaves its socket behind.
    if (!socket_path_.empty()) ::unlink(socket_path_.c_str());
  }
  std::error_code ec;
  fs::remove_all(root_, ec);
}

void TmuxSession::SetEnv(const std::string& name, const std::string& value) {
  for (auto& [n, v] : env_) {
    if (n == name) {
      v = value;
      return;
    }
  }
  env_.emplace_back(name, value);
}

void TmuxSession::SetClockRate(int rate) { clock_rate_ = std::max(rate, 1); }

// faketime's preload library (Debian's faketime package).
static std::string FakeTimeLibrary() {
  for (const char* path : {"/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1",
                           "/usr/lib/aarch64-linux-gnu/faketime/libfaketime.so.1",
                           "/usr/lib/faketime/libfaketime.so.1"}) {
    if (fs::exists(path)) return path;
  }
  throw std::runtime_error("faketime is not installed (make deps installs it)");
}

// The build's companion to faketime, which makes the program's timed waits
// keep to the faked clock.
static std::string ProgramClockLibrary() {
  const std::string path = TmuxSession::BuiltFile("lib/libqdex_program_clock.so");
  if (!fs::exists(path)) throw std::runtime_error(path + " is not built");
  return path;
}

std::vector<std::string> TmuxSession::Environment() const {
  std::vector<std::pair<std::string, std::string>> vars = {
      {"PATH", "/usr/bin:/bin"}, {"HOME", root_},       {"SHELL", "/bin/sh"},  {"TERM", term_},
      {"LANG", "C.UTF-8"},       {"LC_ALL", "C.UTF-8"}, {"QDEX_SOUND", "off"},
  };
  // The sanitizer build's settings reach the programs it built; faketime
  // is preloaded ahead of the sanitizer's runtime, which must not mind.
  std::string asan = "verify_asan_link_order=0";
  if (const char* value = std::getenv("ASAN_OPTIONS")) asan = std::string(value) + ":" + asan;
  vars.emplace_back("ASAN_OPTIONS", asan);
  for (const char* name : {"UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
    if (const char* value = std::getenv(name)) vars.emplace_back(name, value);
  }
  for (const auto& [name, value] : env_) {
    bool replaced = false;
    for (auto& [n, v] : vars) {
      if (n == name) {
        v = value;
        replaced = true;
      }
    }
    if (!replaced) vars.emplace_back(name, value);
  }
  std::vector<std::string> env;
  for (const auto& [name, value] : vars) env.push_back(name + "=" + value);
  return env;
}

TmuxSession::Run TmuxSession::Tmux(const std::vector<std::string>& args, bool check) const {
  std::vector<std::string> argv = {tmux_, "-u", "-L", socket_, "-f", "/dev/null"};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> argp;
  for (std::string& a : argv) argp.push_back(a.data());
  argp.push_back(nullptr);
  std::vector<std::string> env = Environment();
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, out[1], 2);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, tmux_.c_str(), &actions, nullptr, argp.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  Run run;
  if (spawned != 0) {
    ::close(out[0]);
    throw std::runtime_error("cannot run " + tmux_ + ": " + std::strerror(spawned));
  }
  std::array<char, 4096> buffer;
  for (;;) {
    const ssize_t n = ::read(out[0], buffer.data(), buffer.size());
    if (n > 0) {
      run.Out.append(buffer.data(), static_cast<std::size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  ::close(out[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  if (check && run.Status != 0) {
    std::string command;
    for (const std::string& a : args) command += " " + a;
    throw std::runtime_error("tmux" + command + " failed: " + run.Out);
  }
  return run;
}

void TmuxSession::Start(const std::string& program, const std::vector<std::string>& args) {
  // On a loaded machine a fresh server now and then goes away at once,
  // before the pane's program has been let through its gate: nothing of the
  // program has run, so the start is simply made again.
  constexpr int kAttempts = 3;
  for (int attempt = 1;; ++attempt) {
    try {
      StartOnce(program, args);
      return;
    } catch (const std::runtime_error& error) {
      const std::string what = error.what();
      // A pane that vanished before its gate opened ran nothing either.
      const bool server_gone = what.find("server exited unexpectedly") != std::string::npos ||
                               what.find("no server running") != std::string::npos ||
                               what.find("can't find pane") != std::string::npos;
      if (!server_gone || attempt == kAttempts) throw;
      Tmux({"kill-server"}, false);
      if (!socket_path_.empty()) ::unlink(socket_path_.c_str());
      socket_path_.clear();
    }
  }
}

void TmuxSession::StartOnce(const std::string& program, const std::vector<std::string>& args) {
  const int n = ++starts_;
  const std::string run_dir = root_ + "/run/";
  exit_file_ = run_dir + "exit-" + std::to_string(n);
  output_file_ = run_dir + "output-" + std::to_string(n) + ".log";
  program_name_ = fs::path(program).filename().string().substr(0, 15);
  program_pid_ = -1;
  const std::string gate = socket_ + "-go-" + std::to_string(n);

  // The shell holds the program back until its output is being recorded,
  // notes its exit code, then leaves a marker where the cursor is and
  // keeps the pane open.
  std::string script = Quote(tmux_) + " -L " + Quote(socket_) + " wait-for " + Quote(gate) + "; ";
  // The program runs on the fixed test day: faketime's library is preloaded
  // for it alone (not for the shell or tmux), so that it stays the shell's
  // own child. At the real rate only the calendar is faked; a faster clock
  // fakes the monotonic clock too, which the program's delays and
  // time-outs keep to. Either way the build's clock library goes first:
  // it gives the timed waits that faketime leaves alone their real
  // deadlines.
  std::string faked = kTestTodayFaked;
  if (clock_rate_ != 1) faked += " x" + std::to_string(clock_rate_);
  script += "LD_PRELOAD=" + Quote(ProgramClockLibrary() + ":" + FakeTimeLibrary()) +
            " FAKETIME=" + Quote(faked);
  if (clock_rate_ == 1) script += " FAKETIME_DONT_FAKE_MONOTONIC=1";
  script += " " + Quote(program);
  for (const std::string& arg : args) script += " " + Quote(arg);
  script += "; echo $? > " + Quote(exit_file_ + ".tmp") + "; mv " + Quote(exit_file_ + ".tmp") +
            " " + Quote(exit_file_) + "; printf '%s' " + Quote(kEndMarker) + "; exec sleep 86400";
  std::string command = "exec /usr/bin/env -i";
  for (const std::string& var : Environment()) command += " " + Quote(var);
  command += " /bin/sh -c " + Quote(script);

  Run run = Tmux({"new-session", "-d", "-P", "-F", "#{pane_id} #{pane_pid}", "-x",
                  std::to_string(kColumns), "-y", std::to_string(kRows), "-c", data_dir_, command});
  std::istringstream created(run.Out);
  created >> pane_ >> shell_pid_;
  if (!created) throw std::runtime_error("tmux gave no pane: " + run.Out);
  if (socket_path_.empty()) socket_path_ = PaneFormat("#{socket_path}");
  tty_ = PaneFormat("#{pane_tty}");
  Tmux({"pipe-pane", "-t", pane_, "-o", "exec cat > " + Quote(output_file_)});
  const std::string size = PaneFormat("#{pane_width}x#{pane_height}");
  if (size != "80x25") throw std::runtime_error("the pane is " + size + ", not 80x25");
  Tmux({"wait-for", "-S", gate});
}

void TmuxSession::Resize(int columns, int rows) {
  Tmux({"resize-window", "-t", pane_, "-x", std::to_string(columns), "-y", std::to_string(rows)});
}

pid_t TmuxSession::KeyReader() const {
  if (shell_pid_ <= 0 || fs::exists(exit_file_)) return -1;
  const pid_t reader = KeyReaderBelow(shell_pid_, tty_);
  return reader == shell_pid_ ? -1 : reader;
}

bool TmuxSession::FindKeyWait(pid_t& reader, std::uint64_t& bytes_read, int timeout_ms) {
  // A program that discards type-ahead before it waits would lose a key
  // sent early: it waits for one once the process that has the terminal is
  // asleep waiting for input and has stayed so, nothing read, for a moment.
  reader = -1;
  InputActivity first;
  auto first_seen = Clock::now();
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    const pid_t now_reader = KeyReader();
    InputActivity activity;
    if (now_reader < 0 || !ReadInputActivity(now_reader, activity)) {
      reader = -1;
    } else if (!activity.Waiting) {
      // Still at work: look again.
    } else if (now_reader != reader || activity.BytesRead != first.BytesRead) {
      reader = now_reader;
      first = activity;
      first_seen = Clock::now();
    } else if (Clock::now() - first_seen >= kKeyWaitGap) {
      bytes_read = first.BytesRead;
      return true;
    }
    if (now_reader < 0 && fs::exists(exit_file_)) {
      reader = -1;  // nothing is left to read a key
      return true;
    }
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(kKeyWaitPoll);
  }
}

::testing::AssertionResult TmuxSession::WaitForKeyWait(int timeout_ms) {
  pid_t reader = -1;
  std::uint64_t bytes_read = 0;
  if (FindKeyWait(reader, bytes_read, timeout_ms)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "no program waited for a key within " << timeout_ms << " ms; the screen shows:\n"
         << Capture().Dump();
}

void TmuxSession::SendKeys(const std::vector<std::string>& args, KeyTiming timing) {
  std::vector<std::string> command = {"send-keys", "-t", pane_};
  command.insert(command.end(), args.begin(), args.end());
  if (timing == KeyTiming::Now) {
    Tmux(command);
    return;
  }
  pid_t reader = -1;
  std::uint64_t bytes_read = 0;
  if (!FindKeyWait(reader, bytes_read, kTimeoutMs)) {
    ADD_FAILURE() << "no program waited for the keys " << args.back() << " within " << kTimeoutMs
                  << " ms (one that looks for keys between delays takes them with "
                     "KeyTiming::Now)";
    reader = -1;
  }
  Tmux(command);
  // A terminal in line mode (a shell reading its command) hands nothing
  // over before Enter; the line keeps what is typed meanwhile.
  if (reader < 0 || LineMode(tty_)) return;
  // Then until the reader has taken them (or has ended), so that the next
  // key cannot find it still in the same wait.
  WaitUntilTrue(
      [&] {
        InputActivity after;
        return !ReadInputActivity(reader, after) || after.BytesRead > bytes_read;
      },
      kTimeoutMs);
}

void TmuxSession::Press(std::string_view key, KeyTiming timing) {
  SendKeys({std::string(key)}, timing);
}

void TmuxSession::Type(std::string_view text, KeyTiming timing) {
  SendKeys({"-l", "--", std::string(text)}, timing);
}

Screen TmuxSession::Capture() {
  last_ = Screen::FromStyledCapture(Tmux({"capture-pane", "-p", "-e", "-t", pane_}).Out);
  return last_;
}

::testing::AssertionResult TmuxSession::WaitUntil(const std::function<bool(const Screen&)>& done,
                                                  const std::string& what, int timeout_ms) {
  if (WaitUntilTrue([&] { return done(Capture()); }, timeout_ms)) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure()
         << "waited " << timeout_ms << " ms for " << what << "; the screen shows:\n"
         << last_.Dump();
}

::testing::AssertionResult TmuxSession::WaitForText(int column, int row, std::string_view text,
                                                    int timeout_ms) {
  std::string wanted(text);
  // The text's length in cells: its UTF-8 sequences.
  int cells = 0;
  for (std::size_t i = 0; i < wanted.size();
       i += Utf8Length(static_cast<unsigned char>(wanted[i]))) {
    ++cells;
  }
  return WaitUntil(
      [&](const Screen& s) { return s.Text(column, row, cells) == wanted; },
      "\"" + wanted + "\" at column " + std::to_string(column) + ", row " + std::to_string(row),
      timeout_ms);
}

::testing::AssertionResult TmuxSession::WaitForAnywhere(std::string_view text, int timeout_ms) {
  std::string wanted(text);
  return WaitUntil([&](const Screen& s) { return s.Contains(wanted); },
                   "\"" + wanted + "\" anywhere", timeout_ms);
}

std::optional<int> TmuxSession::WaitForExit(int timeout_ms) {
  std::optional<int> code;
  WaitUntilTrue(
      [&] {
        std::string text = ReadFile(exit_file_);
        if (text.empty()) return false;
        code = std::atoi(text.c_str());
        return true;
      },
      timeout_ms);
  return code;
}

pid_t TmuxSession::ProgramPid() {
  if (program_pid_ > 0) {
    ProcessInfo info;
    if (ReadProcess(program_pid_, info) && info.State != 'Z' && info.Name == program_name_) {
      return program_pid_;
    }
    return -1;
  }
  if (fs::exists(exit_file_)) return -1;  // it has ended
  WaitUntilTrue(
      [&] {
        for (const auto& entry : fs::directory_iterator("/proc")) {
          const std::string name = entry.path().filename().string();
          if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
          const pid_t pid = static_cast<pid_t>(std::stol(name));
          ProcessInfo info;
          if (ReadProcess(pid, info) && info.Parent == shell_pid_ && info.Name == program_name_) {
            program_pid_ = pid;
            return true;
          }
        }
        return false;
      },
      2'000);
  return program_pid_;
}

bool TmuxSession::WaitForProcessEnd(int timeout_ms) {
  const pid_t pid = program_pid_;
  if (pid <= 0) return true;
  return WaitUntilTrue(
      [&] {
        ProcessInfo info;
        return !ReadProcess(pid, info) || info.State == 'Z' || info.Name != program_name_;
      },
      timeout_ms);
}

void TmuxSession::Signal(int signal) {
  const pid_t pid = ProgramPid();
  if (pid <= 0) throw std::runtime_error("no running " + program_name_ + " to signal");
  ::kill(pid, signal);
}

void TmuxSession::ClosePane() {
  ProgramPid();
  Tmux({"kill-pane", "-t", pane_});
}

PaneModes TmuxSession::Modes() {
  std::istringstream flags(
      PaneFormat("#{alternate_on} #{cursor_flag} #{keypad_flag} #{keypad_cursor_flag}"));
  int alternate = 0, cursor = 0, keypad = 0, cursor_keys = 0;
  flags >> alternate >> cursor >> keypad >> cursor_keys;
  return {alternate != 0, cursor != 0, keypad != 0, cursor_keys != 0};
}

std::string TmuxSession::PaneFormat(const std::string& format) {
  std::string out = Tmux({"display-message", "-p", "-t", pane_, format}).Out;
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

std::string TmuxSession::Output() const { return ReadFile(output_file_); }

::testing::AssertionResult TmuxSession::WaitForOutput(std::string_view text, int timeout_ms) {
  std::string wanted(text);
  if (WaitUntilTrue([&] { return Output().find(wanted) != std::string::npos; }, timeout_ms)) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "the program never wrote \"" << wanted << "\"";
}

std::string TmuxSession::History() {
  return Tmux({"capture-pane", "-p", "-J", "-S", "-", "-t", pane_}).Out;
}

::testing::AssertionResult TmuxSession::WaitForHistory(std::string_view text, int timeout_ms) {
  std::string wanted(text);
  std::string last;
  if (WaitUntilTrue(
          [&] {
            last = History();
            return last.find(wanted) != std::string::npos;
          },
          timeout_ms)) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "the pane never showed \"" << wanted << "\"; it shows:\n"
                                       << last;
}

}  // namespace qdex::test
