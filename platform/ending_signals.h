// The signals that end a run: while an EndingSignals lives, each is noted
// instead of ending the program, and the next wait point throws
// TerminateRequest (ThrowIfEndingSignal), so the program ends as a hang-up
// does: terminal restored, changes kept. A closed pipe is an error return,
// not the end; a file grown past the size limit is a failed write, not a
// silent death.
#pragma once

#include <csignal>
#include <cstddef>

namespace qdex {

class EndingSignals {
 public:
  EndingSignals();
  ~EndingSignals();
  EndingSignals(const EndingSignals&) = delete;
  EndingSignals& operator=(const EndingSignals&) = delete;

  // A child program inherits an ignored SIGPIPE: give it the usual one
  // while it runs, and ignore it again after.
  void RestorePipe();
  void IgnorePipe();

 private:
  static constexpr std::size_t kCount = 7;
  struct sigaction old_ending_[kCount] {};
  struct sigaction old_xfsz_ {};
  struct sigaction old_pipe_ {};
};

// Throws TerminateRequest for an ending signal noted since the last call.
void ThrowIfEndingSignal();

}  // namespace qdex
