/*
 * Records ending signals in a flag and turns them into an exception at a point the program
 * chooses, since a handler itself must not throw. EndingSignals installs the handlers and restores
 * the former actions when destroyed; ThrowIfEndingSignal reads and clears the flag.
 */
#include "platform/ending_signals.h"

#include "platform/console_device.h"

namespace qdex {
namespace {

// The signal that asked the run to end, 0 while none has arrived.
volatile std::sig_atomic_t pending_signal = 0;

extern "C" void NoteEndingSignal(int signal) { pending_signal = signal; }

constexpr int kEndingSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM};

void Ignore(int signal, struct sigaction* old) {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(signal, &ignore, old);
}

}  // namespace

EndingSignals::EndingSignals() {
  static_assert(sizeof kEndingSignals / sizeof kEndingSignals[0] == kCount);
  // Cleared before the handlers go in, so that a signal arriving during setup is kept.
  pending_signal = 0;
  struct sigaction note {};
  note.sa_handler = NoteEndingSignal;
  sigemptyset(&note.sa_mask);
  for (std::size_t i = 0; i < kCount; ++i) sigaction(kEndingSignals[i], &note, &old_ending_[i]);
  Ignore(SIGXFSZ, &old_xfsz_);
  IgnorePipe();
}

EndingSignals::~EndingSignals() {
  for (std::size_t i = 0; i < kCount; ++i) sigaction(kEndingSignals[i], &old_ending_[i], nullptr);
  sigaction(SIGXFSZ, &old_xfsz_, nullptr);
  RestorePipe();
}

void EndingSignals::RestorePipe() { sigaction(SIGPIPE, &old_pipe_, nullptr); }

// Overwrites old_pipe_, so a second call needs a RestorePipe before it, or the saved action would
// be the ignoring one.
void EndingSignals::IgnorePipe() { Ignore(SIGPIPE, &old_pipe_); }

void ThrowIfEndingSignal() {
  const int signal = pending_signal;
  if (signal != 0) {
    // Cleared first, so cleanup that reaches another wait point is not interrupted by the same
    // signal.
    pending_signal = 0;
    throw TerminateRequest{signal};
  }
}

}  // namespace qdex
