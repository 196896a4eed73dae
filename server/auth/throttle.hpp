#pragma once
// Repeated login failures are slowed down and then refused for a while, per operator and per
// client address, so that passwords cannot be guessed at the speed of the server; every block
// ends by itself, and an operator's own address is not held back by failures from elsewhere,
// so nobody can lock a real operator out for good.
//
// Three counters, each forgotten `forget` after its last failure:
//  - the operator from one address: after `pairFree` failures each further one blocks that
//    pair for `base`, doubled per failure up to `pairMax`;
//  - the address, whatever operator it names (a guesser trying many operators);
//  - the operator, whatever address (guessers spread over many addresses); this block spares
//    the addresses the operator logged in from before, and is short (`operatorMax`).
// A success clears the pair and the operator. The counts live in this process only.

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>

namespace server::auth {

struct LoginLimits {
  int pairFree = 5, addressFree = 20, operatorFree = 20;
  std::chrono::seconds base{1};
  std::chrono::seconds pairMax{15 * 60}, addressMax{15 * 60}, operatorMax{60};
  std::chrono::seconds forget{15 * 60};
  std::size_t maxEntries = 100000;  // per kind; the oldest are forgotten beyond it
};

class LoginThrottle {
 public:
  using Clock = std::chrono::steady_clock;
  using Limits = LoginLimits;

  explicit LoginThrottle(Limits limits = {}, std::function<Clock::time_point()> now = Clock::now);

  // How long the login must wait before it may be tried (zero: go ahead now).
  std::chrono::seconds retryAfter(const std::string& op, const std::string& address);
  // A refused login; returns the block it started (zero when none).
  std::chrono::seconds failed(const std::string& op, const std::string& address);
  void succeeded(const std::string& op, const std::string& address);

 private:
  struct Entry {
    int failures = 0;
    Clock::time_point last{}, blockedUntil{};
  };
  using Table = std::map<std::string, Entry>;

  std::chrono::seconds waitOf(Table& t, const std::string& key, Clock::time_point now);
  std::chrono::seconds fail(Table& t, const std::string& key, int free, std::chrono::seconds max,
                            Clock::time_point now);
  void trim(Table& t, Clock::time_point now);

  Limits limits_;
  std::function<Clock::time_point()> now_;
  std::mutex mutex_;
  Table pairs_, addresses_, operators_;
  std::map<std::string, std::set<std::string>> knownAddresses_;  // operator -> addresses
};

}  // namespace server::auth
