#pragma once
// Abort: ends the event in progress without a message. The entry points through which a view or
// a test drives a form (type, key press, focus, click, menu) catch it exactly once, as an
// application's event loop does; nothing after the Abort() call runs.

#include <exception>

namespace toolkit {

class AbortException : public std::exception {
 public:
  const char* what() const noexcept override { return "operation aborted"; }
};

[[noreturn]] inline void Abort() {
  throw AbortException();
}

}  // namespace toolkit
