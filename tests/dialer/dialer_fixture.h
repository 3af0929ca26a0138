// The dialer against the simulated modem: QDEX_COM1 names the modem's
// pseudo-terminal, the console is headless with virtual time, the modem
// answers a dial once the program listens for the answer, and the
// settings are the defaults of a new data file with COM1 selected.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "console/console.h"
#include "console/keyboard.h"
#include "console/screen.h"
#include "dialer/com_port.h"
#include "dialer/modem.h"
#include "store/header.h"
#include "tests/support/hayes_modem.h"
#include "tests/support/headless_console.h"
#include "tests/support/temp_dir.h"

namespace qdex::test {

// A key gap long enough that the key does not arrive during any wait of
// the dialogue it is not meant for.
inline constexpr std::int64_t kLater = 600'000;

// Everything the program sent to the modem: every open port's ring has
// been handed to the line, and the modem has taken every byte on it.
inline std::string AllReceivedThrough(ComPortTable& ports, HayesModem& modem_sim) {
  for (int port = 1; port <= kComPortsUsable; ++port) ComWaitQuiet(ports, port, 0, 5000);
  EXPECT_TRUE(modem_sim.WaitForLineTaken());
  return modem_sim.Received();
}

inline DataFileHeader DefaultHeaderOnCom1() {
  DataFileHeader header;
  SetHeaderDefaults(header);
  header.ComPort = 0;
  return header;
}

class DialerTest : public ::testing::Test {
 protected:
  DialerTest() {
    InitScreen(con);
    modem_sim.AnswerWhenPolled(device);
  }

  // The port opened as start-up opens it.
  void OpenPort() {
    OpenModemPort(modem, header.ComPort);
    ASSERT_TRUE(UsesBiosSerial(modem) || ComIsOpen(ports, header.ComPort + 1)) << ScreenDump(con);
  }

  std::string AllReceived() { return AllReceivedThrough(ports, modem_sim); }

  std::string Row(int row) const { return ScreenRow(con, row); }

  HayesModem modem_sim;
  ScopedEnv com1{"QDEX_COM1", modem_sim.SlavePath()};
  HeadlessConsole device;
  Console con{device};
  DataFileHeader header = DefaultHeaderOnCom1();
  ComPortTable ports;
  Modem modem{con, header, ports};
};

inline std::string Centred(const std::string& text) {
  std::string row(80, ' ');
  int column = 40 - static_cast<int>(text.size() / 2);
  row.replace(static_cast<std::size_t>(column - 1), text.size(), text);
  return row;
}

inline std::string PaddedRow(std::string text) {
  text.resize(80, ' ');
  return text;
}

}  // namespace qdex::test
