#include "platform/pc_error.h"

#include <cerrno>
#include <ostream>
#include <utility>
#include <vector>

namespace qdex {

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

RuntimeError::RuntimeError(int code, std::string place)
    : std::runtime_error("Runtime error " + std::to_string(code) + " at " + place + "."),
      Code(code),
      Place(std::move(place)) {}

RuntimeError::RuntimeError(int code, std::string place, const std::string& message)
    : std::runtime_error(message), Code(code), Place(std::move(place)) {}

MemoryAbort::MemoryAbort() : std::runtime_error(kMemoryAbortMessage) {}

void FailHostError(const char* place, int host_errno, IoKind kind) {
  throw RuntimeError(PcErrorFromErrno(host_errno, kind), place);
}

void FailPcError(const char* place, int pc_error) { throw RuntimeError(pc_error, place); }

namespace {

struct HandlerEntry {
  std::size_t Id;
  std::function<void()> Run;
};

std::vector<HandlerEntry>& Handlers() {
  static std::vector<HandlerEntry> handlers;
  return handlers;
}

std::size_t next_handler_id = 1;

}  // namespace

TerminationHandler::TerminationHandler(std::function<void()> handler) : id_(next_handler_id++) {
  Handlers().push_back({id_, std::move(handler)});
}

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
    auto entry = std::move(handlers.back());
    handlers.pop_back();
    entry.Run();
  }
}

std::string RuntimeErrorText(const RuntimeError& error) { return error.what(); }

}  // namespace qdex
