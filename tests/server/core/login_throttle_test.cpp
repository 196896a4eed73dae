// Repeated wrong passwords: slowed down and then refused with 429 and a retry time, per
// operator and per address, with an audit line that names both and never the password; no
// block lasts, and an operator's own address is not held back by guessing from elsewhere.

#include <gmock/gmock.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "core_fixture.hpp"
#include "server/auth/throttle.hpp"

namespace {

using namespace server;
using namespace std::chrono_literals;
using auth::LoginThrottle;

class FakeClock {
 public:
  LoginThrottle::Clock::time_point now() const { return t_; }
  void advance(std::chrono::seconds s) { t_ += s; }

 private:
  LoginThrottle::Clock::time_point t_ = LoginThrottle::Clock::time_point() + 1000h;
};

auth::LoginOrigin at(const std::string& address, bool known = false) {
  return {address, address, known};
}

TEST(LoginThrottle, BlocksGrowThenEndAndSuccessClearsItsOwn) {
  FakeClock clock;
  LoginThrottle::Limits l;
  l.pairFree = 3;
  l.pairMax = 8s;
  LoginThrottle t(l, [&] { return clock.now(); });
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(t.retryAfter("DEMO", at("10.0.0.1")), 0s);
    EXPECT_EQ(t.failed("DEMO", at("10.0.0.1")), 0s);
  }
  // Each further failure blocks the pair for twice as long, up to the cap.
  for (auto block : {1s, 2s, 4s, 8s, 8s}) {
    EXPECT_EQ(t.failed("DEMO", at("10.0.0.1")), block);
    EXPECT_EQ(t.retryAfter("DEMO", at("10.0.0.1")), block);
    // Another operator from there, and the operator from elsewhere, go on.
    EXPECT_EQ(t.retryAfter("OUTRO", at("10.0.0.1")), 0s);
    EXPECT_EQ(t.retryAfter("DEMO", at("10.0.0.2")), 0s);
    clock.advance(block);
    EXPECT_EQ(t.retryAfter("DEMO", at("10.0.0.1")), 0s);
  }
  // A success elsewhere clears nothing of this pair; its own success does.
  t.succeeded("DEMO", at("10.0.0.2", true));
  EXPECT_EQ(t.failed("DEMO", at("10.0.0.1")), 8s);
  clock.advance(8s);
  t.succeeded("DEMO", at("10.0.0.1"));
  EXPECT_EQ(t.failed("DEMO", at("10.0.0.1")), 0s);  // counting again from the start

  // Failures are forgotten a while after the last one.
  for (int i = 0; i < 4; ++i) t.failed("X", at("10.0.0.9"));
  EXPECT_GT(t.retryAfter("X", at("10.0.0.9")), 0s);
  clock.advance(l.forget + 1s);
  EXPECT_EQ(t.retryAfter("X", at("10.0.0.9")), 0s);
  EXPECT_EQ(t.failed("X", at("10.0.0.9")), 0s);
}

TEST(LoginThrottle, GuessingElsewhereHoldsBackOnlyThePlacesTheOperatorDoesNotKnow) {
  FakeClock clock;
  LoginThrottle::Limits l;
  l.operatorFree = 10;
  l.addressFree = 5;
  LoginThrottle t(l, [&] { return clock.now(); });
  for (int i = 0; i < 12; ++i) t.failed("DEMO", at("192.0.2." + std::to_string(i)));
  EXPECT_GT(t.retryAfter("DEMO", at("198.51.100.7")), 0s);  // a new address waits
  EXPECT_LE(t.retryAfter("DEMO", at("198.51.100.7")), l.operatorMax);
  EXPECT_EQ(t.retryAfter("DEMO", at("10.0.0.1", true)), 0s);  // the operator's own does not
  // The operator's success from its own place resets nobody else's count.
  t.succeeded("DEMO", at("10.0.0.1", true));
  EXPECT_GT(t.retryAfter("DEMO", at("198.51.100.7")), 0s);
  // One address trying many operators is held back as an address, but not for an operator
  // that works there.
  for (int i = 0; i < 6; ++i) t.failed("OP" + std::to_string(i), at("203.0.113.5"));
  EXPECT_GT(t.retryAfter("QUALQUER", at("203.0.113.5")), 0s);
  EXPECT_EQ(t.retryAfter("RESTRITO", at("203.0.113.5", true)), 0s);
  // A known installation is its own place: failures from its address do not touch it.
  for (int i = 0; i < 8; ++i) t.failed("DEMO", at("10.0.0.1", true));
  EXPECT_GT(t.retryAfter("DEMO", at("10.0.0.1", true)), 0s);
  EXPECT_EQ(t.retryAfter("DEMO", {"10.0.0.1", "I:instalacao-do-operador", true}), 0s);
}

class LoginThrottleApp : public coretest::CoreTest {
 protected:
  static app::Response loginAt(app::App& application, const std::string& op,
                               const std::string& password, const std::string& from,
                               const std::string& installation = {}) {
    app::Request r;
    r.method = "POST";
    r.path = "/login";
    r.remote = from;
    if (!installation.empty()) r.headers["X-Installation-Id"] = installation;
    r.body = nlohmann::json{{"operator", op}, {"password", password}}.dump();
    return application.handle(r);
  }
};
INSTANTIATE_TEST_SUITE_P(
    Db, LoginThrottleApp, ::testing::ValuesIn(server::testkit::dialects()),
    server::testkit::dialectTestName<::testing::TestParamInfo<server::storage::Dialect>>);

