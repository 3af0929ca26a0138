// The console of a run without a terminal: it shows nothing, no key ever
// comes, and an ending signal is acted on at the next wait point.
#include "platform/detached_console.h"

#include <gtest/gtest.h>

#include <csignal>

namespace qdex::test {
namespace {

TEST(DetachedConsole, ShowsNothingAndAnswersEveryKeyWaitWithEscape) {
  auto console = OpenDetachedConsole();
  CellBuffer screen;
  // Rows are marked first, so the zero below can only come from Present.
  screen.DirtyRows = 0x1FFFFFF;
  console->Present(screen);
  EXPECT_EQ(screen.DirtyRows, 0u);
  EXPECT_FALSE(console->KeyWaiting());
  // A key wait returns at once although KeyWaiting has just said no, so a caller that waits for a
  // key cannot hang.
  EXPECT_EQ(console->ReadKey(), (KeyStroke{27, 0}));
  const std::int64_t before = console->NowMs();
  console->Tone(1000, 30);
  // Only a lower bound is checked, since a busy machine may make the wait longer.
  EXPECT_GE(console->NowMs() - before, 30) << "a silent tone still takes its time";
}

struct SignalCase {
  const char* Name;
  int Signal;
};

class DetachedSignalTest : public ::testing::TestWithParam<SignalCase> {};

TEST_P(DetachedSignalTest, EndsTheRunAtTheNextWaitAndIsGivenBackAfterwards) {
  // With a null new action sigaction only reads the current one, here before the console has
  // changed it.
  struct sigaction before {};
  sigaction(GetParam().Signal, nullptr, &before);
  {
    // The inner block ends the console's life before the handler is read again below.
    auto console = OpenDetachedConsole();
    // The default action of these signals would end the test program, so getting past this line
    // already shows that the console has its own handler in place.
    ASSERT_EQ(std::raise(GetParam().Signal), 0);
    try {
      console->KeyWaiting();
      FAIL() << "the signal was not acted on";
    } catch (const TerminateRequest& request) {
      EXPECT_EQ(request.Signal, GetParam().Signal);
    }
    // The request was used up by the first throw; a second one would leave the test as an uncaught
    // exception.
    EXPECT_FALSE(console->KeyWaiting()) << "acted on once";
  }
  struct sigaction after {};
  sigaction(GetParam().Signal, nullptr, &after);
  EXPECT_EQ(after.sa_handler, before.sa_handler);
}

INSTANTIATE_TEST_SUITE_P(Signals, DetachedSignalTest,
                         ::testing::Values(SignalCase{"HangUp", SIGHUP},
                                           SignalCase{"Interrupt", SIGINT},
                                           SignalCase{"Termination", SIGTERM}),
                         [](const auto& case_info) { return std::string(case_info.param.Name); });

TEST(DetachedConsole, ClosedPipeIsNoSignalWhileItRuns) {
  auto console = OpenDetachedConsole();
  struct sigaction pipe {};
  sigaction(SIGPIPE, nullptr, &pipe);
  // With SIGPIPE ignored, a write to a closed pipe fails with EPIPE instead of ending the program.
  EXPECT_EQ(pipe.sa_handler, SIG_IGN);
}

}  // namespace
}  // namespace qdex::test
