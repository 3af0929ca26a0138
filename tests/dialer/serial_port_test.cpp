// The host terminal device as a serial line: settings staged and read
// back, refused where the device cannot keep them, and the previous
// settings put back at close.

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <string>

#include "platform/serial_port.h"
#include "tests/support/hayes_modem.h"

#include <gtest/gtest.h>

namespace qdex::test {
namespace {

struct StageCase {
  char Parity;
  int DataBits;
  int StopBits;
  tcflag_t Expected;  // of CSIZE | PARENB | PARODD | CMSPAR | CSTOPB
};

TEST(StageSerialLineTest, EverySettingHasItsHostFlags) {
  const StageCase cases[] = {
      {'N', 8, 1, CS8},
      {'O', 7, 1, CS7 | PARENB | PARODD},
      {'E', 7, 2, CS7 | PARENB | CSTOPB},
      {'M', 5, 1, CS5 | PARENB | PARODD | CMSPAR},
      {'S', 6, 2, CS6 | PARENB | CMSPAR | CSTOPB},
  };
  for (const StageCase& c : cases) {
    termios t{};
    ASSERT_TRUE(StageSerialLine({300, c.Parity, c.DataBits, c.StopBits}, t)) << c.Parity;
    EXPECT_EQ(t.c_cflag & (CSIZE | PARENB | PARODD | CMSPAR | CSTOPB), c.Expected) << c.Parity;
    EXPECT_NE(t.c_cflag & CLOCAL, 0u) << "no carrier is awaited";
    EXPECT_NE(t.c_cflag & CREAD, 0u);
    EXPECT_EQ(t.c_cflag & CRTSCTS, 0u);
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u) << "raw";
    EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B300));
  }
  termios t{};
  t.c_cflag = 0x1234;
  EXPECT_FALSE(StageSerialLine({300, 'n', 8, 1}, t));
  EXPECT_FALSE(StageSerialLine({300, 'N', 9, 1}, t));
  EXPECT_FALSE(StageSerialLine({300, 'N', 8, 3}, t));
  EXPECT_FALSE(StageSerialLine({301, 'N', 8, 1}, t)) << "no host speed";
  EXPECT_EQ(t.c_cflag, 0x1234u) << "untouched on refusal";
}

TEST(SerialPortTest, OpenSetsTheLineAndCloseGivesBackTheOldSettings) {
  HayesModem modem_sim;
  termios before{};
  {
    int fd = ::open(modem_sim.SlavePath().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    ::tcgetattr(fd, &before);
    ::close(fd);
  }
  SerialOpenResult opened = OpenSerialPort(modem_sim.SlavePath(), {300, 'N', 8, 1}, true);
  ASSERT_TRUE(opened.Port) << opened.Reason;
  termios during{};
  ::tcgetattr(opened.Port->Fd(), &during);
  EXPECT_EQ(cfgetospeed(&during), static_cast<speed_t>(B300));
  EXPECT_EQ(during.c_lflag & ICANON, 0u);
  EXPECT_NE(::fcntl(opened.Port->Fd(), F_GETFL) & O_NONBLOCK, 0);
  // A second opener is refused while the line is held.
  SerialOpenResult second = OpenSerialPort(modem_sim.SlavePath(), {300, 'N', 8, 1}, true);
  EXPECT_FALSE(second.Port);
  EXPECT_EQ(second.Reason, "is in use by another program");
  opened.Port->Close(true);
  EXPECT_FALSE(opened.Port->IsOpen());

  int fd = ::open(modem_sim.SlavePath().c_str(), O_RDWR | O_NOCTTY);
  termios after{};
  ::tcgetattr(fd, &after);
  ::close(fd);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(cfgetospeed(&after), cfgetospeed(&before));
}

// A pseudo-terminal keeps 8 data bits without parity whatever it is told:
// what it does not keep refuses the open, as a UART refuses what it
// cannot do.
TEST(SerialPortTest, SettingsTheDeviceDoesNotKeepRefuseTheOpen) {
  HayesModem modem_sim;
  SerialOpenResult opened = OpenSerialPort(modem_sim.SlavePath(), {300, 'E', 7, 1}, true);
  EXPECT_FALSE(opened.Port);
  EXPECT_EQ(opened.Reason, "cannot be set to 300 baud E71");
  // And the device is free again.
  SerialOpenResult fine = OpenSerialPort(modem_sim.SlavePath(), {300, 'N', 8, 1}, true);
  EXPECT_TRUE(fine.Port) << fine.Reason;
}

}  // namespace
}  // namespace qdex::test
