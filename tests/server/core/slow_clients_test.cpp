// Misbehaving clients over loopback: many connections that drip their request or sit idle must
// not keep an operator's calls from being answered, are closed when their deadlines pass, and
// one address holds only so many connections. Bounded: a little over a hundred sockets on
// 127.0.0.1, a few seconds.

#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>
#include <vector>

#include "server/auth/auth.hpp"
#include "server/http/http_server.hpp"
#include "server/testing/test_db.hpp"

using namespace server;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// A raw connection to the server on 127.0.0.1; closed on destruction.
class Raw {
 public:
  explicit Raw(int port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    ::inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  }
  ~Raw() {
    if (fd_ >= 0) ::close(fd_);
  }
  Raw(const Raw&) = delete;
  Raw& operator=(const Raw&) = delete;

  bool connected() const { return connected_; }
  void send(std::string_view s) { (void)::send(fd_, s.data(), s.size(), MSG_NOSIGNAL); }
  // Reads what comes until the peer closes (true) or `wait` passes with the connection open.
  bool closedWithin(std::chrono::milliseconds wait) {
    auto end = Clock::now() + wait;
    char buf[4096];
    while (Clock::now() < end) {
      pollfd p{fd_, POLLIN, 0};
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
      if (::poll(&p, 1, static_cast<int>(std::max<long>(1, left.count()))) <= 0) continue;
      ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
      if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) return true;
    }
    return false;
  }
  // What arrives within `wait` (the first piece of it).
  std::string read(std::chrono::milliseconds wait) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(wait.count())) <= 0) return {};
    char buf[4096];
    ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
    return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
  }
  // One whole request, its answer read (the connection then stays open, idle).
  bool request(std::string_view req) {
    send(req);
    char buf[4096];
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, 5000) <= 0) return false;
    return ::recv(fd_, buf, sizeof buf, 0) > 0;
  }

 private:
  int fd_ = -1;
  bool connected_ = false;
};

class SlowClients : public ::testing::Test {
 protected:
  void start(http::HttpOptions o) {
    {
      auto tx = db_.db().begin(storage::Mode::Write);
      auth::createOperator(tx, "DEMO", "Demo", "senha");
      tx.commit();
    }
    app_ = std::make_unique<app::App>(db_.db(), methods_, queries_);
    o.host = "127.0.0.1";
    o.port = 0;
    server_ = std::make_unique<http::HttpServer>(*app_, o);
    ASSERT_TRUE(server_->bind());
    serving_ = std::thread([this] { server_->run(); });
  }
  void TearDown() override {
    if (server_) server_->stop();
    if (serving_.joinable()) serving_.join();
  }
  int port() const { return server_->port(); }

  testkit::TestDb db_{storage::Dialect::Sqlite};
  app::MethodRegistry methods_;
  app::QueryRegistry queries_;
  std::unique_ptr<app::App> app_;
  std::unique_ptr<http::HttpServer> server_;
  std::thread serving_;
};

TEST_F(SlowClients, DrippingAndIdleConnectionsDoNotDelayTheOperatorsCalls) {
  http::HttpOptions o;
  o.workers = 4;
  o.requestTimeout = 2500ms;
  o.keepAlive = 1500ms;
  o.maxConnectionsPerAddress = 400;
  start(o);

  httplib::Client op("127.0.0.1", port());
  auto login = op.Post("/login", R"({"operator":"DEMO","password":"senha"})", "application/json");
  ASSERT_TRUE(login);
  ASSERT_EQ(login->status, 200);
  std::string token = login->body.substr(login->body.find("\"token\":\"") + 9, 64);

  // 48 clients that send a header line now and then and never finish, 48 that connect and
  // send nothing, 24 that made one keep-alive request and then sit idle.
  std::vector<std::unique_ptr<Raw>> dripping, silent, idle;
  for (int i = 0; i < 48; ++i) {
    dripping.push_back(std::make_unique<Raw>(port()));
    ASSERT_TRUE(dripping.back()->connected());
    dripping.back()->send("POST /rpc HTTP/1.1\r\nHost: x\r\n");
  }
  for (int i = 0; i < 48; ++i) silent.push_back(std::make_unique<Raw>(port()));
  for (int i = 0; i < 24; ++i) {
    idle.push_back(std::make_unique<Raw>(port()));
    ASSERT_TRUE(idle.back()->request("GET /health HTTP/1.1\r\nHost: x\r\n\r\n"));
  }
  std::atomic<bool> drip = true;
  std::thread dripper([&] {
    for (int n = 0; drip; ++n) {
      for (auto& d : dripping) d->send("X-Slow-" + std::to_string(n) + ": 1\r\n");
      std::this_thread::sleep_for(300ms);
    }
  });

  // The operator's calls, on fresh connections and on its own, answered within a second.
  httplib::Headers auth{{"Authorization", "Bearer " + token}};
  const std::string call = R"({"module":"pag16000.rdmEmprestimo","method":"Nada","args":[]})";
  for (int i = 0; i < 8; ++i) {
    auto t0 = Clock::now();
    httplib::Client fresh("127.0.0.1", port());
    auto h = fresh.Get("/health");
    auto r = op.Post("/rpc", auth, call, "application/json");
    auto took = Clock::now() - t0;
    ASSERT_TRUE(h && r) << "call " << i;
    EXPECT_EQ(h->status, 200);
    EXPECT_EQ(r->status, 200);
    EXPECT_LT(took, 1000ms) << "call " << i;
    std::this_thread::sleep_for(100ms);
  }

  // Past their deadlines the server has let them all go, though the dripping ones still drip.
  for (auto& s : silent) EXPECT_TRUE(s->closedWithin(3000ms));
  for (auto& s : idle) EXPECT_TRUE(s->closedWithin(3000ms));
  for (auto& d : dripping) EXPECT_TRUE(d->closedWithin(3000ms));
  drip = false;
  dripper.join();
}

TEST_F(SlowClients, AClientAskingBeforeItsBodyIsToldToGoOn) {
  start({});
  Raw c(port());
  c.send("POST /rpc HTTP/1.1\r\nHost: x\r\nContent-Length: 2\r\nExpect: 100-continue\r\n\r\n");
  EXPECT_THAT(c.read(3000ms), ::testing::StartsWith("HTTP/1.1 100 Continue"));
  c.send("{}");
  EXPECT_THAT(c.read(3000ms), ::testing::StartsWith("HTTP/1.1 401"));  // no token
}

TEST_F(SlowClients, OneAddressHoldsOnlySoManyConnections) {
  http::HttpOptions o;
  o.workers = 2;
  o.keepAlive = 20s;
  o.maxConnectionsPerAddress = 6;
  start(o);
  std::vector<std::unique_ptr<Raw>> held;
  for (int i = 0; i < 6; ++i) held.push_back(std::make_unique<Raw>(port()));
  // The kernel completes the connection; the server closes it at once.
  Raw extra(port());
  ASSERT_TRUE(extra.connected());
  EXPECT_TRUE(extra.closedWithin(3000ms));
  // The ones held stay open; once they go, the address may connect again.
  EXPECT_FALSE(held.front()->closedWithin(300ms));
  held.clear();
  std::this_thread::sleep_for(300ms);
  httplib::Client c("127.0.0.1", port());
  auto h = c.Get("/health");
  ASSERT_TRUE(h);
  EXPECT_EQ(h->status, 200);
}

}  // namespace
