/*
 * Turns failed operations into exceptions carrying a PC error number, and keeps the handlers to
 * run before a fatal end. FailHostError maps an errno and FailPcError takes a number already
 * chosen; both throw a RuntimeError, whose fields the text functions read later.
 * TerminationHandler guards add themselves to one process-wide list, which RunTerminationHandlers
 * empties from the back.
 */
#include "platform/pc_error.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ostream>
#include <utility>
#include <vector>

namespace qdex {

// The kind decides only for EIO and for an errno not listed: ENOSPC gives 101 even on a read,
// while an unlisted errno gives 100, 101 or 5 for Read, Write or Other.
int PcErrorFromErrno(int host_errno, IoKind kind) {
  switch (host_errno) {
    case ENOENT:
      return kErrFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return kErrPathNotFound;
    case EMFILE:
    case ENFILE:
      return kErrTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ENXIO:  // not a regular file (a FIFO, a device, a socket)
    case EEXIST:
    case ENOTEMPTY:
    case EBUSY:
    case ETXTBSY:
      return kErrAccessDenied;
    case EBADF:
      return kErrFileNotOpen;
    case EXDEV:
      return kErrNotSameDevice;
    case ENOSPC:
    case EFBIG:
    case EDQUOT:
      return kErrDiskWrite;
    case EIO:
      return kind == IoKind::Read ? kErrDiskRead : kErrDiskWrite;
    default:
      break;
  }
  switch (kind) {
    case IoKind::Read:
      return kErrDiskRead;
    case IoKind::Write:
      return kErrDiskWrite;
    case IoKind::Other:
      break;
  }
  return kErrAccessDenied;
}

// The base class is built before the members, so the message still reads place before it is moved
// into Place.
RuntimeError::RuntimeError(int code, std::string place, std::string path, int host_errno)
    : std::runtime_error("Runtime error " + std::to_string(code) + " at " + place + "."),
      Code(code),
      Place(std::move(place)),
      Path(std::move(path)),
      HostErrno(host_errno) {}

RuntimeError::RuntimeError(int code, std::string place)
    : RuntimeError(code, std::move(place), std::string(), 0) {}

RuntimeError::RuntimeError(int code, std::string place, const std::string& message)
    : std::runtime_error(message), Code(code), Place(std::move(place)), OwnMessage(true) {}

MemoryAbort::MemoryAbort() : std::runtime_error(kMemoryAbortMessage) {}

namespace {

// The path as the user can find it again after the program has changed
// its directory back.
std::string AbsolutePath(const std::string& path) {
  // An empty path stays empty, since RuntimeErrorReason takes that to mean no file was involved.
  if (path.empty() || path.front() == '/') return path;
  std::string dir(4096, '\0');
  // When the directory cannot be had, the relative path is kept, so the original error is still
  // the one reported.
  if (::getcwd(dir.data(), dir.size()) == nullptr) return path;
  dir.resize(std::strlen(dir.c_str()));
  std::string relative = path;
  while (relative.starts_with("./")) relative.erase(0, 2);
  // In "/" the path "./A" becomes "/A", not "//A"; a ".." is kept as it stands.
  return dir == "/" ? "/" + relative : dir + "/" + relative;
}

}  // namespace

void FailHostError(const char* place, int host_errno, IoKind kind, const std::string& path) {
  throw RuntimeError(PcErrorFromErrno(host_errno, kind), place, AbsolutePath(path), host_errno);
}

void FailPcError(const char* place, int pc_error, const std::string& path) {
  throw RuntimeError(pc_error, place, AbsolutePath(path), 0);
}

std::string PcErrorMeaning(int pc_error) {
  for (const PcError& entry : kPcErrors) {
    if (entry.Number == pc_error) return std::string(entry.Meaning);
  }
  return "error " + std::to_string(pc_error);
}

std::string RuntimeErrorReason(std::string_view program, const RuntimeError& error) {
  std::string line(program);
  line += ": ";
  line += error.Path.empty() ? error.Place : error.Path;
  line += ": ";
  line += error.HostErrno != 0 ? std::strerror(error.HostErrno) : PcErrorMeaning(error.Code);
  return line;
}

namespace {

struct HandlerEntry {
  std::size_t Id;
  std::function<void()> Run;
};

// Built on first call, so a guard made during static initialization finds a live list.
std::vector<HandlerEntry>& Handlers() {
  static std::vector<HandlerEntry> handlers;
  return handlers;
}

std::size_t next_handler_id = 1;

}  // namespace

TerminationHandler::TerminationHandler(std::function<void()> handler) : id_(next_handler_id++) {
  Handlers().push_back({id_, std::move(handler)});
}

// Finds nothing when RunTerminationHandlers has already taken the entry out.
TerminationHandler::~TerminationHandler() {
  auto& handlers = Handlers();
  for (auto it = handlers.begin(); it != handlers.end(); ++it) {
    if (it->Id == id_) {
      handlers.erase(it);
      break;
    }
  }
}

void RunTerminationHandlers() {
  // Each handler runs once, even when it ends the program again.
  auto& handlers = Handlers();
  while (!handlers.empty()) {
    // Taken off the list before it runs, so a nested call goes on with the older handlers, and a
    // handler may change the list.
    auto entry = std::move(handlers.back());
    handlers.pop_back();
    entry.Run();
  }
}

std::string RuntimeErrorText(const RuntimeError& error) { return error.what(); }

}  // namespace qdex
