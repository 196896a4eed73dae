#pragma once
// Frees large structures on a thread of its own, so that the thread that let go of them goes on
// at once: a record set loaded again hands its previous records over instead of spending tens
// of milliseconds of the user interface's thread destroying 100.000 of them.
//
// One worker thread for the process, started by the first hand-over. It waits until hand-overs
// have paused for 50 ms before it destroys anything: the thread that handed records over is
// then loading the next ones, and both would queue on the allocator's lock. At exit it destroys
// what is still queued and ends (the process waits for it); a hand-over after that destroys in
// place. What is handed over must not be reached from anywhere else any more, and destroying
// it on another thread must be safe: it owns what it frees, or shares it through atomic counts.

#include <cstdint>
#include <memory>
#include <type_traits>
#include <utility>

namespace toolkit {

namespace disposer_detail {

struct Garbage {
  virtual ~Garbage() = default;
};

template <class T>
struct Held final : Garbage {
  explicit Held(T&& v) : value(std::move(v)) {}
  T value;
};

void handOver(std::unique_ptr<Garbage> garbage);

}  // namespace disposer_detail

// Takes `object` over (moved from) and destroys it on the disposer thread.
template <class T>
requires(!std::is_reference_v<T> && !std::is_const_v<T>) void disposeInBackground(T&& object) {
  disposer_detail::handOver(std::make_unique<disposer_detail::Held<T>>(std::forward<T>(object)));
}

// Returns once everything handed over before the call has been destroyed (tests, benchmarks).
void drainDisposer();

// Hand-overs so far and the ones destroyed on the worker so far (tests, diagnostics).
struct DisposerCounts {
  std::uint64_t handedOver = 0;
  std::uint64_t destroyed = 0;
};
DisposerCounts disposerCounts();

}  // namespace toolkit
