#pragma once
// Heap use of a benchmark program, for figures of memory next to the speed. The counts come from
// the replacement operator new and delete of heap_counter.cpp, which only the programs linking
// the bench_heap_counter target have: every allocation carries its size in front of it.
//
//   const std::size_t before = bench::heapLive();
//   bench::resetHeapPeak(before);
//   ... work ...
//   peak = bench::heapPeak() - before;   kept = bench::heapLive() - before;

#include <cstddef>

namespace bench {

// Bytes allocated and not yet freed.
std::size_t heapLive();
// The most that was live at once since the last reset.
std::size_t heapPeak();
// Starts a new peak from `bytes`, normally heapLive().
void resetHeapPeak(std::size_t bytes);

}  // namespace bench
