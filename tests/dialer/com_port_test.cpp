// The serial port driver over a pseudo-terminal: argument checks, the
// rings and their limits, the background thread, and the close on every
// way out.

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "dialer/com_port.h"
#include "platform/pc_error.h"
#include "runtime/program.h"
#include "tests/support/hayes_modem.h"
#include "tests/support/headless_console.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

namespace qdex::test {
namespace {

// Drives the Com* functions on a ComPortTable against a pseudo-terminal whose path is put in a
// QDEX_COMn variable before the port is opened. Bytes given to ComWrite wait in the transmit ring
// until the device takes them; bytes sent from the far side gather in the receive ring until
// ComGet takes them out. Both happen in the background, so the tests wait for a state
// (ComWaitReceive, ComWaitQuiet, WaitForHeld) before they check it. Most tests let a HayesModem
// answer on the far side; the others hold that side themselves, lock the device from a child
// process, or start the modem as a separate program.
struct OpenCase {
  const char* Name;
  int Port;
  char Parity;
  int DataBits;
  int StopBits;
  std::int16_t ReceiveSize;
  std::int16_t TransmitSize;
  bool Opens;
};

// GoogleTest finds this overload through the argument's namespace, so a failure names the case
// instead of dumping the bytes of the struct.
void PrintTo(const OpenCase& c, std::ostream* os) { *os << c.Name; }

// The order of the members matters: the modem comes first because its path fills the variables,
// and the table comes last so that it is destroyed first, while the device still exists. Both
// variables lead to the same device.
class ComOpenTest : public ::testing::TestWithParam<OpenCase> {
 protected:
  HayesModem modem_sim;
  ScopedEnv com1{"QDEX_COM1", modem_sim.SlavePath()};
  ScopedEnv com4{"QDEX_COM4", modem_sim.SlavePath()};
  ComPortTable ports;
};

// The device's own settings: its speed.
speed_t DeviceSpeed(const std::string& path) {
  // A second descriptor, apart from the driver's own, shows what the device really holds. O_NOCTTY
  // keeps the terminal from becoming the test's controlling one.
  int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  // Zeroed, so that a failed tcgetattr gives speed 0 and not stray memory.
  termios t{};
  ::tcgetattr(fd, &t);
  ::close(fd);
  return cfgetospeed(&t);
}

TEST_P(ComOpenTest, ArgumentsAreCheckedBeforeTheDeviceIsTouched) {
  const OpenCase& c = GetParam();
  const speed_t before = DeviceSpeed(modem_sim.SlavePath());
  // The open below asks for 300 baud. If the device already ran at that speed, the comparisons
  // before and after would pass without proving anything.
  ASSERT_NE(before, static_cast<speed_t>(B300));
  bool opened = ComOpen(ports, c.Port, 300, c.Parity, c.DataBits, c.StopBits, c.ReceiveSize,
                        c.TransmitSize, true);
  EXPECT_EQ(opened, c.Opens);
  // Asked with port numbers outside the table too (0, 5 and 15), where the answer must be a plain
  // false.
  EXPECT_EQ(ComIsOpen(ports, c.Port), c.Opens);
  if (c.Opens) {
    EXPECT_EQ(DeviceSpeed(modem_sim.SlavePath()), static_cast<speed_t>(B300)) << "while open";
    ComClose(ports, c.Port, true);
  }
  EXPECT_FALSE(ComIsOpen(ports, c.Port));
  // One check covers both paths: a refused open must not have changed the speed, and an accepted
  // one must have had it restored by ComClose.
  EXPECT_EQ(DeviceSpeed(modem_sim.SlavePath()), before)
      << "refused before the device was touched, or its settings put back at close";
}

// Limits are tested from both sides: ports 1 and 4 open while 0 and 5 do not, and rings of 128 and
// 64 bytes open while 127 or 63 is refused. Data bits of 4 and 9 and stop bits of 0 and 3 are
// refused, and the parity letter is neither folded to upper case nor given a default.
INSTANTIATE_TEST_SUITE_P(
    Arguments, ComOpenTest,
    ::testing::Values(OpenCase{"Com1", 1, 'N', 8, 1, 256, 256, true},
                      OpenCase{"Com4", 4, 'N', 8, 1, 256, 256, true},
                      OpenCase{"SmallestRings", 1, 'N', 8, 1, 128, 64, true},
                      OpenCase{"NulParity", 1, '\0', 8, 1, 256, 256, false},
                      OpenCase{"Port0", 0, 'N', 8, 1, 256, 256, false},
                      OpenCase{"Port5", 5, 'N', 8, 1, 256, 256, false},
                      OpenCase{"Port15", 15, 'N', 8, 1, 256, 256, false},
                      OpenCase{"ReceiveRing127", 1, 'N', 8, 1, 127, 256, false},
                      OpenCase{"TransmitRing63", 1, 'N', 8, 1, 256, 63, false},
                      OpenCase{"LowerCaseParity", 1, 'n', 8, 1, 256, 256, false},
                      OpenCase{"UnknownParity", 1, 'X', 8, 1, 256, 256, false},
                      OpenCase{"FourDataBits", 1, 'N', 4, 1, 256, 256, false},
                      OpenCase{"NineDataBits", 1, 'N', 9, 1, 256, 256, false},
                      OpenCase{"NoStopBits", 1, 'N', 8, 0, 256, 256, false},
                      OpenCase{"ThreeStopBits", 1, 'N', 8, 3, 256, 256, false}),
    [](const ::testing::TestParamInfo<OpenCase>& param_info) {
      // The name becomes part of the test's name, so it must be unique in the list and hold
      // letters, digits or underscores, without spaces.
      return std::string(param_info.param.Name);
    });

// Until the port's receive ring holds count bytes.
bool WaitForHeld(ComPortState& state, int count) {
  // The ring is shared with the driver's thread. The wait gives the lock up while it sleeps, so
  // that thread can add bytes.
  std::unique_lock<std::mutex> lock(state.Lock);
  // The count is tested before the first sleep, so bytes already held return at once. After ten
  // seconds the result is the last test of the count, false if too few came.
  return state.Changed.wait_for(lock, std::chrono::seconds(10),
                                [&] { return state.Receive.Count >= count; });
}

class ComPortTest : public ::testing::Test {
 protected:
  // The assertion leaves this helper, not the test that called it; a test goes on after a failed
  // open.
  void Open(std::int16_t receive = 256, std::int16_t transmit = 256, bool raise = true) {
    ASSERT_TRUE(ComOpen(ports, 1, 300, 'N', 8, 1, receive, transmit, raise)) << ports.LastOpenError;
  }
  // Slots count from 0, so port 1 is slot 0. Call it with the port open, and again after a reopen,
  // since a reopen makes a new state.
  ComPortState& State() { return *ports.Slots[0]; }

