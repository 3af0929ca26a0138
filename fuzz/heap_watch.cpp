#include "fuzz/heap_watch.h"

#include <atomic>

// The sanitizers' allocator interface, there only in a sanitizer build.
extern "C" {
int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*,
                                                                  std::size_t),
                                              void (*free_hook)(const volatile void*))
    __attribute__((weak));
std::size_t __sanitizer_get_allocated_size(const volatile void* p) __attribute__((weak));
}

namespace qdex::fuzz {
namespace {

// Blocks taken before the hooks were in place are given back uncounted,
// so what is in use may run below zero: only differences count.
std::atomic<long long> in_use{0};
std::atomic<long long> peak{0};

void OnMalloc(const volatile void*, std::size_t size) {
  const long long now =
      in_use.fetch_add(static_cast<long long>(size)) + static_cast<long long>(size);
  long long seen = peak.load();
  while (now > seen && !peak.compare_exchange_weak(seen, now)) {
  }
}

// Called before the block is given back, while its size is still known.
void OnFree(const volatile void* p) {
  if (p != nullptr) in_use.fetch_sub(static_cast<long long>(__sanitizer_get_allocated_size(p)));
}

bool Install() {
  return __sanitizer_install_malloc_and_free_hooks != nullptr &&
         __sanitizer_get_allocated_size != nullptr &&
         __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree) != 0;
}

const bool installed = Install();

}  // namespace

HeapWatch::HeapWatch() : base_(in_use.load()) { peak.store(base_); }

bool HeapWatch::Works() { return installed; }

std::size_t HeapWatch::PeakBytes() const {
  const long long top = peak.load();
  return top > base_ ? static_cast<std::size_t>(top - base_) : 0;
}

}  // namespace qdex::fuzz
