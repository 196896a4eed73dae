/*
 * Replaces the global operator new and delete so that each block carries its size in front, which
 * lets delete subtract exactly what new added to the live count shared by all threads.
 */
#include "bench/common/heap_counter.hpp"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<std::size_t> gLive{0};
std::atomic<std::size_t> gPeak{0};

void* counted(std::size_t n) {
  // The size needs fewer than 16 bytes, but this offset keeps the caller's pointer aligned to 16
  // when malloc's is.
  void* p = std::malloc(n + 16);
  if (!p) throw std::bad_alloc();
  *static_cast<std::size_t*>(p) = n;
  const std::size_t live = gLive.fetch_add(n) + n;
  std::size_t peak = gPeak.load();
  // A failed exchange reloads peak, so the loop ends once another thread has stored a higher one.
  while (live > peak && !gPeak.compare_exchange_weak(peak, live)) {
  }
  return static_cast<char*>(p) + 16;
}

void release(void* p) noexcept {
  if (!p) return;
  char* base = static_cast<char*>(p) - 16;
  gLive.fetch_sub(*reinterpret_cast<std::size_t*>(base));
  std::free(base);
}

}  // namespace

namespace bench {

std::size_t heapLive() {
  return gLive.load();
}

std::size_t heapPeak() {
  return gPeak.load();
}

void resetHeapPeak(std::size_t bytes) {
  gPeak.store(bytes);
}

}  // namespace bench

void* operator new(std::size_t n) {
  return counted(n);
}
void* operator new[](std::size_t n) {
  return counted(n);
}
void operator delete(void* p) noexcept {
  release(p);
}
void operator delete[](void* p) noexcept {
  release(p);
}
void operator delete(void* p, std::size_t) noexcept {
  release(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  release(p);
}
