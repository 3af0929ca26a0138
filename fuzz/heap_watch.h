// The heap a fuzz target holds while it runs, as the sanitizer's allocator
// sees every allocation and release. A build without a sanitizer counts
// nothing (Works() is false), and a target then checks no memory bound.
#pragma once

#include <cstddef>

namespace qdex::fuzz {

class HeapWatch {
 public:
  HeapWatch();  // the peak is counted from here, above what is in use now
  HeapWatch(const HeapWatch&) = delete;
  HeapWatch& operator=(const HeapWatch&) = delete;

  static bool Works();
  // The most bytes in use at any one time since the watch began, beyond
  // what was in use when it began.
  std::size_t PeakBytes() const;

 private:
  long long base_;
};

}  // namespace qdex::fuzz
