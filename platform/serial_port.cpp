#include "platform/serial_port.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

namespace qdex {
namespace {

struct SpeedEntry {
  unsigned Baud;
  speed_t Speed;
};

constexpr SpeedEntry kSpeeds[] = {
    {50, B50},       {75, B75},         {110, B110},       {134, B134},       {150, B150},
    {200, B200},     {300, B300},       {600, B600},       {1200, B1200},     {1800, B1800},
    {2400, B2400},   {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},
    {57600, B57600}, {115200, B115200}, {230400, B230400}, {460800, B460800},
};

// The bits of c_cflag that carry the line's settings.
constexpr tcflag_t kLineBits = CSIZE | PARENB | PARODD | CMSPAR | CSTOPB;

std::string ReasonOfErrno(int error) {
  switch (error) {
    case ENOENT:
    case ENXIO:
    case ENODEV:
    case ENOTDIR:
      return "does not exist";
    case EACCES:
    case EPERM:
      return "permission denied (the dialout group may be missing)";
    case EBUSY:
    case EWOULDBLOCK:
      return "is in use by another program";
    case ENOTTY:
      return "is not a terminal device";
    case EIO:
      // A serial device node without a port behind it.
      return "has no port behind it";
    default:
      return std::string("cannot be opened: ") + std::strerror(error);
  }
}

std::string LineText(const SerialLine& line) {
  return std::to_string(line.Baud) + " baud " + line.Parity + std::to_string(line.DataBits) +
         std::to_string(line.StopBits);
}

void SleepThroughSignals(int ms) {
  timespec ts{ms / 1000, (ms % 1000) * 1'000'000L};
  while (::nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

}  // namespace

speed_t SerialSpeedOf(unsigned baud) {
  for (const SpeedEntry& entry : kSpeeds) {
    if (entry.Baud == baud) return entry.Speed;
  }
  return B0;
}

bool StageSerialLine(const SerialLine& line, termios& t) {
  speed_t speed = SerialSpeedOf(line.Baud);
  if (speed == B0) return false;
  tcflag_t size = 0;
  switch (line.DataBits) {
    case 5:
      size = CS5;
      break;
    case 6:
      size = CS6;
      break;
    case 7:
      size = CS7;
      break;
    case 8:
      size = CS8;
      break;
    default:
      return false;
  }
  tcflag_t parity = 0;
  switch (line.Parity) {
    case 'N':
      break;
    case 'O':
      parity = PARENB | PARODD;
      break;
    case 'E':
      parity = PARENB;
      break;
    case 'M':
      parity = PARENB | PARODD | CMSPAR;
      break;
    case 'S':
      parity = PARENB | CMSPAR;
      break;
    default:
      return false;
  }
  tcflag_t stop = 0;
  switch (line.StopBits) {
    case 1:
      break;
    case 2:
      stop = CSTOPB;
      break;
    default:
      return false;
  }
  termios staged = t;
  ::cfmakeraw(&staged);
  staged.c_cflag &= ~(kLineBits | CRTSCTS | HUPCL);
  // No carrier is awaited and no hardware flow control holds bytes back.
  staged.c_cflag |= size | parity | stop | CREAD | CLOCAL;
  staged.c_iflag &= ~(IXON | IXOFF | IXANY);
  staged.c_cc[VMIN] = 0;
  staged.c_cc[VTIME] = 0;
  ::cfsetispeed(&staged, speed);
  ::cfsetospeed(&staged, speed);
  t = staged;
  return true;
}

struct SerialOpener {
  static SerialOpenResult Open(const std::string& path, const SerialLine& line, bool raise) {
    SerialOpenResult result;
    termios staged{};
    // Settings without a host equivalent are refused before the device is
    // touched.
    if (!StageSerialLine(line, staged)) {
      result.Reason = "cannot be set to " + LineText(line);
      return result;
    }
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!fd) {
      result.Reason = ReasonOfErrno(errno);
      return result;
    }
    if (!::isatty(fd.Get())) {
      result.Reason = ReasonOfErrno(ENOTTY);
      return result;
    }
    // Another program's advisory lock, or its exclusive mode, means the line
    // is theirs: nothing is sent to it.
    if (::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) {
      result.Reason = ReasonOfErrno(errno == EWOULDBLOCK ? EBUSY : errno);
      return result;
    }
    auto port = std::make_unique<SerialPort>();
    if (::tcgetattr(fd.Get(), &port->previous_) != 0) {
      result.Reason = ReasonOfErrno(errno);
      return result;
    }
    ::ioctl(fd.Get(), TIOCEXCL);
    termios wanted = port->previous_;
    StageSerialLine(line, wanted);
    termios got{};
    if (::tcsetattr(fd.Get(), TCSANOW, &wanted) != 0 || ::tcgetattr(fd.Get(), &got) != 0 ||
        (got.c_cflag & kLineBits) != (wanted.c_cflag & kLineBits) ||
        ::cfgetospeed(&got) != ::cfgetospeed(&wanted)) {
      ::tcsetattr(fd.Get(), TCSANOW, &port->previous_);
      ::ioctl(fd.Get(), TIOCNXCL);
      result.Reason = "cannot be set to " + LineText(line);
      return result;
    }
    port->path_ = path;
    port->fd_ = std::move(fd);
    port->SetDtrRts(raise);
    result.Port = std::move(port);
    return result;
  }
};

SerialOpenResult OpenSerialPort(const std::string& path, const SerialLine& line,
                                bool raise_dtr_rts) {
  return SerialOpener::Open(path, line, raise_dtr_rts);
}

SerialPort::~SerialPort() { Close(true); }

void SerialPort::SetDtrRts(bool on) {
  if (!fd_) return;
  int bits = TIOCM_DTR | TIOCM_RTS;
  // A pseudo-terminal has no modem lines; the request is still taken.
  ::ioctl(fd_.Get(), on ? TIOCMBIS : TIOCMBIC, &bits);
  dtr_rts_ = on;
}

ssize_t SerialPort::Read(void* data, std::size_t size) {
  if (!fd_) return -1;
  ssize_t n = ::read(fd_.Get(), data, size);
  if (n > 0) return n;
  if (n < 0 && (errno == EAGAIN || errno == EINTR)) return 0;
  // End of file or an error: the other side has gone.
  return -1;
}

ssize_t SerialPort::Write(const void* data, std::size_t size) {
  if (!fd_) return -1;
  ssize_t n = ::write(fd_.Get(), data, size);
  if (n >= 0) return n;
  if (errno == EAGAIN || errno == EINTR) return 0;
  return -1;
}

void SerialPort::Close(bool drop_dtr_rts) {
  if (!fd_) return;
  // Bytes already handed to the device get a short while to leave; a line
  // that does not drain (flow held, nobody reading) never holds the close.
  bool drained = false;
  for (int waited = 0; waited < 500 && !drained; waited += 10) {
    int queued = 0;
    drained = ::ioctl(fd_.Get(), TIOCOUTQ, &queued) != 0 || queued <= 0;
    if (!drained) SleepThroughSignals(10);
  }
  if (!drained) ::tcflush(fd_.Get(), TCOFLUSH);
  termios restore = previous_;
  if (drop_dtr_rts) {
    SetDtrRts(false);
  } else {
    // Lines left raised stay raised: the close must not hang up.
    restore.c_cflag &= ~HUPCL;
  }
  ::tcsetattr(fd_.Get(), TCSANOW, &restore);
  ::ioctl(fd_.Get(), TIOCNXCL);
  fd_.Reset();
}

}  // namespace qdex
