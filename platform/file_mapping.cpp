#include "platform/file_mapping.h"

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <mutex>

namespace qdex {
namespace {

// The mappings the SIGBUS handler may repair. A slot is taken by storing
// its end, then its start; the handler reads them without a lock.
struct MappedRange {
  std::atomic<std::uintptr_t> Begin{0};
  std::atomic<std::uintptr_t> End{0};
  std::atomic<bool> Damaged{false};
  std::atomic<bool> Taken{false};
};

constexpr int kMaxMappings = 16;
MappedRange mapped_ranges[kMaxMappings];

struct sigaction previous_bus_action {};
std::once_flag handler_installed;

// A read past the end of a file that shrank: the page under the address
// becomes a page of zeros, and the mapping is marked damaged. A fault
// anywhere else goes to the action there was before, by putting it back
// and letting the faulting instruction run again.
extern "C" void RepairMappedPage(int signal, siginfo_t* info, void* /*context*/) {
  const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
  for (MappedRange& range : mapped_ranges) {
    const std::uintptr_t begin = range.Begin.load(std::memory_order_acquire);
    if (begin == 0 || address < begin || address >= range.End.load(std::memory_order_acquire)) {
      continue;
    }
    const auto page_size = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    void* page = static_cast<char*>(info->si_addr) - (address & (page_size - 1));
    if (::mmap(page, page_size, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) !=
        MAP_FAILED) {
      range.Damaged.store(true, std::memory_order_release);
      return;
    }
    break;
  }
  ::sigaction(signal, &previous_bus_action, nullptr);
}

void InstallHandler() {
  struct sigaction repair {};
  repair.sa_sigaction = RepairMappedPage;
  repair.sa_flags = SA_SIGINFO;
  sigemptyset(&repair.sa_mask);
  ::sigaction(SIGBUS, &repair, &previous_bus_action);
}

int TakeSlot(std::uintptr_t begin, std::size_t length) {
  for (int i = 0; i < kMaxMappings; ++i) {
    bool expected = false;
    if (!mapped_ranges[i].Taken.compare_exchange_strong(expected, true)) continue;
    mapped_ranges[i].Damaged.store(false);
    mapped_ranges[i].End.store(begin + length, std::memory_order_release);
    mapped_ranges[i].Begin.store(begin, std::memory_order_release);
    return i;
  }
  return -1;
}

void FreeSlot(int slot) {
  mapped_ranges[slot].Begin.store(0, std::memory_order_release);
  mapped_ranges[slot].End.store(0, std::memory_order_release);
  mapped_ranges[slot].Taken.store(false, std::memory_order_release);
}

}  // namespace

bool FileMapping::Map(int fd, std::size_t length, int* error) {
  Release();
  if (length == 0) {
    *error = EINVAL;
    return false;
  }
  std::call_once(handler_installed, InstallHandler);
  void* at = ::mmap(nullptr, length, PROT_READ, MAP_SHARED, fd, 0);
  if (at == MAP_FAILED) {
    *error = errno;
    return false;
  }
  const int slot = TakeSlot(reinterpret_cast<std::uintptr_t>(at), length);
  if (slot < 0) {
    // Every slot in use: a mapping the handler could not repair is not made.
    ::munmap(at, length);
    *error = EMFILE;
    return false;
  }
  data_ = static_cast<const std::uint8_t*>(at);
  length_ = length;
  slot_ = slot;
  return true;
}

FileMapping::~FileMapping() { Release(); }

FileMapping::FileMapping(FileMapping&& other) noexcept
    : data_(other.data_), length_(other.length_), slot_(other.slot_) {
  other.data_ = nullptr;
  other.length_ = 0;
  other.slot_ = -1;
}

FileMapping& FileMapping::operator=(FileMapping&& other) noexcept {
  if (this != &other) {
    Release();
    data_ = other.data_;
    length_ = other.length_;
    slot_ = other.slot_;
    other.data_ = nullptr;
    other.length_ = 0;
    other.slot_ = -1;
  }
  return *this;
}

bool FileMapping::Intact() const {
  return slot_ < 0 || !mapped_ranges[slot_].Damaged.load(std::memory_order_acquire);
}

void FileMapping::Release() {
  if (data_ == nullptr) return;
  // Out of the handler's table before the range can be given to another
  // mapping.
  FreeSlot(slot_);
  ::munmap(const_cast<std::uint8_t*>(data_), length_);
  data_ = nullptr;
  length_ = 0;
  slot_ = -1;
}

}  // namespace qdex
