// A simulated Hayes-command modem on a pseudo-terminal, for tests. The
// program under test opens SlavePath() as its serial device. The modem
// echoes every byte, answers OK to commands at once, answers dial commands
// from a script (OK, BUSY, NO CARRIER, or "" for silence), records every
// byte it got and counts hang-ups.
//
// When a dial is answered: the program flushes what the modem sent before
// it reads the answer, so an answer must come after that flush.
// - In-process tests (AnswerWhenPolled): the answer waits until the
//   program next looks for a key, which the dialer does only while it
//   reads the answer, after its flush. No real-time gap is relied on.
// - A program in a real terminal: the answer comes after a delay given on
//   the program's clock, which may run faster than the real one
//   (SetProgramClockRate).
//
// Hang-up: a pseudo-terminal has no DTR line, so the modem takes the
// last close of the device by the program (the master side then reports
// POLLHUP) as the drop of DTR; that is what a real line sees when the
// program lets go of the port with DTR dropped.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/unique_fd.h"

namespace qdex::test {

class HeadlessConsole;

class HayesModem {
 public:
  HayesModem();
  ~HayesModem();
  HayesModem(const HayesModem&) = delete;
  HayesModem& operator=(const HayesModem&) = delete;

  const std::string& SlavePath() const { return slave_path_; }

  // Answers to the coming dial commands that do not end with ";", in order;
  // "" stays silent. Once the script has run out a dial is answered OK (a
  // dial that ends with ";" too).
  void ScriptDialAnswers(std::vector<std::string> answers);
  // Dial answers wait until the program looks for a key on console (tests
  // for one or waits for one) after the modem got the dial command. The
  // console must outlive the modem's use.
  void AnswerWhenPolled(HeadlessConsole& console);
  // Otherwise a dial is answered ms after the command, on the program's
  // clock (at once unless set), and per_character_ms later for each
  // character it dials, as a modem dials them before it listens.
  void SetDialAnswerDelay(int ms, int per_character_ms = 0);
  // The program's clock runs rate times as fast as the real one.
  void SetProgramClockRate(int rate);
  void SetEcho(bool on);
  // Bytes the modem sends on its own, as if from the line.
  void SendToHost(std::string_view bytes);

  std::string Received() const;
  // The command lines received (ended by CR; CR not included).
  std::vector<std::string> Commands() const;
  int Hangups() const;
  // Poll, bounded: true as soon as the condition holds.
  bool WaitForReceived(std::string_view text, int timeout_ms = 10'000) const;
  bool WaitForReceivedSize(std::size_t size, int timeout_ms = 10'000) const;
  bool WaitForHangups(int count, int timeout_ms = 10'000) const;
  // True once the modem has taken every byte that was written to the line
  // before the call: once the program has handed its last byte to the
  // device, Received() then holds everything it sent.
  bool WaitForLineTaken(int timeout_ms = 10'000);

 private:
  using Clock = std::chrono::steady_clock;
  struct Answer {
    Clock::time_point Due;
    std::string Text;
    bool Held = false;  // until the program looks for a key
  };
  void Serve();
  // Reads what the line holds; false when nothing was there.
  bool TakeFromLine(char* buffer, std::size_t size, bool echo);
  void TakeBytes(const char* data, std::size_t size);  // lock held
  void TakeLine(const std::string& line);              // lock held
  // An answer to command (upper case), a dial or not.
  void Schedule(const std::string& text, const std::string& command, bool dial);  // lock held
  void ReleaseHeldAnswers();
  void Wake();
  void WriteToHost(std::string_view bytes);

  UniqueFd master_;
  UniqueFd wake_;
  std::string slave_path_;
  mutable std::mutex lock_;
  mutable std::condition_variable changed_;
  bool stop_ = false;
  bool echo_ = true;
  bool answer_when_polled_ = false;
  int dial_answer_ms_ = 0;
  int dial_character_ms_ = 0;
  int clock_rate_ = 1;
  std::deque<std::string> script_;
  std::vector<Answer> answers_;
  std::string received_;
  std::string line_;
  std::vector<std::string> commands_;
  int hangups_ = 0;
  // Requests to take everything on the line, and how many are done.
  std::uint64_t take_requests_ = 0;
  std::uint64_t takes_done_ = 0;
  std::thread thread_;
};

}  // namespace qdex::test
