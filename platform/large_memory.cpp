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
  const auto start = reinterpret_cast<std::uintptr_t>(at);
  const std::uintptr_t aligned = (start + kLargePage - 1) & ~std::uintptr_t{kLargePage - 1};
  if (aligned > start) ::munmap(at, aligned - start);
  const std::uintptr_t end = start + mapped;
  if (end > aligned + size) ::munmap(reinterpret_cast<void*>(aligned + size), end - aligned - size);
  data_ = reinterpret_cast<void*>(aligned);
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
