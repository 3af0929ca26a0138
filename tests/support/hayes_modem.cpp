/*
 * Runs the modem on a thread of its own. Serve polls the master side of the pseudo-terminal and an
 * eventfd, sends the answers that are due and passes incoming bytes through TakeFromLine,
 * TakeBytes and TakeLine, which queues replies with Schedule. The test's thread shares this state
 * under lock_, and calls Wake where the loop must look again before its timeout. The WaitFor
 * methods sleep on changed_, which the loop notifies once bytes, hang-ups or finished take
 * requests have been recorded.
 */
#include "tests/support/hayes_modem.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/eventfd.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <stdexcept>

#include "tests/support/headless_console.h"

namespace qdex::test {
namespace {

std::string Upper(std::string text) {
  // std::toupper is undefined for negative values other than EOF, hence the cast to unsigned char.
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

HayesModem::HayesModem() {
  // O_NONBLOCK is what lets the loops that drain the line end when it is empty, and WriteToHost
  // wait for room with a time limit. O_NOCTTY keeps the line from becoming the test's controlling
  // terminal.
  master_ = UniqueFd(::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (!master_ || ::grantpt(master_.Get()) != 0 || ::unlockpt(master_.Get()) != 0) {
    throw std::runtime_error("no pseudo-terminal for the modem");
  }
  char name[128] = {};
  if (::ptsname_r(master_.Get(), name, sizeof name) != 0) {
    throw std::runtime_error("no name for the modem's pseudo-terminal");
  }
  slave_path_ = name;
  // The line starts raw, as a serial device does: once the program has let
  // go of it, what the modem still sends is not echoed back by the line.
  termios t{};
  ::tcgetattr(master_.Get(), &t);
  ::cfmakeraw(&t);
  ::tcsetattr(master_.Get(), TCSANOW, &t);
  wake_ = UniqueFd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
  // Started last, because Serve uses both descriptors at once.
  thread_ = std::thread([this] { Serve(); });
}

HayesModem::~HayesModem() {
  {
    std::lock_guard<std::mutex> lock(lock_);
    stop_ = true;
  }
  // The loop may be sleeping without a timeout; without this wake-up the join could wait forever.
  Wake();
  thread_.join();
}

void HayesModem::Wake() {
  const std::uint64_t one = 1;
  // The result can be ignored: a write that would overflow the counter fails, but then the eventfd
  // is already readable and the loop wakes all the same.
  [[maybe_unused]] ssize_t n = ::write(wake_.Get(), &one, sizeof one);
}

void HayesModem::ScriptDialAnswers(std::vector<std::string> answers) {
  std::lock_guard<std::mutex> lock(lock_);
  script_.assign(answers.begin(), answers.end());
}

void HayesModem::AnswerWhenPolled(HeadlessConsole& console) {
  {
    std::lock_guard<std::mutex> lock(lock_);
    answer_when_polled_ = true;
  }
  // The listener keeps a pointer to this modem and the console has no way to drop it, so the
  // console must not look for keys once the modem is gone.
  console.OnKeyLook([this] { ReleaseHeldAnswers(); });
}

void HayesModem::ReleaseHeldAnswers() {
  bool released = false;
  {
    std::lock_guard<std::mutex> lock(lock_);
    const auto now = Clock::now();
    for (Answer& answer : answers_) {
      if (!answer.Held) continue;
      answer.Held = false;
      // Due now, so the next pass of Serve sends it. The wake-up below is needed because held
      // answers set no timeout for the loop.
      answer.Due = now;
      released = true;
    }
  }
  if (released) Wake();
}

void HayesModem::SetDialAnswerDelay(int ms, int per_character_ms) {
  std::lock_guard<std::mutex> lock(lock_);
  dial_answer_ms_ = ms;
  dial_character_ms_ = per_character_ms;
}

void HayesModem::SetProgramClockRate(int rate) {
  std::lock_guard<std::mutex> lock(lock_);
  // Schedule divides by the rate, so zero and negative values become 1.
  clock_rate_ = rate > 0 ? rate : 1;
}

void HayesModem::SetEcho(bool on) {
  std::lock_guard<std::mutex> lock(lock_);
  echo_ = on;
}

void HayesModem::SendToHost(std::string_view bytes) { WriteToHost(bytes); }

std::string HayesModem::Received() const {
  std::lock_guard<std::mutex> lock(lock_);
  return received_;
}

std::vector<std::string> HayesModem::Commands() const {
  std::lock_guard<std::mutex> lock(lock_);
  return commands_;
}

int HayesModem::Hangups() const {
  std::lock_guard<std::mutex> lock(lock_);
  return hangups_;
}

bool HayesModem::WaitForReceived(std::string_view text, int timeout_ms) const {
  std::unique_lock<std::mutex> lock(lock_);
  return changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                           [&] { return received_.find(text) != std::string::npos; });
}

bool HayesModem::WaitForReceivedSize(std::size_t size, int timeout_ms) const {
  std::unique_lock<std::mutex> lock(lock_);
  return changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                           [&] { return received_.size() >= size; });
}

bool HayesModem::WaitForHangups(int count, int timeout_ms) const {
  std::unique_lock<std::mutex> lock(lock_);
  return changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                           [&] { return hangups_ >= count; });
}

bool HayesModem::WaitForLineTaken(int timeout_ms) {
  std::unique_lock<std::mutex> lock(lock_);
  // Tickets count up, and one pass of the loop may settle several: with 3 and 4 both open,
  // takes_done_ goes to 4 and both callers return. Serve cannot look at the request before
  // wait_for lets go of the lock.
  const std::uint64_t ticket = ++take_requests_;
  Wake();
  return changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                           [&] { return takes_done_ >= ticket; });
}

