// The heap a piece of code takes, as the program's own allocations count
// it: a test program that uses HeapMeter gets operator new and delete that
// keep the bytes in use and their peak, so a test can bound what reading a
// hostile file holds at its worst without needing that much memory itself.
#pragma once

#include <cstddef>

namespace qdex::test {

class HeapMeter {
 public:
  HeapMeter();  // the peak is counted from here, above what is in use now
  HeapMeter(const HeapMeter&) = delete;
  HeapMeter& operator=(const HeapMeter&) = delete;

  // The most bytes in use at any one time since the meter began, beyond
  // what was in use when it began.
  std::size_t PeakBytes() const;

 private:
  std::size_t base_;
};

}  // namespace qdex::test