TEST_P(LoginThrottleApp, RepeatedFailuresAnswer429WithARetryTimeAndAnAuditLine) {
  app::AppOptions o;
  o.loginLimits.pairFree = 3;
  o.loginLimits.base = 1s;
  app::App application(db(), methods, queries, o);
  auto login = [&](const std::string& op, const std::string& password, const std::string& from) {
    return loginAt(application, op, password, from);
  };
  std::ostringstream log;
  auto previous = spdlog::default_logger();
  auto logger = std::make_shared<spdlog::logger>(
      "audit", std::make_shared<spdlog::sinks::ostream_sink_mt>(log));
  spdlog::set_default_logger(logger);
  spdlog::set_level(spdlog::level::info);

  const std::string wrong = "adivinha-123";
  for (int i = 0; i < 4; ++i) EXPECT_EQ(login("DEMO", wrong, "10.1.1.1").status, 401) << i;
  // Blocked now: even the right password waits, and says how long.
  auto r = login("DEMO", coretest::kPassword, "10.1.1.1");
  EXPECT_EQ(r.status, 429);
  ASSERT_TRUE(r.headers.count("Retry-After"));
  int wait = std::stoi(r.headers.at("Retry-After"));
  EXPECT_GE(wait, 1);
  EXPECT_LE(wait, 2);
  // The operator from another address, and another operator from this one, are not held back.
  EXPECT_EQ(login("DEMO", coretest::kPassword, "10.1.1.2").status, 200);
  EXPECT_EQ(login("RESTRITO", coretest::kPassword, "10.1.1.1").status, 200);
  // The block ends by itself.
  std::this_thread::sleep_for(std::chrono::seconds(wait) + 300ms);
  EXPECT_EQ(login("DEMO", coretest::kPassword, "10.1.1.1").status, 200);

  spdlog::set_default_logger(previous);
  const std::string audit = log.str();
  EXPECT_THAT(audit, ::testing::HasSubstr("login throttled"));
  EXPECT_THAT(audit, ::testing::HasSubstr("DEMO"));
  EXPECT_THAT(audit, ::testing::HasSubstr("10.1.1.1"));
  EXPECT_THAT(audit, ::testing::Not(::testing::HasSubstr(wrong)));
  EXPECT_THAT(audit, ::testing::Not(::testing::HasSubstr(coretest::kPassword)));
}

// Nobody locks an operator out: guessing from other addresses, with made-up names from the
// operator's own address, or from its address under made-up installations, never refuses the
// operator's correct password from where it logged in before, also after a restart and on
// another server; and the operator's logins reset no guesser's count.
TEST_P(LoginThrottleApp, AnOperatorIsNeverLockedOutFromWhereItLoggedInBefore) {
  app::AppOptions o;
  o.loginLimits.pairFree = 5;
  o.loginLimits.addressFree = 20;
  o.loginLimits.operatorFree = 20;
  o.loginLimits.base = 30s;  // no block ends while the test runs
  auto first = std::make_unique<app::App>(db(), methods, queries, o);
  const std::string installation = "3f2a9c1e-demo-instalacao";
  ASSERT_EQ(loginAt(*first, "DEMO", coretest::kPassword, "10.2.0.1", installation).status, 200);
  ASSERT_EQ(loginAt(*first, "RESTRITO", coretest::kPassword, "10.2.0.2").status, 200);
  // A restart: what the process kept is gone, the places stay in the database.
  first.reset();
  app::App a(db(), methods, queries, o);
  app::App b(db(), methods, queries, o);  // a second server on the same database

  // A guesser on many addresses, a few tries each, then six on DEMO's own address.
  int checked = 0;
  for (int i = 0; i < 30; ++i)
    checked += loginAt(a, "DEMO", "errada", "192.0.2." + std::to_string(i / 3)).status == 401;
  for (int i = 0; i < 6; ++i) loginAt(a, "DEMO", "errada", "10.2.0.1");
  // Made-up names from RESTRITO's address, and made-up installations from DEMO's.
  for (int i = 0; i < 25; ++i) loginAt(a, "NINGUEM" + std::to_string(i), "x", "10.2.0.2");
  for (int i = 0; i < 8; ++i)
    loginAt(a, "DEMO", "errada", "10.2.0.1", "inventada-" + std::to_string(100000 + i));
  EXPECT_EQ(loginAt(a, "DEMO", "errada", "198.51.100.1").status, 429);  // guessing stays slow
  EXPECT_LE(checked, 21);

  for (app::App* server : {&a, &b}) {
    EXPECT_EQ(loginAt(*server, "DEMO", coretest::kPassword, "10.2.0.1", installation).status, 200);
    EXPECT_EQ(loginAt(*server, "RESTRITO", coretest::kPassword, "10.2.0.2").status, 200);
  }
  // DEMO's successes did not give the guessers their tries back.
  EXPECT_EQ(loginAt(a, "DEMO", "errada", "198.51.100.2").status, 429);
  EXPECT_EQ(loginAt(a, "QUALQUER", "x", "10.2.0.2").status, 429);
}

}  // namespace