  HayesModem modem_sim;
  ScopedEnv com1{"QDEX_COM1", modem_sim.SlavePath()};
  ComPortTable ports;
};

// A pseudo-terminal keeps no parity, so these lines end at the device; what
// counts is that the driver let them through to it.
TEST_F(ComPortTest, EveryLineTheUartCouldTakeReachesTheDevice) {
  struct Line {
    char Parity;
    int DataBits;
    int StopBits;
  };
  for (const Line& line : {Line{'O', 7, 1}, Line{'E', 7, 2}, Line{'M', 5, 1}, Line{'S', 6, 2}}) {
    // Cleared so that the message of the line before cannot satisfy the check below.
    ports.LastOpenError.clear();
    EXPECT_FALSE(ComOpen(ports, 1, 300, line.Parity, line.DataBits, line.StopBits, 256, 256, true));
    // The wording tells the two refusals apart: this message comes from trying to set the device,
    // so the line passed the argument checks first.
    EXPECT_NE(ports.LastOpenError.find("cannot be set to"), std::string::npos)
        << line.Parity << line.DataBits << line.StopBits << ": " << ports.LastOpenError;
  }
}

TEST_F(ComPortTest, AnOpenPortRaisesDtrAndRtsOnlyWhenAsked) {
  Open();
  EXPECT_TRUE(State().Device->DtrRtsRaised());
  EXPECT_FALSE(ComOpen(ports, 1, 300, 'N', 8, 1, 256, 256, true)) << "already open";
  // The port must be closed first, since an open on an open port is refused, as just shown.
  ComClose(ports, 1, false);
  ASSERT_TRUE(ComOpen(ports, 1, 300, 'N', 8, 1, 256, 256, false));
  EXPECT_FALSE(State().Device->DtrRtsRaised());
}

TEST_F(ComPortTest, OperationsOnAClosedPortDoNothingAndFail) {
  // Any value but 255 would do: ComGet stores 255 for an empty ring on an open port, and 42 shows
  // that a closed port stores nothing.
  std::uint8_t byte = 42;
  EXPECT_FALSE(ComGet(ports, 1, byte));
  EXPECT_EQ(byte, 42) << "untouched when the port is not open";
  EXPECT_FALSE(ComPut(ports, 1, 'x'));
  // A closed port takes 0 bytes, while an empty string on an open port gives -1.
  EXPECT_EQ(ComWrite(ports, 1, "abc"), 0);
  EXPECT_FALSE(ComFlushInput(ports, 1));
  EXPECT_FALSE(ComGet(ports, 16, byte));
  // Closing a port that was never opened must simply return.
  ComClose(ports, 2, true);
  EXPECT_EQ(modem_sim.Received(), "");
}

TEST_F(ComPortTest, BytesBothWaysThroughTheRings) {
  Open();
  std::uint8_t byte = 0;
  EXPECT_FALSE(ComGet(ports, 1, byte));
  EXPECT_EQ(byte, 255) << "empty ring";
  EXPECT_EQ(ComWrite(ports, 1, ""), -1);
  EXPECT_EQ(ComWrite(ports, 1, "AT\r"), 3);
  ASSERT_TRUE(modem_sim.WaitForReceived("AT\r"));
  // The echo and the answer come back through the receive ring.
  std::string back;
  // The limit on rounds makes a missing answer fail at the comparison below and not hang the test.
  for (int i = 0; i < 1000 && back.find("OK\r\n") == std::string::npos; ++i) {
    if (ComGet(ports, 1, byte)) {
      back.push_back(static_cast<char>(byte));
    } else {
      ComWaitReceive(ports, 1, 10);
    }
  }
  // The echo "AT\r" comes first, then the answer "\r\nOK\r\n", which is why two carriage returns
  // stand together.
  EXPECT_EQ(back, "AT\r\r\nOK\r\n");
  modem_sim.SendToHost("zz");
  // Both bytes must be in the ring before the flush. One that arrived after it would be found by
  // the ComGet below.
  ASSERT_TRUE(WaitForHeld(State(), 2));
  EXPECT_TRUE(ComFlushInput(ports, 1));
  EXPECT_FALSE(ComGet(ports, 1, byte));
  // The flush puts both positions back to the start of the ring; it does not just move the read
  // position up to the write position.
  EXPECT_EQ(State().Receive.ReadPos, 0);
  EXPECT_EQ(State().Receive.WritePos, 0);
}

TEST_F(ComPortTest, FullReceiveRingDropsNewBytesAndKeepsThoseHeld) {
  Open(128, 64);
  modem_sim.SetEcho(false);
  std::string sent;
  // Printable characters from '!' to 'z', which the terminal passes as plain data. 300 bytes
  // against a ring of 128 leave 172 to be dropped.
  for (int i = 0; i < 300; ++i) sent.push_back(static_cast<char>('!' + i % 90));
  modem_sim.SendToHost(sent);
  // Nothing tells when the driver has dropped the last of the bytes that
  // found the ring full: the line quiet for a while does.
  ASSERT_TRUE(WaitForHeld(State(), 128));
  ComWaitQuiet(ports, 1, 100, 5000);
  std::string got;
  std::uint8_t byte = 0;
  while (ComGet(ports, 1, byte)) got.push_back(static_cast<char>(byte));
  // The oldest 128 bytes stay, in order: a full ring refuses new bytes and does not overwrite the
  // ones it holds.
  EXPECT_EQ(got, sent.substr(0, 128));
  // Room again: the next bytes are taken.
  modem_sim.SendToHost("next");
  ASSERT_TRUE(WaitForHeld(State(), 4));
  got.clear();
  while (ComGet(ports, 1, byte)) got.push_back(static_cast<char>(byte));
  // Exactly these four, so none of the 172 dropped bytes turns up late.
  EXPECT_EQ(got, "next");
}

// With nobody reading the modem's side, the device fills up, then the
// transmit ring: ComWrite queues what fits and never waits, and every byte
// it took reaches the line in order once it is read.
TEST(ComTransmitTest, FullTransmitRingTakesWhatFitsAndLosesNothing) {
  // The test holds the master side itself because a HayesModem would keep reading and the device
  // would never fill. O_NONBLOCK lets the read loop further down find nothing and go on.
  int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(master, 0);
  // The slave side has to be granted and unlocked before ComOpen can open it.
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  ScopedEnv com2("QDEX_COM2", ::ptsname(master));
  ComPortTable ports;
  ASSERT_TRUE(ComOpen(ports, 2, 300, 'N', 8, 1, 128, 64, true)) << ports.LastOpenError;
  std::string taken;
  // Starts at a full write so that the loop is entered; 0 later means that the ring had no room.
  std::int16_t last = 64;
  const auto start = std::chrono::steady_clock::now();
  for (int round = 0; round < 20000 && last > 0; ++round) {
    std::string chunk;
    // The alphabet goes on from the bytes accepted so far, so the expected stream has no break
    // even after a partial write. With 64 bytes taken, the next chunk starts at 64 % 26 = 12, the
    // letter 'm'.
    for (int i = 0; i < 64; ++i) chunk.push_back(static_cast<char>('a' + (taken.size() + i) % 26));
    last = ComWrite(ports, 2, chunk);
    ASSERT_GE(last, 0);
    // Counts just the accepted front of the chunk; the rest is made again in the next round.
    taken += chunk.substr(0, static_cast<std::size_t>(last));
    // The device takes the bytes until it is full; then they stay.
    if (last == 64) ComWaitQuiet(ports, 2, 0, 100);
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20)) << "never waits";
  // Tells a full ring from a loop that ran through its 20000 rounds.
  ASSERT_EQ(last, 0) << "the ring filled up";
  {
    std::lock_guard<std::mutex> lock(ports.Slots[1]->Lock);
    // All 64 places can be used; none is kept free to tell a full ring from an empty one.
    EXPECT_EQ(ports.Slots[1]->Transmit.Count, 64);
  }
  EXPECT_FALSE(ComPut(ports, 2, 'x'));
  std::string read_back;
  char buffer[4096];
  // Reading the master makes room in the device, and the bytes still in the ring follow. The port
  // therefore stays open until everything has been read.
  for (int i = 0; i < 100000 && read_back.size() < taken.size(); ++i) {
    ssize_t n = ::read(master, buffer, sizeof buffer);
    if (n > 0) {
      read_back.append(buffer, static_cast<std::size_t>(n));
    } else {
      pollfd p{master, POLLIN, 0};
      ::poll(&p, 1, 10);
    }
  }
  EXPECT_EQ(read_back.size(), taken.size());
  // Compared inside EXPECT_TRUE so that a failure does not print both long strings.
  EXPECT_TRUE(read_back == taken) << "the bytes in order, none lost";
  ComClose(ports, 2, true);
  ::close(master);
}

// In a real terminal the program's clock may run faster than the real
// one: a dial is answered after its dialing time on that clock, and never
// sooner in real time.
TEST_F(ComPortTest, DialIsAnsweredAfterItsDialingTimeOnTheProgramsClock) {
  modem_sim.SetProgramClockRate(20);
  // A base of 2,000 ms and 500 ms a character: "555" takes 3,500 ms on the program's clock, and
  // 3,500 / 20 = 175 ms in real time.
  modem_sim.SetDialAnswerDelay(2'000, 500);
  Open();
  // Taken before the write, so the measured time cannot come out shorter than the modem's delay.
  const auto sent = std::chrono::steady_clock::now();
  EXPECT_EQ(ComWrite(ports, 1, "ATDT555\r"), 8);
  std::string back;
  std::uint8_t byte = 0;
  while (back.find("OK\r\n") == std::string::npos) {
    if (ComGet(ports, 1, byte)) {
      back.push_back(static_cast<char>(byte));
    } else {
      // This wait is what ends the loop if no answer comes; the text so far is printed with the
      // failure.
      ASSERT_TRUE(ComWaitReceive(ports, 1, 10'000)) << back;
    }
  }
  EXPECT_EQ(back, "ATDT555\r\r\nOK\r\n");
  // Two seconds and three characters of half a second, at 20 times the
  // real rate.
  EXPECT_GE(std::chrono::steady_clock::now() - sent, std::chrono::milliseconds(175));
}

TEST_F(ComPortTest, CloseEndsTheThreadAndHangsUp) {
  Open();
  ComClose(ports, 1, true);
  EXPECT_FALSE(ComIsOpen(ports, 1));
  EXPECT_TRUE(modem_sim.WaitForHangups(1));
  // Open again: a fresh state, the line held again.
  Open();
  // Shows that the second open works in full: the bytes are queued and also carried to the modem.
  EXPECT_EQ(ComWrite(ports, 1, "ATH0\r"), 5);
  EXPECT_TRUE(modem_sim.WaitForReceived("ATH0\r"));
}

TEST_F(ComPortTest, TerminationHandlerClosesEveryOpenPort) {
  Open();
  std::ostringstream out;
  std::ostringstream err;
  ProgramSetup setup;
  setup.Name = "qdex";
  setup.OpenDevice = [] { return std::make_unique<HeadlessConsole>(); };
  setup.Out = &out;
  setup.Err = &err;
  // The body ends through FailPcError and returns no value. RunProgram is not handed the port
  // table, so the open port must be found by the termination handling.
  int code =
      RunProgram(setup, [](ProgramContext&) -> int { FailPcError("SaveIndex", kErrDiskWrite); });
  EXPECT_EQ(code, kErrDiskWrite);
  // Checked while the table still exists, so its destructor cannot be what closed the port.
  EXPECT_FALSE(ComIsOpen(ports, 1));
  EXPECT_TRUE(modem_sim.WaitForHangups(1));
}

TEST_F(ComPortTest, TableClosesItsPortsWhenTheProgramEnds) {
  {
    // A table apart from the fixture's. It goes out of scope with the port open and no ComClose,
    // so the hang-up must come from its destructor.
    ComPortTable scoped;
    ASSERT_TRUE(ComOpen(scoped, 1, 300, 'N', 8, 1, 256, 256, true));
  }
  EXPECT_TRUE(modem_sim.WaitForHangups(1));
}

TEST_F(ComPortTest, DeviceHeldByAnotherProgramIsRefused) {
  // Two pipes set the order: the child reports on the first that it holds the lock, and keeps it
  // until the parent closes the second.
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  int release[2];
  ASSERT_EQ(::pipe(release), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(release[1]);
    // Opened after the fork on purpose: flock belongs to the open file, and a descriptor inherited
    // from the parent would share its lock and not conflict with it.
    int fd = ::open(modem_sim.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    char ok = (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0) ? 'y' : 'n';
    [[maybe_unused]] ssize_t w = ::write(ready[1], &ok, 1);
    char c;
    // Blocks until the parent closes its write end. The child closed its own copy above, or the
    // end of the pipe would never be seen.
    [[maybe_unused]] ssize_t r = ::read(release[0], &c, 1);
    ::_exit(0);
  }
  char ok = 0;
  // Waits for the child's report, so the open below cannot run before the lock is taken.
  ASSERT_EQ(::read(ready[0], &ok, 1), 1);
  ASSERT_EQ(ok, 'y');
  EXPECT_FALSE(ComOpen(ports, 1, 300, 'N', 8, 1, 256, 256, true));
  EXPECT_EQ(ports.LastOpenError, modem_sim.SlavePath() + " is in use by another program");
  EXPECT_FALSE(ComIsOpen(ports, 1));
  EXPECT_FALSE(ComPut(ports, 1, 'A'));
  ::close(release[1]);
  // The lock goes when the child's descriptor closes at its exit, so the child is waited for
  // before the port is tried again.
  int status = 0;
  ::waitpid(child, &status, 0);
  ::close(ready[0]);
  ::close(ready[1]);
  ::close(release[0]);
  // Let go by the other program: the port opens.
  EXPECT_TRUE(ComOpen(ports, 1, 300, 'N', 8, 1, 256, 256, true)) << ports.LastOpenError;
  // A successful open also clears the message left by the refused one.
  EXPECT_TRUE(ports.LastOpenError.empty());
  EXPECT_EQ(modem_sim.Received(), "") << "nothing was sent while the line was not ours";
}

struct DeviceCase {
  const char* Name;
  const char* Path;  // null: a regular file
  const char* Reason;
};

TEST(ComDeviceTest, DevicesThatCannotServeGiveTheirReason) {
  TempDir dir;
  WriteBytes(dir.File("plain"), {'x'});
  const DeviceCase cases[] = {
      {"Missing", "/nonexistent/ttyS9", "does not exist"},
      {"RegularFile", nullptr, "is not a terminal device"},
  };
  for (const DeviceCase& c : cases) {
    // The variable and the table are made anew for each case, so no message is carried over. The
    // expected text is the path, a space and the reason.
    std::string path = c.Path != nullptr ? c.Path : dir.File("plain");
    ScopedEnv com3("QDEX_COM3", path);
    ComPortTable ports;
    EXPECT_FALSE(ComOpen(ports, 3, 300, 'N', 8, 1, 256, 256, true)) << c.Name;
    EXPECT_EQ(ports.LastOpenError, path + " " + c.Reason) << c.Name;
    EXPECT_FALSE(ComIsOpen(ports, 3));
  }
}

}  // namespace
}  // namespace qdex::test

namespace qdex::test {
namespace {

// The modem as a program of its own answers through its link and logs
// what it got; it ends after the hang-up.
TEST(ModemProgramTest, AnswersThroughItsLinkAndEndsAfterTheHangUp) {
  TempDir dir;
  const std::string program = std::string(QDEX_BUILD_DIR) + "/bin/qdex_modem_sim";
  const std::string link = dir.File("modem");
  const std::string log = dir.File("modem.log");
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Keeps the program's standard output out of the test's own.
    int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, STDOUT_FILENO);
    ::execl(program.c_str(), program.c_str(), "--link", link.c_str(), "--log", log.c_str(),
            "--hangups", "1", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  bool linked = false;
  // The link appears when the program is ready, so it is polled for up to 1000 times 10 ms, about
  // ten seconds. access follows a symbolic link, so one without a target still counts as missing.
  for (int i = 0; i < 1000 && !linked; ++i) {
    linked = ::access(link.c_str(), F_OK) == 0;
    if (!linked) {
      // With no descriptors to watch, poll is just a 10 ms sleep.
      pollfd none{};
      ::poll(&none, 0, 10);
    }
  }
  ASSERT_TRUE(linked);
  {
    ScopedEnv com1("QDEX_COM1", link);
    ComPortTable ports;
    ASSERT_TRUE(ComOpen(ports, 1, 300, 'N', 8, 1, 256, 256, true)) << ports.LastOpenError;
    EXPECT_EQ(ComWrite(ports, 1, "ATZ\r"), 4);
    std::string back;
    std::uint8_t byte = 0;
    for (int i = 0; i < 1000 && back.find("OK") == std::string::npos; ++i) {
      if (ComGet(ports, 1, byte)) {
        back.push_back(static_cast<char>(byte));
      } else {
        ComWaitReceive(ports, 1, 10);
      }
    }
    // The loop stops as soon as "OK" is complete, so the line end after it is not part of the
    // text.
    EXPECT_EQ(back, "ATZ\r\r\nOK");
    // This is the one hang-up that "--hangups 1" asks for; it has to come before the waitpid,
    // which blocks until the program ends.
    ComClose(ports, 1, true);
  }
  int status = -1;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // Read after the program has ended, when the log is complete. It holds what the host sent,
  // without the modem's echo or answer.
  std::vector<std::uint8_t> logged = ReadBytes(log);
  EXPECT_EQ(std::string(logged.begin(), logged.end()), "ATZ\r");
}

}  // namespace
}  // namespace qdex::test
