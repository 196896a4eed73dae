#pragma once
// Repeated login failures are slowed down and then refused for a while, so that passwords
// cannot be guessed at the speed of the server, and nobody can keep a real operator out:
// every block ends by itself, and a login from where the operator logged in before (its
// address, or its desktop installation's own identifier) is held back only by failures from
// that same place.
//
// Three counters, each forgotten `forget` after its last failure:
//  - the operator from one origin (a known installation, else the address): after `pairFree`
//    failures each further one blocks that pair for `base`, doubled per failure up to
//    `pairMax`;
//  - the address, whatever operator it names (a guesser trying many operators);
//  - the operator, whatever address (guessers spread over many addresses, short: `operatorMax`).
// The last two count and hold back only logins from origins the operator has not logged in
// from before. A success clears its own pair and nothing else, so a victim's logins never
// reset a guesser's count. Which origins are known is kept in the database (auth.hpp:
// knownOrigins, rememberOrigins), so it survives a restart and every server shares it; the
// counts live in each process.

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <string>

namespace server::auth {

struct LoginLimits {
  int pairFree = 5, addressFree = 20, operatorFree = 20;
  std::chrono::seconds base{1};
  std::chrono::seconds pairMax{15 * 60}, addressMax{15 * 60}, operatorMax{60};
  std::chrono::seconds forget{15 * 60};
  std::size_t maxEntries = 100000;  // per kind; the oldest are forgotten beyond it
};

// Where a login comes from.
struct LoginOrigin {
  std::string address;  // the client's address
  // What the operator's own count is kept under: its known installation, else the address.
  std::string place;
  bool known = false;  // the operator logged in from here before
};

class LoginThrottle {
 public:
  using Clock = std::chrono::steady_clock;
  using Limits = LoginLimits;

  explicit LoginThrottle(Limits limits = {}, std::function<Clock::time_point()> now = Clock::now);

  // How long the login must wait before it may be tried (zero: go ahead now).
  std::chrono::seconds retryAfter(const std::string& op, const LoginOrigin& from);
  // A refused login; returns the block it started (zero when none).
  std::chrono::seconds failed(const std::string& op, const LoginOrigin& from);
  void succeeded(const std::string& op, const LoginOrigin& from);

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
};

}  // namespace server::auth
