#include "dialer/bios_serial.h"

#include <poll.h>
#include <termios.h>

#include <chrono>
#include <thread>

#include "console/keyboard.h"
#include "platform/device_names.h"

namespace qdex {
namespace {

// How long one receive call waits for a character.
constexpr int kReceiveWaitMs = 10;
// How long one send call waits for room at the device.
constexpr int kSendWaitMs = 100;

constexpr unsigned kBiosBauds[8] = {110, 150, 300, 600, 1200, 2400, 4800, 9600};

SerialPort* DeviceOf(BiosSerial& bios, int index) {
  if (index < 0 || index >= static_cast<int>(bios.Devices.size())) return nullptr;
  return bios.Devices[static_cast<std::size_t>(index)].get();
}

SerialLine LineOf(std::uint8_t parameters) {
  SerialLine line;
  line.Baud = kBiosBauds[(parameters >> 5) & 7];
  switch ((parameters >> 3) & 3) {
    case 1:
      line.Parity = 'O';
      break;
    case 3:
      line.Parity = 'E';
      break;
    default:
      line.Parity = 'N';
      break;
  }
  line.StopBits = (parameters & 0x04) != 0 ? 2 : 1;
  line.DataBits = 5 + (parameters & 3);
  return line;
}

bool WaitFor(int fd, short events, int ms) {
  pollfd p{fd, events, 0};
  return ::poll(&p, 1, ms) > 0 && (p.revents & events) != 0;
}

}  // namespace

BiosSerial::BiosSerial() : OnEnd([this] { BiosSerialCloseAll(*this); }) {}

BiosSerial::~BiosSerial() { BiosSerialCloseAll(*this); }

void BiosSerialCloseAll(BiosSerial& bios) {
  for (auto& device : bios.Devices) {
    if (device) device->Close(true);
    device.reset();
  }
}

std::uint8_t BiosSerialInit(BiosSerial& bios, int index, std::uint8_t parameters) {
  if (index < 0 || index >= static_cast<int>(bios.Devices.size())) return kBiosTimeOut;
  auto& device = bios.Devices[static_cast<std::size_t>(index)];
  // Initialising again sets the line again.
  if (device) device->Close(false);
  device.reset();
  const std::string path = SerialDevicePath(index + 1);
  SerialOpenResult opened = OpenSerialPort(path, LineOf(parameters), true);
  if (!opened.Port) {
    bios.LastOpenError = path + " " + opened.Reason;
    return kBiosTimeOut;
  }
  bios.LastOpenError.clear();
  device = std::move(opened.Port);
  bios.Bauds[static_cast<std::size_t>(index)] = LineOf(parameters).Baud;
  return kBiosLineReady;
}

std::uint8_t BiosSerialSend(BiosSerial& bios, int index, std::uint8_t ch) {
  SerialPort* device = DeviceOf(bios, index);
  if (device == nullptr) return kBiosTimeOut;
  // A UART that nobody reads while it sends keeps no more than its last
  // received character: what came in before this one is overrun.
  ::tcflush(device->Fd(), TCIFLUSH);
  for (int tries = 0; tries < 2; ++tries) {
    ssize_t n = device->Write(&ch, 1);
    if (n == 1) {
      // Ten bits per character; the modem's echo of it comes meanwhile
      // and is overrun by the next send.
      unsigned baud = bios.Bauds[static_cast<std::size_t>(index)];
      std::this_thread::sleep_for(std::chrono::milliseconds(10000 / (baud > 0 ? baud : 300) + 1));
      return kBiosLineReady;
    }
    if (n < 0 || !WaitFor(device->Fd(), POLLOUT, kSendWaitMs)) break;
  }
  return kBiosTimeOut;
}

BiosReceived BiosSerialReceive(BiosSerial& bios, Console& con, int index) {
  BiosReceived received;
  const std::int64_t start = con.Device.NowMs();
  SerialPort* device = DeviceOf(bios, index);
  if (device != nullptr && WaitFor(device->Fd(), POLLIN, kReceiveWaitMs)) {
    std::uint8_t ch = 0;
    if (device->Read(&ch, 1) == 1) {
      received.Status = kBiosLineReady;
      received.Char = ch;
      return received;
    }
  }
  // The time-out takes its time on the console's clock too.
  std::int64_t left = kReceiveWaitMs - (con.Device.NowMs() - start);
  if (left > 0) Delay(con, static_cast<int>(left));
  return received;
}

std::uint8_t BiosSerialStatus(BiosSerial& bios, int index) {
  if (index < 0 || index >= static_cast<int>(bios.Devices.size())) return kBiosTimeOut;
  if (DeviceOf(bios, index) != nullptr) return kBiosLineReady;
  // Not initialised yet: the line is there when its device can be had.
  SerialOpenResult probe = OpenSerialPort(SerialDevicePath(index + 1), LineOf(kBios300N81), false);
  if (!probe.Port) {
    bios.LastOpenError = SerialDevicePath(index + 1) + " " + probe.Reason;
    return kBiosTimeOut;
  }
  probe.Port->Close(false);
  return kBiosLineReady;
}

}  // namespace qdex
