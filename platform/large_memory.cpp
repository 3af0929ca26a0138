#include "platform/large_memory.h"

#include <sys/mman.h>

#include <cstdint>
#include <utility>

namespace qdex {
namespace {

// The size of a large page on the machines we run on; elsewhere the hint
// is simply not taken.
constexpr std::size_t kLargePage = std::size_t{2} << 20;
constexpr std::size_t kSmallPage = 4096;

// Whole small pages: the part of the block past its last large page stays
// in small ones, so that it costs no more than it holds.
std::size_t RoundUp(std::size_t bytes) { return (bytes + kSmallPage - 1) & ~(kSmallPage - 1); }

}  // namespace

LargeMemory::~LargeMemory() { Release(); }

LargeMemory::LargeMemory(LargeMemory&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

LargeMemory& LargeMemory::operator=(LargeMemory&& other) noexcept {
  if (this != &other) {
    Release();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

bool LargeMemory::Allocate(std::size_t bytes) {
  Release();
  if (bytes == 0 || bytes > SIZE_MAX - 2 * kLargePage) return false;
  const std::size_t size = RoundUp(bytes);
  // Mapped with a large page's room to spare, then cut to a block that
  // starts on a large page's boundary.
  const std::size_t mapped = size + kLargePage;
  void* at = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (at == MAP_FAILED) return false;
  char* const start = static_cast<char*>(at);
  const std::size_t past_boundary = reinterpret_cast<std::uintptr_t>(start) % kLargePage;
  const std::size_t lead = past_boundary == 0 ? 0 : kLargePage - past_boundary;
  char* const aligned = start + lead;
  if (lead > 0) ::munmap(start, lead);
  if (mapped > lead + size) ::munmap(aligned + size, mapped - lead - size);
  data_ = aligned;
  size_ = size;
  // Only a hint: without large pages the block is made of small ones.
  ::madvise(data_, size_, MADV_HUGEPAGE);
  return true;
}

void LargeMemory::Release() {
  if (data_ == nullptr) return;
  ::munmap(data_, size_);
  data_ = nullptr;
  size_ = 0;
}

}  // namespace qdex
