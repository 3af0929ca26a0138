// The real terminal device in a pseudo-terminal: a child process opens it,
// runs a short script against it and waits for a key; the parent reads what
// the terminal received and answers once the screen shows a marker.

#include "platform/terminal.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

#include "platform/pc_error.h"

namespace qdex::test {
namespace {

// Ways the child ends; the exit code tells the parent.
enum ChildEnd : int {
  kGotF1 = 0,
  kGotCtrlCThenF1 = 1,
  kOtherKey = 10,
  kTerminated = 20,
  kHungUp = 21,
  kFailed = 30
};

constexpr std::string_view kF1 = "\x1bOP";  // xterm's kf1

void Put(CellBuffer& screen, int row, std::string_view text, std::uint8_t attr = 0x07) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const std::size_t at = CellBuffer::Offset(static_cast<int>(i) + 1, row);
    screen.Bytes[at] = static_cast<std::uint8_t>(text[i]);
    screen.Bytes[at + 1] = attr;
  }
}

// An escape byte in a cell, followed by what would turn a terminal's text
// red if the byte reached it raw.
constexpr std::string_view kEscapeCells = "X\x1b[31mY";
constexpr std::string_view kRawEscape = "\x1b[31mY";
const std::string kEscapeAsGlyph = "X\xE2\x86\x90[31mY";  // X←[31mY
constexpr std::string_view kEscapeAsAscii = "X<[31mY";

// Row 2: the corners and line of a double frame.
constexpr std::string_view kBoxCells = "\xC9\xCD\xBB";

void ShowEscape(ConsoleDevice& device, CellBuffer& screen) {
  Put(screen, 1, kEscapeCells);
  Put(screen, 2, kBoxCells);
  screen.DirtyRows = 0b11;
  screen.CursorRow = 3;
  device.Present(screen);
}

// Row 2 changes without its dirty bit; row 4 is left for the key wait to
// present.
void ShowDirtyRows(ConsoleDevice& device, CellBuffer& screen) {
  Put(screen, 1, "ROW-ONE");
  screen.DirtyRows = 1u << 0;
  device.Present(screen);
  Put(screen, 2, "ROW-TWO");
  Put(screen, 3, "ROW-THREE");
  screen.DirtyRows = 1u << 2;
  device.Present(screen);
  Put(screen, 4, "ROW-FOUR");
  screen.DirtyRows |= 1u << 3;
}

// A screen that is cleared before the end leaves nothing behind.
void ShowThenClear(ConsoleDevice& device, CellBuffer& screen) {
  Put(screen, 1, "SOON-GONE");
  screen.DirtyRows = 1;
  device.Present(screen);
  screen.Bytes.fill(0);
  screen.DirtyRows = (1u << kScreenRows) - 1;
  device.Present(screen);
}

// A child program gets the normal terminal and the screen comes back whole.
void RunAChildProgram(ConsoleDevice& device, CellBuffer& screen) {
  Put(screen, 1, "BEFORE-CHILD");
  screen.DirtyRows = 1;
  device.Present(screen);
  device.Suspend();
  if (std::system("echo CHILD-RAN") != 0) _exit(kFailed);
  device.Resume();
  // Straight to the terminal, to show that Resume itself drew the screen.
  if (write(STDOUT_FILENO, "AFTER-RESUME", 12) != 12) _exit(kFailed);
}

// A fatal error's termination handlers restore the terminal while the
// device still exists; its destructor must not do it again.
void EndByFatalError(ConsoleDevice& device, CellBuffer& screen) {
  Put(screen, 25, "Runtime error 101 at SaveIndex.");
  screen.DirtyRows = 1u << 24;
  device.Present(screen);
  RunTerminationHandlers();
}

void BeepThenShow(ConsoleDevice& device, CellBuffer& screen) {
  device.Tone(1000, 30);
  Put(screen, 1, "AFTER-TONE");
  screen.DirtyRows = 1;
  device.Present(screen);
}

struct ChildPlan {
  void (*Script)(ConsoleDevice&, CellBuffer&);
  const char* Locale = "C.UTF-8";
  unsigned short Columns = 80;
  unsigned short Rows = 25;
  const char* Sound = "off";
};

