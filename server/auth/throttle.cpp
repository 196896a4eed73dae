/*
 * Slows down password guessing by counting failed logins per operator and place, per address and
 * per operator, each in its own table. retryAfter reports the wait still due, failed counts a
 * failure and returns the new block, and succeeded clears the pair. A known origin is held only to
 * its pair, so failures from elsewhere do not lock the operator out there. One mutex guards the
 * tables; waitOf, fail and trim run with it held.
 */
#include "server/auth/throttle.hpp"

#include <algorithm>

namespace server::auth {

namespace {

using std::chrono::seconds;

// Keys are cut short: a client chooses the operator text.
std::string key(const std::string& s) {
  return s.substr(0, 64);
}

// Rounds up so that a wait is never reported too short: 1.2 seconds becomes 2. Negative durations
// become zero.
seconds ceilSeconds(LoginThrottle::Clock::duration d) {
  auto s = std::chrono::ceil<seconds>(d);
  return s.count() > 0 ? s : seconds(0);
}

}  // namespace

LoginThrottle::LoginThrottle(Limits limits, std::function<Clock::time_point()> now)
    : limits_(limits), now_(std::move(now)) {}

seconds LoginThrottle::waitOf(Table& t, const std::string& k, Clock::time_point now) {
  auto it = t.find(k);
  if (it == t.end()) return seconds(0);
  if (now - it->second.last > limits_.forget) {
    t.erase(it);
    return seconds(0);
  }
  return it->second.blockedUntil > now ? ceilSeconds(it->second.blockedUntil - now) : seconds(0);
}

seconds LoginThrottle::fail(Table& t, const std::string& k, int free, seconds max,
                            Clock::time_point now) {
  Entry& e = t[k];
  // After a quiet spell longer than forget, counting starts again from zero.
  if (e.failures > 0 && now - e.last > limits_.forget) e = {};
  ++e.failures;
  e.last = now;
  if (e.failures <= free) return seconds(0);
  // base, 2 base, 4 base ... up to max.
  const int doublings = std::min(e.failures - free - 1, 30);
  // With free at 3, the 4th failure has 0 doublings and blocks for base, the 6th has 2 and blocks
  // for 4 base. The cap of 30 keeps the shift within 64 bits.
  auto block = limits_.base * (std::int64_t{1} << doublings);
  if (block > max || block <= seconds(0)) block = max;
  e.blockedUntil = now + block;
  return block;
}

// Bounds memory, since clients choose the keys. Forgotten entries go first, and the scan for the
// oldest runs only while the table is still over maxEntries.
void LoginThrottle::trim(Table& t, Clock::time_point now) {
  if (t.size() <= limits_.maxEntries) return;
  for (auto it = t.begin(); it != t.end();)
    it = now - it->second.last > limits_.forget ? t.erase(it) : std::next(it);
  // Still too many: the least recent go.
  while (t.size() > limits_.maxEntries) {
    auto oldest = std::min_element(t.begin(), t.end(), [](const auto& a, const auto& b) {
      return a.second.last < b.second.last;
    });
    t.erase(oldest);
  }
}

seconds LoginThrottle::retryAfter(const std::string& op, const LoginOrigin& from) {
  std::lock_guard lock(mutex_);
  const auto now = now_();
  const std::string o = key(op);
  seconds wait = waitOf(pairs_, o + '\n' + key(from.place), now);
  if (!from.known)
    wait = std::max({wait, waitOf(addresses_, from.address, now), waitOf(operators_, o, now)});
  return wait;
}

seconds LoginThrottle::failed(const std::string& op, const LoginOrigin& from) {
  std::lock_guard lock(mutex_);
  const auto now = now_();
  const std::string o = key(op);
  seconds block = fail(pairs_, o + '\n' + key(from.place), limits_.pairFree, limits_.pairMax, now);
  if (!from.known) {
    block = std::max(block,
                     fail(addresses_, from.address, limits_.addressFree, limits_.addressMax, now));
    block = std::max(block, fail(operators_, o, limits_.operatorFree, limits_.operatorMax, now));
  }
  trim(pairs_, now);
  trim(addresses_, now);
  trim(operators_, now);
  return block;
}

void LoginThrottle::succeeded(const std::string& op, const LoginOrigin& from) {
  std::lock_guard lock(mutex_);
  // Only the pair is cleared. The address and operator counts stay, so logging in to one account
  // does not wipe out failures against others.
  pairs_.erase(key(op) + '\n' + key(from.place));
}

}  // namespace server::auth
