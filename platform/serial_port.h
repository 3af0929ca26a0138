// A host terminal device used as a serial line: raw mode at a given speed,
// parity, data and stop bits, the DTR and RTS lines, exclusive use while
// open, and the device's previous settings put back at close.
#pragma once

#include <termios.h>

#include <sys/types.h>
#include <cstddef>
#include <memory>
#include <string>

#include "platform/unique_fd.h"

namespace qdex {

// What the line is to be set to. Parity is one of N O E M S (mark and space
// use the host's stick-parity flag).
struct SerialLine {
  unsigned Baud = 300;
  char Parity = 'N';
  int DataBits = 8;
  int StopBits = 1;
};

// The termios speed for a baud rate, or 0 (B0) when the host has none.
speed_t SerialSpeedOf(unsigned baud);
// Stages line into t (raw mode, receiver on, modem status ignored). False,
// with t untouched, when a setting has no host equivalent.
bool StageSerialLine(const SerialLine& line, termios& t);

class SerialPort {
 public:
  // A port that is not open; OpenSerialPort gives open ones.
  SerialPort() = default;
  ~SerialPort();
  SerialPort(const SerialPort&) = delete;
  SerialPort& operator=(const SerialPort&) = delete;

  const std::string& Path() const { return path_; }
  // Non-blocking descriptor, for poll.
  int Fd() const { return fd_.Get(); }

  // Raises (true) or drops (false) DTR and RTS. Devices without modem
  // lines (pseudo-terminals) take the request as done.
  void SetDtrRts(bool on);
  bool DtrRtsRaised() const { return dtr_rts_; }

  // Non-blocking reads and writes: the count moved, 0 when nothing could
  // move now, -1 when the device has gone (hung up, or an error).
  ssize_t Read(void* data, std::size_t size);
  ssize_t Write(const void* data, std::size_t size);

  // Ends the use of the device: DTR and RTS dropped (or left raised), the
  // previous settings put back, the lock released, the descriptor closed.
  // The destructor closes with DTR and RTS dropped.
  void Close(bool drop_dtr_rts);
  bool IsOpen() const { return fd_.Valid(); }

 private:
  friend struct SerialOpener;

  std::string path_;
  UniqueFd fd_;
  termios previous_{};
  bool dtr_rts_ = false;
};

struct SerialOpenResult {
  std::unique_ptr<SerialPort> Port;  // null when the open failed
  // Why it failed, to follow the device's name: "is in use by another
  // program", "does not exist", ...
  std::string Reason;
};

// Opens path for exclusive use (an advisory flock and TIOCEXCL), never
// waiting for a carrier, sets the line and raises DTR and RTS when asked.
// A setting the device does not keep (read back after setting) refuses
// the open.
SerialOpenResult OpenSerialPort(const std::string& path, const SerialLine& line,
                                bool raise_dtr_rts);

}  // namespace qdex
