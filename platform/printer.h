// The host side of a print device: a file or device opened for appending,
// or a command whose standard input receives the printed bytes.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "platform/device_names.h"

namespace qdex {

// How a print destination came out once its output ended.
struct PrinterStatus {
  enum class Kind {
    Ok,
    CommandFailed,    // the command ended with a non-zero status or a signal
    CommandNotFound,  // the shell could not find or run the command
    CommandStopped,   // the command ended well but did not take every byte
  };
  Kind Type = Kind::Ok;
  int ExitCode = 0;  // the command's exit status, or 128 + its signal
  bool Failed() const { return Type != Kind::Ok; }
};

class PrinterOutput {
 public:
  virtual ~PrinterOutput() = default;
  // Sends every byte; 0 or the host errno. Bytes a command no longer reads
  // are dropped (its status tells at the end), which is not an error here.
  virtual int Write(std::span<const std::uint8_t> bytes) = 0;
  // A command that has already ended in failure, while output goes on;
  // nullopt while it runs or when it ended well. A file never ends early.
  virtual std::optional<PrinterStatus> EndedEarly() = 0;
  // Ends the output: closes the file, or closes the command's input and
  // waits for it. A failing close of a file gives its errno in *error.
  virtual PrinterStatus Close(int* error) = 0;
};

// Opens a destination: a file for appending (created with mode 0666 less
// the umask when missing), or "/bin/sh -c command" with its standard input a
// pipe and its standard output and error on /dev/null, so that nothing it
// says reaches the screen. Null with the host errno in *error when it cannot
// (an Invalid destination gives ENOENT).
std::unique_ptr<PrinterOutput> OpenPrinter(const PrintDestination& destination, int* error);

}  // namespace qdex