void HayesModem::WriteToHost(std::string_view bytes) {
  // The program reads continuously; a full buffer only delays the rest.
  std::size_t done = 0;
  // A line that stays full costs up to 10 ms a try, so after about ten seconds the rest is dropped
  // instead of hanging the test.
  for (int tries = 0; done < bytes.size() && tries < 1000; ++tries) {
    ssize_t n = ::write(master_.Get(), bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EINTR) return;
    pollfd p{master_.Get(), POLLOUT, 0};
    ::poll(&p, 1, 10);
  }
}

void HayesModem::Schedule(const std::string& text, const std::string& command, bool dial) {
  Answer answer{Clock::now(), text};
  // Holding takes precedence over the delay: a held answer ignores both delay settings and waits
  // for ReleaseHeldAnswers.
  if (dial && answer_when_polled_) {
    answer.Held = true;
  } else if (dial) {
    // What it dials: the dial string after ATD and its tone or pulse
    // letter, without the ";" that returns to command state.
    std::size_t from = 3;
    if (from < command.size() && (command[from] == 'T' || command[from] == 'P')) ++from;
    std::int64_t characters = 0;
    for (std::size_t i = from; i < command.size(); ++i) {
      if (command[i] != ';') ++characters;
    }
    const std::int64_t ms = dial_answer_ms_ + characters * dial_character_ms_;
    // For ATDT5551234; with a delay of 2000 ms, 100 ms per character and rate 10, seven characters
    // give 2700 ms on the program's clock, and 2700 * 1000 / 10 = 270000 microseconds of real
    // time. Microseconds keep the fraction that a division in milliseconds would cut off.
    answer.Due += std::chrono::microseconds(ms * 1000 / clock_rate_);
  }
  answers_.push_back(answer);
}

void HayesModem::TakeLine(const std::string& line) {
  std::string command = Upper(line);
  std::size_t start = command.find_first_not_of(' ');
  if (start == std::string::npos) return;  // an empty line is no command
  command.erase(0, start);
  // Recorded as it came, with its case and leading blanks, and before the test for AT: a line that
  // is no AT command shows up in Commands() but gets no answer.
  commands_.push_back(line);
  if (command.rfind("AT", 0) != 0) return;
  const bool dial = command.rfind("ATD", 0) == 0;
  if (dial && command.find(';') == std::string::npos) {
    std::string answer = "OK";
    if (!script_.empty()) {
      answer = script_.front();
      script_.pop_front();
    }
    if (!answer.empty()) Schedule(answer, command, true);
    return;
  }
  // A dial that returns to command state, and every other command.
  Schedule("OK", command, dial);
}

void HayesModem::TakeBytes(const char* data, std::size_t size) {
  // A command may arrive in several reads, so line_ keeps the unfinished part between calls. LF is
  // left out of the line, which makes CR LF end one command and not two; received_ keeps both
  // bytes.
  received_.append(data, size);
  for (std::size_t i = 0; i < size; ++i) {
    char c = data[i];
    if (c == '\r') {
      TakeLine(line_);
      line_.clear();
    } else if (c != '\n') {
      line_.push_back(c);
    }
  }
}

