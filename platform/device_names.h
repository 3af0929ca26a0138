// PC device names and the host destinations behind them: the serial ports
// COM1..COM4 and the print devices PRN, LPT1..LPT3, COM1, COM2, AUX, NUL.
// The environment (QDEX_<NAME>) names any other destination for each.
#pragma once

#include <string>
#include <string_view>

namespace qdex {

// The terminal device of serial port n (1 to 4): QDEX_COMn when set and not
// empty, else /dev/ttyS0 .. /dev/ttyS3. Empty for any other n.
std::string SerialDevicePath(int port);

// Where a print device's bytes go.
struct PrintDestination {
  enum class Kind {
    File,     // a path, opened for appending and created when missing
    Command,  // a command line whose standard input receives the bytes
    Invalid,  // cannot be opened
  };
  Kind Type = Kind::Invalid;
  std::string Text;  // the path, or the command line without its "|"
  friend bool operator==(const PrintDestination&, const PrintDestination&) = default;
};

// The destination of a print device name (any case). Only the environment
// can name a command; a name outside the device table is a plain file of
// that name in the current directory, and one that holds "/" or starts with
// "|" or "." (or is empty) cannot be opened.
PrintDestination PrintDestinationOf(std::string_view device_name);

}  // namespace qdex