// The child: runs the device and never returns into the test.
[[noreturn]] void RunChild(const ChildPlan& plan) {
  setenv("TERM", "xterm-256color", 1);
  setenv("LC_ALL", plan.Locale, 1);
  setenv("QDEX_SOUND", plan.Sound, 1);
  int end = kFailed;
  try {
    std::unique_ptr<ConsoleDevice> device = OpenTerminal();
    CellBuffer screen;
    plan.Script(*device, screen);
    try {
      constexpr KeyStroke f1{0, 0x3B};
      KeyStroke key = device->ReadKey();
      if (key == KeyStroke{3, 0}) {
        end = device->ReadKey() == f1 ? kGotCtrlCThenF1 : kOtherKey;
      } else {
        end = key == f1 ? kGotF1 : kOtherKey;
      }
    } catch (const TerminateRequest& request) {
      end = request.Signal == SIGTERM ? kTerminated : request.Signal == SIGHUP ? kHungUp : kFailed;
    }
  } catch (...) {
    end = kFailed;
  }
  _exit(end);
}

struct ChildRun {
  std::string Output;
  int ExitCode = -1;
};

std::int64_t MonotonicMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

// What the parent does once the output holds a marker.
struct Step {
  std::string_view Ready;
  // Pause: waits Columns milliseconds, for what the child does unseen.
  enum Action : std::uint8_t { Type, Terminate, Resize, HangUp, Pause } Do = Type;
  std::string_view Keys = {};
  unsigned short Columns = 0;
  unsigned short Rows = 0;
};

// Runs the child on a pty of the plan's size and takes the steps in turn,
// each marker looked for after the previous one. The deadline only keeps a
// broken device from hanging the test.
ChildRun RunSteps(const ChildPlan& plan, std::initializer_list<Step> steps) {
  ChildRun run;
  winsize size{};
  size.ws_col = plan.Columns;
  size.ws_row = plan.Rows;
  int master = -1;
  pid_t pid = forkpty(&master, nullptr, nullptr, &size);
  if (pid < 0) return run;
  if (pid == 0) RunChild(plan);

  const std::int64_t deadline = MonotonicMs() + 20'000;
  auto next = steps.begin();
  std::size_t search_from = 0;
  for (;;) {
    if (next != steps.end()) {
      if (auto at = run.Output.find(next->Ready, search_from); at != std::string::npos) {
        search_from = at + next->Ready.size();
        bool done = true;
        switch (next->Do) {
          case Step::Type:
            done = write(master, next->Keys.data(), next->Keys.size()) ==
                   static_cast<ssize_t>(next->Keys.size());
            break;
          case Step::Terminate:
            kill(pid, SIGTERM);
            break;
          case Step::HangUp:
            close(master);  // the line drops: the child gets SIGHUP
            master = -1;
            done = false;
            break;
          case Step::Pause: {
            const timespec pause{0, static_cast<long>(next->Columns) * 1'000'000};
            nanosleep(&pause, nullptr);
            break;
          }
          case Step::Resize:
            size.ws_col = next->Columns;
            size.ws_row = next->Rows;
            done = ioctl(master, TIOCSWINSZ, &size) == 0;
            break;
        }
        if (!done) break;
        ++next;
        continue;
      }
    }
    const std::int64_t left = deadline - MonotonicMs();
    if (left <= 0) {
      kill(pid, SIGKILL);
      break;
    }
    pollfd fd{master, POLLIN, 0};
    int ready_fds = poll(&fd, 1, static_cast<int>(std::min<std::int64_t>(left, 200)));
    if (ready_fds < 0 && errno != EINTR) break;
    if (ready_fds <= 0) continue;
    char buffer[4096];
    ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) break;  // EIO: the child has closed the terminal
    run.Output.append(buffer, static_cast<std::size_t>(n));
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (master >= 0) close(master);
  if (WIFEXITED(status)) run.ExitCode = WEXITSTATUS(status);
  return run;
}