bool HayesModem::TakeFromLine(char* buffer, std::size_t size, bool echo) {
  ssize_t n = ::read(master_.Get(), buffer, size);
  // Covers an empty line as well as a read error after a hang-up; the caller tells them apart by
  // the poll result.
  if (n <= 0) return false;
  std::lock_guard<std::mutex> lock(lock_);
  TakeBytes(buffer, static_cast<std::size_t>(n));
  // The echo goes out before any reply to the same bytes, because TakeBytes only queues replies
  // and Serve sends them on its next pass.
  if (echo) WriteToHost(std::string_view(buffer, static_cast<std::size_t>(n)));
  changed_.notify_all();
  return true;
}

void HayesModem::Serve() {
  char buffer[4096];
  bool hung_up = false;
  for (;;) {
    int timeout = -1;
    bool echo = true;
    std::uint64_t take_request = 0;
    {
      std::lock_guard<std::mutex> lock(lock_);
      if (stop_) return;
      echo = echo_;
      if (take_requests_ > takes_done_) take_request = take_requests_;
      auto now = Clock::now();
      std::vector<std::string> due;
      for (auto it = answers_.begin(); it != answers_.end();) {
        if (it->Held) {
          ++it;
        } else if (it->Due <= now) {
          due.push_back(it->Text);
          it = answers_.erase(it);
        } else {
          // Rounded up, since 0.4 ms cut to 0 would make poll return at once and the loop spin
          // until the answer is due. The smallest remaining time becomes the timeout.
          auto ms = std::chrono::ceil<std::chrono::milliseconds>(it->Due - now).count();
          timeout = timeout < 0 ? static_cast<int>(ms) : std::min(timeout, static_cast<int>(ms));
          ++it;
        }
      }
      for (const std::string& text : due) WriteToHost("\r\n" + text + "\r\n");
    }
    if (take_request != 0) {
      // A read that finds nothing first moves every byte still on its way
      // through the pseudo-terminal: what was written before the request
      // is taken once the line reads empty.
      while (TakeFromLine(buffer, sizeof buffer, echo)) {
      }
      std::lock_guard<std::mutex> lock(lock_);
      // Set to the number read at the top of the pass, not to the current take_requests_: a
      // request made during the draining may follow bytes that the last read missed, so it gets a
      // pass of its own.
      takes_done_ = take_request;
      changed_.notify_all();
      continue;
    }
    // While nobody holds the line, the master reports a hang-up without
    // end: look again every few milliseconds instead.
    if (hung_up && (timeout < 0 || timeout > 10)) timeout = 10;
    pollfd fds[2] = {{wake_.Get(), POLLIN, 0}, {master_.Get(), POLLIN, 0}};
    // After a hang-up only the eventfd is polled. fds[1].revents then stays 0 until the probe
    // below finds the line held again and fills it in.
    int ready = ::poll(fds, hung_up ? 1 : 2, timeout);
    if (ready < 0) continue;
    if ((fds[0].revents & POLLIN) != 0) {
      std::uint64_t count = 0;
      // Resets the counter, so several wake-ups count as one and the next poll can sleep again.
      [[maybe_unused]] ssize_t n = ::read(wake_.Get(), &count, sizeof count);
    }
    if (hung_up) {
      pollfd probe{master_.Get(), POLLIN, 0};
      ::poll(&probe, 1, 0);
      if ((probe.revents & POLLHUP) != 0) continue;
      hung_up = false;  // the line is held again
      fds[1].revents = probe.revents;
    }
    // After taking bytes the loop starts over, so that new replies are sent or timed. A hang-up
    // reported along with them is not lost, as the next poll reports it again.
    if ((fds[1].revents & POLLIN) != 0 && TakeFromLine(buffer, sizeof buffer, echo)) continue;
    if ((fds[1].revents & POLLHUP) != 0) {
      // The last bytes before the close may still be on their way: they
      // are taken before the hang-up counts.
      while (TakeFromLine(buffer, sizeof buffer, echo)) {
      }
      std::lock_guard<std::mutex> lock(lock_);
      // Counted once for each close, because hung_up keeps this branch from running again until
      // the line is held. The half-read command and all waiting answers go, so the next program to
      // open the line does not get them; the script and the records stay.
      ++hangups_;
      hung_up = true;
      line_.clear();
      answers_.clear();
      changed_.notify_all();
    }
  }
}

}  // namespace qdex::test
