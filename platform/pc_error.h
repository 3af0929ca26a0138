// Fatal errors: the host's error mapped to the PC error number, the unwinding
// to main, the termination handlers and the final report.
#pragma once

#include <array>
#include <functional>
#include <iosfwd>
#include <stdexcept>
#include <string>
#include <string_view>

namespace qdex {

// PC error numbers that the programs report; kPcErrors gives each its
// meaning.
inline constexpr int kErrFileNotFound = 2;
inline constexpr int kErrPathNotFound = 3;
inline constexpr int kErrTooManyOpenFiles = 4;
inline constexpr int kErrAccessDenied = 5;
inline constexpr int kErrInvalidHandle = 6;
inline constexpr int kErrNotEnoughMemory = 8;
inline constexpr int kErrNotSameDevice = 17;
inline constexpr int kErrDiskRead = 100;
inline constexpr int kErrDiskWrite = 101;
inline constexpr int kErrFileNotOpen = 103;
// Failures that carry no PC error number of their own: memory that cannot
// be had, and any other exception that reaches the program frame.
inline constexpr int kErrHeapOverflow = 203;
inline constexpr int kErrUnexpected = 217;

struct PcError {
  int Number;
  std::string_view Meaning;  // as the last line of a fatal end gives it
};

inline constexpr std::array<PcError, 12> kPcErrors = {{
    {kErrFileNotFound, "file not found"},
    {kErrPathNotFound, "path not found"},
    {kErrTooManyOpenFiles, "too many open files"},
    {kErrAccessDenied, "access denied"},
    {kErrInvalidHandle, "invalid file handle"},
    {kErrNotEnoughMemory, "not enough memory"},
    {kErrNotSameDevice, "not the same device"},
    {kErrDiskRead, "disk read error (the file ends too soon)"},
    {kErrDiskWrite, "disk write error"},
    {kErrFileNotOpen, "file not open"},
    {kErrHeapOverflow, "heap overflow (out of memory)"},
    {kErrUnexpected, "unexpected error in the program"},
}};

// What the failing operation was doing: an unexpected host error reads as
// a disk read error or a disk write error, as the PC reported it.
enum class IoKind { Read, Write, Other };

// The one place where a host errno becomes a PC error number.
int PcErrorFromErrno(int host_errno, IoKind kind);

// A fatal run-time error on its way to main: "Runtime error N at PLACE."
// Path is the file the failing operation worked on (absolute, or empty when
// there was none) and HostErrno the host's error behind the code (0 when
// the failure had none, such as a short read).
struct RuntimeError : std::runtime_error {
  RuntimeError(int code, std::string place);
  // The same for a failure on the file at path, with the host's errno.
  RuntimeError(int code, std::string place, std::string path, int host_errno);
  // An end with an error code and a message of its own instead of the
  // report (a store that another program holds).
  RuntimeError(int code, std::string place, const std::string& message);
  int Code;
  std::string Place;
  std::string Path;
  int HostErrno = 0;
  bool OwnMessage = false;  // what() is the message, not the report
};

// The index could not grow: "Memory allocation failure -- aborting!", exit 0.
struct MemoryAbort : std::runtime_error {
  MemoryAbort();
};

inline constexpr const char* kMemoryAbortMessage = "Memory allocation failure -- aborting!";

// Throws the RuntimeError for a failing host operation on the file at path
// (a relative path is made absolute against the current directory).
[[noreturn]] void FailHostError(const char* place, int host_errno, IoKind kind,
                                const std::string& path = {});
// Throws a RuntimeError with a PC error number that has no host errno behind it.
[[noreturn]] void FailPcError(const char* place, int pc_error, const std::string& path = {});

// Termination handlers, run newest first when a program ends by a fatal
// error (the serial port's, the terminal's). Each is removed by the guard that
// added it when it leaves scope normally.
class TerminationHandler {
 public:
  explicit TerminationHandler(std::function<void()> handler);
  ~TerminationHandler();
  TerminationHandler(const TerminationHandler&) = delete;
  TerminationHandler& operator=(const TerminationHandler&) = delete;

 private:
  std::size_t id_;
};

void RunTerminationHandlers();

std::string RuntimeErrorText(const RuntimeError& error);

// "qdex: /home/ann/QDEX.DAT: Permission denied": the program, the file (the
// place in the program when no file was involved) and the reason, the
// host's own words for its error or the PC error's meaning.
std::string RuntimeErrorReason(std::string_view program, const RuntimeError& error);

// The meaning of a PC error number from kPcErrors ("disk write error"),
// or "error N" for a number the table does not hold.
std::string PcErrorMeaning(int pc_error);

}  // namespace qdex
