// The simulated Hayes modem as a program of its own, for trying QDEX by
// hand or from a script:
//
//   qdex_modem_sim --link PATH [--answers BUSY,NO CARRIER,,OK]
//                  [--answer-delay MS] [--log FILE] [--hangups N]
//
// PATH becomes a symbolic link to the modem's pseudo-terminal (give it to
// QDEX as QDEX_COM1). Dial commands are answered from the list in order
// (an empty entry stays silent), MS after the command; without
// --answer-delay, as a modem that dials half a second per character and
// then listens for two seconds, which is after QDEX has flushed the line. Every byte received is
// written to FILE as it comes. The program ends after N hang-ups, or on SIGINT or SIGTERM.

#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "tests/support/hayes_modem.h"

namespace {

volatile std::sig_atomic_t stop = 0;
extern "C" void Stop(int) { stop = 1; }

std::vector<std::string> SplitAnswers(const std::string& list) {
  std::vector<std::string> answers;
  std::string::size_type start = 0;
  for (;;) {
    std::string::size_type comma = list.find(',', start);
    answers.push_back(list.substr(start, comma - start));
    if (comma == std::string::npos) return answers;
    start = comma + 1;
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::string link;
  std::string log;
  std::vector<std::string> answers;
  int delay = -1;
  int hangups = -1;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string option = argv[i];
    std::string value = argv[i + 1];
    if (option == "--link") {
      link = value;
    } else if (option == "--answers") {
      answers = SplitAnswers(value);
    } else if (option == "--answer-delay") {
      delay = std::atoi(value.c_str());
    } else if (option == "--log") {
      log = value;
    } else if (option == "--hangups") {
      hangups = std::atoi(value.c_str());
    } else {
      std::cerr << "unknown option " << option << "\n";
      return 2;
    }
  }
  if (link.empty()) {
    std::cerr << "usage: qdex_modem_sim --link PATH [--answers A,B,...] [--answer-delay MS]"
                 " [--log FILE] [--hangups N]\n";
    return 2;
  }
  std::signal(SIGINT, Stop);
  std::signal(SIGTERM, Stop);
  qdex::test::HayesModem modem;
  modem.ScriptDialAnswers(answers);
  if (delay >= 0) {
    modem.SetDialAnswerDelay(delay);
  } else {
    modem.SetDialAnswerDelay(2'000, 500);
  }
  ::unlink(link.c_str());
  if (::symlink(modem.SlavePath().c_str(), link.c_str()) != 0) {
    std::cerr << "cannot make " << link << "\n";
    return 1;
  }
  std::cout << modem.SlavePath() << std::endl;
  std::size_t logged = 0;
  while (stop == 0 && (hangups < 0 || modem.Hangups() < hangups)) {
    modem.WaitForReceivedSize(logged + 1, 50);
    std::string received = modem.Received();
    if (!log.empty() && received.size() > logged) {
      std::ofstream out(log, std::ios::binary | std::ios::app);
      out << received.substr(logged);
      logged = received.size();
    }
  }
  std::string received = modem.Received();
  if (!log.empty() && received.size() > logged) {
    std::ofstream out(log, std::ios::binary | std::ios::app);
    out << received.substr(logged);
  }
  ::unlink(link.c_str());
  return 0;
}