// Once the output holds `ready`, the parent types F1.
ChildRun RunInPty(const ChildPlan& plan, std::string_view ready) {
  return RunSteps(plan, {{ready, Step::Type, kF1}});
}

int Count(const std::string& text, std::string_view part) {
  int count = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// What reached the normal screen after the terminal was restored.
std::string AfterRestore(const std::string& output) {
  const std::string leave_alternate = "\x1b[?1049l";
  auto at = output.rfind(leave_alternate);
  return at == std::string::npos ? std::string() : output.substr(at + leave_alternate.size());
}

TEST(TerminalSmokeTest, EscapeInACellReachesTheTerminalAsItsGlyph) {
  ChildRun run = RunInPty({ShowEscape}, kEscapeAsGlyph);
  EXPECT_EQ(run.ExitCode, kGotF1);
  EXPECT_EQ(run.Output.find(kRawEscape), std::string::npos);
  // On the screen, and left on the normal screen after the restore.
  EXPECT_EQ(Count(run.Output, kEscapeAsGlyph), 2);
  EXPECT_EQ(Count(run.Output, "╔═╗"), 2);
  EXPECT_NE(AfterRestore(run.Output).find(kEscapeAsGlyph + "\r\n╔═╗\r\n"), std::string::npos);
}

TEST(TerminalSmokeTest, WithoutUtf8TheGlyphIsAnAsciiLookAlike) {
  ChildRun run = RunInPty({ShowEscape, "C"}, kEscapeAsAscii);
  EXPECT_EQ(run.ExitCode, kGotF1);
  EXPECT_EQ(run.Output.find(kRawEscape), std::string::npos);
  EXPECT_EQ(Count(run.Output, kEscapeAsAscii), 2);
  // The frame in xterm's line-drawing set on the screen, in ASCII after it.
  EXPECT_NE(run.Output.find("lqk\x1b(B"), std::string::npos);
  EXPECT_NE(AfterRestore(run.Output).find("\r\n+=+\r\n"), std::string::npos);
}

TEST(TerminalSmokeTest, OnlyDirtyRowsAreDrawnAndTheKeyWaitPresentsFirst) {
  ChildRun run = RunInPty({ShowDirtyRows}, "ROW-FOUR");
  EXPECT_EQ(run.ExitCode, kGotF1);
  EXPECT_EQ(run.Output.find("ROW-TWO"), std::string::npos);
  EXPECT_NE(AfterRestore(run.Output).find("ROW-ONE\r\n\r\nROW-THREE\r\nROW-FOUR\r\n"),
            std::string::npos)
      << AfterRestore(run.Output);
}

TEST(TerminalSmokeTest, ClearedLastScreenLeavesNothing) {
  ChildRun run = RunInPty({ShowThenClear}, "SOON-GONE");
  EXPECT_EQ(run.ExitCode, kGotF1);
  const std::string after = AfterRestore(run.Output);
  EXPECT_EQ(after.find("SOON-GONE"), std::string::npos) << after;
  EXPECT_EQ(after.find('\n'), std::string::npos) << after;
}

TEST(TerminalSmokeTest, SmallTerminalAsksToBeEnlarged) {
  ChildRun run = RunSteps({ShowEscape, "C.UTF-8", 60, 20},
                          {{"Please enlarge the terminal to at least 80 x 25", Step::Type, kF1},
                           {"", Step::Pause, {}, 300},
                           {"", Step::Terminate}});
  // The F1 typed at the request acted on nothing: the key wait went on.
  EXPECT_EQ(run.ExitCode, kTerminated);
  // The cells never reach the small screen, only the normal one at the end.
  EXPECT_EQ(Count(run.Output, kEscapeAsGlyph), 1);
  EXPECT_NE(AfterRestore(run.Output).find(kEscapeAsGlyph), std::string::npos);
}

TEST(TerminalSmokeTest, KeysTypedWhileTooSmallAreNotActedOn) {
  ChildRun run = RunSteps({ShowEscape, "C.UTF-8", 60, 20},
                          {{"Please enlarge the terminal to at least 80 x 25", Step::Type, "A"},
                           {"", Step::Pause, {}, 300},
                           {"", Step::Resize, {}, 80, 25},
                           {kEscapeAsGlyph, Step::Type, kF1}});
  // Had the A been kept, it would be the key read after the enlargement.
  EXPECT_EQ(run.ExitCode, kGotF1);
  EXPECT_EQ(Count(run.Output, kEscapeAsGlyph), 2);
}

TEST(TerminalSmokeTest, GrowingToFullSizeDrawsTheWholeScreen) {
  ChildRun run = RunSteps({ShowEscape, "C.UTF-8", 60, 20},
                          {{"Please enlarge the terminal", Step::Resize, {}, 80, 25},
                           {kEscapeAsGlyph, Step::Type, kF1}});
  EXPECT_EQ(run.ExitCode, kGotF1);
  EXPECT_EQ(Count(run.Output, kEscapeAsGlyph), 2);
}

TEST(TerminalSmokeTest, TerminationSignalEndsTheKeyWait) {
  ChildRun run = RunSteps({ShowEscape}, {{kEscapeAsGlyph, Step::Terminate}});
  EXPECT_EQ(run.ExitCode, kTerminated);
  // The terminal was restored on the way out.
  EXPECT_NE(AfterRestore(run.Output).find(kEscapeAsGlyph), std::string::npos);
}

TEST(TerminalSmokeTest, HangUpEndsTheKeyWait) {
  ChildRun run = RunSteps({ShowEscape}, {{kEscapeAsGlyph, Step::HangUp}});
  EXPECT_EQ(run.ExitCode, kHungUp);
}

TEST(TerminalSmokeTest, TerminationHandlerRestoresTheTerminalOnce) {
  ChildRun run = RunSteps({EndByFatalError}, {});
  // Waiting for a key on the restored terminal ends as a hang-up would.
  EXPECT_EQ(run.ExitCode, kHungUp);
  EXPECT_EQ(Count(run.Output, "\x1b[?1049l"), 1);
  const std::string after = AfterRestore(run.Output);
  // Rows 1 to 24 are blank lines above the report.
  EXPECT_EQ(Count(after, "\r\n"), 25) << after;
  EXPECT_NE(after.find("Runtime error 101 at SaveIndex.\r\n"), std::string::npos) << after;
}

TEST(TerminalSmokeTest, CtrlCIsAKeyNotAnEnd) {
  ChildRun run = RunSteps({ShowEscape}, {{kEscapeAsGlyph, Step::Type, "\x03\x1bOP"}});
  EXPECT_EQ(run.ExitCode, kGotCtrlCThenF1);
}

TEST(TerminalSmokeTest, SuspendHandsTheTerminalToAChildAndResumeRedraws) {
  ChildRun run = RunInPty({RunAChildProgram}, "CHILD-RAN");
  EXPECT_EQ(run.ExitCode, kGotF1);
  const auto first = run.Output.find("BEFORE-CHILD");
  const auto left = run.Output.find("\x1b[?1049l", first);
  // The child writes on the normal screen, with the usual line ends.
  const auto child = run.Output.find("CHILD-RAN\r\n", left);
  const auto again = run.Output.find("BEFORE-CHILD", child);
  const auto resumed = run.Output.find("AFTER-RESUME", child);
  EXPECT_NE(first, std::string::npos);
  EXPECT_NE(left, std::string::npos);
  EXPECT_NE(child, std::string::npos);
  ASSERT_NE(resumed, std::string::npos);
  EXPECT_LT(again, resumed) << "Resume did not draw the screen again";
}

TEST(TerminalSmokeTest, ToneRingsTheBellUnlessSilenced) {
  struct Case {
    const char* Sound;
    int Bells;
  };
  for (const Case& c : {Case{"on", 1}, Case{"off", 0}}) {
    SCOPED_TRACE(c.Sound);
    ChildPlan plan{BeepThenShow};
    plan.Sound = c.Sound;
    ChildRun run = RunInPty(plan, "AFTER-TONE");
    EXPECT_EQ(run.ExitCode, kGotF1);
    EXPECT_EQ(Count(run.Output, "\a"), c.Bells);
  }
}

}  // namespace
}  // namespace qdex::test
