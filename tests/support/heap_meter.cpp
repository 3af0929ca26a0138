/*
 * Replaces the program's global operator new and delete so that their traffic passes through two
 * atomic counters, the bytes now in use and their highest total. A HeapMeter notes the first,
 * restarts the second from it, and later reports the difference.
 */
#include "tests/support/heap_meter.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// The block's own size as the allocator gives it, at both ends of its life,
// so that sized and unsized deletes count alike.
std::atomic<std::size_t> in_use{0};
std::atomic<std::size_t> peak{0};

void* Take(std::size_t n) {
  // A request for zero bytes still has to yield a real block, and malloc(0) may return null.
  void* p = std::malloc(n == 0 ? 1 : n);
  if (p == nullptr) return nullptr;
  const std::size_t now = in_use.fetch_add(malloc_usable_size(p)) + malloc_usable_size(p);
  std::size_t seen = peak.load();
  // A failed exchange reloads seen, so the loop ends once this thread has stored now or another
  // has stored at least as much.
  while (now > seen && !peak.compare_exchange_weak(seen, now)) {
  }
  return p;
}

void Give(void* p) {
  if (p == nullptr) return;
  // The size has to be read before free, while the block is still valid.
  in_use.fetch_sub(malloc_usable_size(p));
  std::free(p);
}

void* TakeOrThrow(std::size_t n) {
  void* p = Take(n);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

}  // namespace

void* operator new(std::size_t n) { return TakeOrThrow(n); }
void* operator new[](std::size_t n) { return TakeOrThrow(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return Take(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return Take(n); }
void operator delete(void* p) noexcept { Give(p); }
void operator delete[](void* p) noexcept { Give(p); }
void operator delete(void* p, std::size_t) noexcept { Give(p); }
void operator delete[](void* p, std::size_t) noexcept { Give(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Give(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Give(p); }

namespace qdex::test {

HeapMeter::HeapMeter() : base_(in_use.load()) { peak.store(base_); }

std::size_t HeapMeter::PeakBytes() const {
  const std::size_t top = peak.load();
  // A base of 1000 and a peak of 1500 give 500.
  return top > base_ ? top - base_ : 0;
}

}  // namespace qdex::test
