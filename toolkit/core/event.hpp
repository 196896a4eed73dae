#pragma once
// Event slots of controls and record sets. A slot holds at most one handler, as the host's
// events do; assigning replaces it, assigning nullptr detaches it.

#include <functional>
#include <utility>

namespace toolkit {

template <class... Args>
class Event {
 public:
  using Handler = std::function<void(Args...)>;

  Event() = default;
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  Event& operator=(Handler h) {
    handler_ = std::move(h);
    return *this;
  }
  Event& operator=(std::nullptr_t) {
    handler_ = nullptr;
    return *this;
  }

  explicit operator bool() const { return static_cast<bool>(handler_); }
  // Runs the handler, if any. Exceptions (Abort among them) pass through to the entry point.
  // The handler runs from a copy, so it may reassign or detach its own event while it runs.
  void operator()(Args... args) const {
    if (!handler_) return;
    Handler running = handler_;
    running(std::forward<Args>(args)...);
  }

  Handler take() { return std::exchange(handler_, nullptr); }
  void restore(Handler h) { handler_ = std::move(h); }

 private:
  Handler handler_;
};

// Detaches an event handler for a bulk change and re-attaches it on every path out,
// exceptions and Abort included.
template <class... Args>
class DetachGuard {
 public:
  explicit DetachGuard(Event<Args...>& e) : event_(e), saved_(e.take()) {}
  ~DetachGuard() { event_.restore(std::move(saved_)); }
  DetachGuard(const DetachGuard&) = delete;
  DetachGuard& operator=(const DetachGuard&) = delete;

 private:
  Event<Args...>& event_;
  typename Event<Args...>::Handler saved_;
};

}  // namespace toolkit
