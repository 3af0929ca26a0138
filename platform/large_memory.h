// A large block of zeroed memory for data that will fill it, asked of the
// system in large pages where it gives them: the entries of a big index
// then cost a few page faults instead of one for every four kilobytes.
#pragma once

#include <cstddef>

namespace qdex {

class LargeMemory {
 public:
  LargeMemory() = default;
  ~LargeMemory();
  LargeMemory(LargeMemory&& other) noexcept;
  LargeMemory& operator=(LargeMemory&& other) noexcept;
  LargeMemory(const LargeMemory&) = delete;
  LargeMemory& operator=(const LargeMemory&) = delete;

  // Replaces the block by a new one of at least bytes bytes, all zero;
  // false, with no block, when the memory cannot be had.
  bool Allocate(std::size_t bytes);
  void* Data() const { return data_; }
  std::size_t Size() const { return size_; }

 private:
  void Release();

  void* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace qdex
