#include "toolkit/core/disposer.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

namespace toolkit {

namespace disposer_detail {

namespace {

// Set once the worker has been destroyed at exit; trivially destructible, so that a hand-over
// from a later static destructor still reads it.
std::atomic<bool> gGone{false};

using Clock = std::chrono::steady_clock;
constexpr std::chrono::milliseconds kSettle{50};

class Worker {
 public:
  Worker() = default;
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;

  ~Worker() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
      gGone.store(true, std::memory_order_release);
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

  void push(std::unique_ptr<Garbage> garbage) {
    std::unique_lock lock(mutex_);
    if (stop_) return;  // destroyed here, on the way out (after the lock is released)
    if (!thread_.joinable()) {
      try {
        thread_ = std::thread([this] { run(); });
      } catch (const std::system_error&) {
        return;  // no thread to be had: destroyed here
      }
    }
    queue_.push_back(std::move(garbage));
    ++handedOver_;
    lastHandOver_ = Clock::now();
    lock.unlock();
    wake_.notify_one();
  }

  void drain() {
    std::unique_lock lock(mutex_);
    const std::uint64_t target = handedOver_;
    ++hurry_;
    wake_.notify_all();
    done_.wait(lock, [&] { return destroyed_ >= target; });
    --hurry_;
  }

  DisposerCounts counts() {
    std::lock_guard lock(mutex_);
    return {handedOver_, destroyed_};
  }

 private:
  void run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return stop_ || !queue_.empty(); });
      if (queue_.empty()) return;  // stopping, and everything handed over is gone
      // The thread that handed the records over is, as a rule, loading the next ones right
      // then: freeing while it allocates has both threads queue on the allocator's lock, and
      // the load took longer than freeing in place did. So the worker waits until hand-overs
      // have paused for a moment.
      while (!stop_ && hurry_ == 0 && Clock::now() < lastHandOver_ + kSettle)
        wake_.wait_until(lock, lastHandOver_ + kSettle);
      std::unique_ptr<Garbage> next = std::move(queue_.front());
      queue_.pop_front();
      lock.unlock();
      next.reset();
      lock.lock();
      ++destroyed_;
      done_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_, done_;
  std::deque<std::unique_ptr<Garbage>> queue_;
  std::uint64_t handedOver_ = 0, destroyed_ = 0;
  Clock::time_point lastHandOver_;
  int hurry_ = 0;  // callers of drain() waiting: no pause
  bool stop_ = false;
  std::thread thread_;  // last: started after everything it uses, joined before they go
};

Worker& worker() {
  static Worker w;
  return w;
}

}  // namespace

void handOver(std::unique_ptr<Garbage> garbage) {
  if (gGone.load(std::memory_order_acquire)) return;  // destroyed here
  worker().push(std::move(garbage));
}

}  // namespace disposer_detail

void drainDisposer() {
  if (disposer_detail::gGone.load(std::memory_order_acquire)) return;
  disposer_detail::worker().drain();
}

DisposerCounts disposerCounts() {
  if (disposer_detail::gGone.load(std::memory_order_acquire)) return {};
  return disposer_detail::worker().counts();
}

}  // namespace toolkit
