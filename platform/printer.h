// The host side of a print device: a file or device opened for appending,
// or a command whose standard input receives the printed bytes.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "platform/device_names.h"

namespace qdex {

// How long a print command that has read everything it was given may take
// to end by itself once its input is closed, and how long it has after
// SIGTERM before SIGKILL.
inline constexpr int kPrintCommandGraceMs = 2000;
inline constexpr int kPrintCommandTermMs = 500;

// How a print destination came out once its output ended.
struct PrinterStatus {
  enum class Kind {
    Ok,
    CommandFailed,    // the command ended with a non-zero status or a signal
    CommandNotFound,  // the shell could not find or run the command
    CommandStopped,   // the command did not take every byte (it ended, or
                      // was ended with bytes still unread)
    CommandHung,      // it read everything but did not end in its grace time
  };
  Kind Type = Kind::Ok;
  int ExitCode = 0;  // the command's exit status, or 128 + its signal
  bool Failed() const { return Type != Kind::Ok; }
};

class PrinterOutput {
 public:
  virtual ~PrinterOutput() = default;
  // Hands bytes on and gives in *taken how many went: a file or device
  // takes them all (its write waits as any file write does); a command
  // takes, without waiting, what its pipe has room for, maybe none. 0 or
  // the host errno. Bytes a command no longer reads count as taken and are
  // dropped (its status tells at the end), which is not an error here.
  virtual int Write(std::span<const std::uint8_t> bytes, std::size_t* taken) = 0;
  // Waits at most ms for a command to make room for more bytes; returns at
  // once when it has room or has ended (a file never waits), early when a
  // signal arrives.
  virtual void WaitForRoom(int ms) = 0;
  // Bytes a command was given and has not read yet; 0 once it has ended,
  // and for a file.
  virtual std::size_t Unread() = 0;
  // A command that has already ended in failure, while output goes on;
  // nullopt while it runs or when it ended well. A file never ends early.
  virtual std::optional<PrinterStatus> EndedEarly() = 0;
  // Ends the output: closes the file, or closes the command's input and
  // reaps the command. A command that has read everything has
  // kPrintCommandGraceMs to end by itself; one that left bytes unread is
  // not waited for. One that has not ended then is ended, with its whole
  // process group: SIGTERM, and SIGKILL kPrintCommandTermMs later. A
  // failing close of a file gives its errno in *error.
  virtual PrinterStatus Close(int* error) = 0;
};

// Opens a destination: a file for appending (created with mode 0666 less
// the umask when missing), or "/bin/sh -c command" in a process group of
// its own, with its standard input a pipe and its standard output and error
// on /dev/null, so that nothing it says reaches the screen. Null with the
// host errno in *error when it cannot (an Invalid destination gives ENOENT).
std::unique_ptr<PrinterOutput> OpenPrinter(const PrintDestination& destination, int* error);

}  // namespace qdex
