/*
 * Checks that an event's handler can replace or clear itself during its own call, and that a
 * DetachGuard silences the event until its scope ends, even by an exception.
 */
#include "toolkit/core/event.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "toolkit/core/abort.hpp"

namespace {

TEST(Event, AHandlerMayReplaceOrDetachItselfWhileRunning) {
  toolkit::Event<int> e;
  std::vector<std::string> trace;
  std::string captured = "first";  // lives in the handler's closure
  e = [&, captured](int n) {
    e = [&](int m) { trace.push_back("second " + std::to_string(m)); };
    // The closure is still alive after the reassignment above.
    trace.push_back(captured + " " + std::to_string(n));
  };
  e(1);
  e(2);
  e = [&](int) {
    // Leaves the event empty, so the call with 4 does nothing and "detached" is recorded once.
    e = nullptr;
    trace.emplace_back("detached");
  };
  e(3);
  e(4);
  EXPECT_EQ(trace, (std::vector<std::string>{"first 1", "second 2", "detached"}));
  EXPECT_FALSE(e);
}

TEST(DetachGuard, RestoresTheHandlerOnEveryPathOut) {
  toolkit::Event<> e;
  int calls = 0;
  e = [&] { ++calls; };
  try {
    toolkit::DetachGuard guard(e);
    e();
    toolkit::Abort();
  } catch (const toolkit::AbortException&) {
  }
  try {
    toolkit::DetachGuard guard(e);
    throw std::runtime_error("boom");
  } catch (const std::runtime_error&) {
  }
  e();
  // Zero would mean a guard lost the handler, two that the guarded call reached it.
  EXPECT_EQ(calls, 1);
}

}  // namespace
