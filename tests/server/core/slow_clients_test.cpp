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

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include "server/auth/auth.hpp"
#include "server/http/http_server.hpp"
#include "server/testing/test_db.hpp"
#include "wire/codec.hpp"
#include "wire/frame.hpp"

using namespace server;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// A raw connection to the server on 127.0.0.1, from `from` (another loopback address stands
// for another machine); closed on destruction.
class Raw {
 public:
  explicit Raw(int port, const char* from = nullptr, int receiveBuffer = 0) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    // A small receive window: the server's writes to a client that does not read stop soon.
    if (receiveBuffer > 0)
      ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    if (from) {
      sockaddr_in b{};
      b.sin_family = AF_INET;
      ::inet_pton(AF_INET, from, &b.sin_addr);
      if (::bind(fd_, reinterpret_cast<sockaddr*>(&b), sizeof b) != 0) return;
    }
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
  // Sends up to n bytes of filler, giving up when the peer stops taking them for `wait`;
  // returns how many went.
  std::size_t sendFiller(std::size_t n, std::chrono::milliseconds wait) {
    static const std::string chunk(std::size_t{64} * 1024, ' ');
    timeval tv{static_cast<time_t>(wait.count() / 1000),
               static_cast<suseconds_t>((wait.count() % 1000) * 1000)};
    ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    std::size_t sent = 0;
    while (sent < n) {
      ssize_t k = ::send(fd_, chunk.data(), std::min(chunk.size(), n - sent), MSG_NOSIGNAL);
      if (k <= 0) break;
      sent += static_cast<std::size_t>(k);
    }
    return sent;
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

std::int64_t residentKb() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stoll(line.substr(6));
  return -1;
}

std::string statusLine(const std::string& answer) {
  return answer.substr(0, answer.find('\r'));
}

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
  std::string login() {
    httplib::Client c("127.0.0.1", port());
    auto r = c.Post("/login", R"({"operator":"DEMO","password":"senha"})", "application/json");
    if (!r || r->status != 200) return {};
    return r->body.substr(r->body.find("\"token\":\"") + 9, 64);
  }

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

TEST_F(SlowClients, AClientAskingBeforeItsBodyIsToldToGoOnOnlyWithAToken) {
  start({});
  std::string token = login();
  ASSERT_FALSE(token.empty());
  Raw c(port());
  c.send(
      "POST /rpc HTTP/1.1\r\nHost: x\r\nContent-Length: 2\r\nExpect: 100-continue\r\n"
      "Authorization: Bearer " +
      token + "\r\n\r\n");
  EXPECT_THAT(c.read(3000ms), ::testing::StartsWith("HTTP/1.1 100 Continue"));
  c.send("{}");
  EXPECT_THAT(c.read(3000ms), ::testing::StartsWith("HTTP/1.1 400"));  // not a call
  // Without a token the answer is the refusal, before any body.
  Raw stranger(port());
  stranger.send(
      "POST /rpc HTTP/1.1\r\nHost: x\r\nContent-Length: 2\r\nExpect: 100-continue\r\n\r\n");
  EXPECT_THAT(stranger.read(3000ms), ::testing::StartsWith("HTTP/1.1 401"));
}

TEST_F(SlowClients, AtTheCapTheOldestConnectionWithoutARequestGivesWay) {
  http::HttpOptions o;
  o.workers = 2;
  o.keepAlive = 20s;
  o.headerTimeout = 20s;
  o.maxConnectionsPerAddress = 6;
  o.maxConnections = 10;
  start(o);
  // Six connections from the operator's address that never finish a request.
  std::vector<std::unique_ptr<Raw>> held;
  for (int i = 0; i < 6; ++i) {
    held.push_back(std::make_unique<Raw>(port()));
    held.back()->send("GET /health HTTP/1.1\r\n");
    std::this_thread::sleep_for(20ms);  // an order the server can see
  }
  // The operator's own call still gets in; the oldest of them made way for it.
  for (int round = 0; round < 3; ++round) {
    httplib::Client c("127.0.0.1", port());
    auto h = c.Get("/health");
    ASSERT_TRUE(h) << "round " << round;
    EXPECT_EQ(h->status, 200);
  }
  EXPECT_TRUE(held[0]->closedWithin(3000ms));
  EXPECT_FALSE(held[5]->closedWithin(200ms));

  // The whole server full (10) of connections from other machines: a new machine gets in.
  std::vector<std::unique_ptr<Raw>> others;
  for (int i = 0; i < 10; ++i) {
    std::string from = "127.0.0." + std::to_string(10 + i);
    others.push_back(std::make_unique<Raw>(port(), from.c_str()));
    ASSERT_TRUE(others.back()->connected());
    others.back()->send("GET /health HTTP/1.1\r\n");
  }
  Raw newcomer(port(), "127.0.0.99");
  ASSERT_TRUE(newcomer.connected());
  newcomer.send("GET /health HTTP/1.1\r\nHost: x\r\n\r\n");
  EXPECT_THAT(newcomer.read(3000ms), ::testing::StartsWith("HTTP/1.1 200"));
}

// The address's cap reached with every connection running a call: a new one from there is
// closed unanswered (another machine still gets in) and the calls answer; once they are
// answered and idle, the one idle longest gives way to the next newcomer.
TEST_F(SlowClients, AtTheCapWithEveryConnectionAtWorkTheNewOneIsRefused) {
  std::mutex m;
  std::condition_variable cv;
  int released = 0, taken = 0, running = 0;
  app::Method hold;
  hold.name = "Segura";
  hold.handler = [&](const app::Args&, const app::Operator&, storage::Transaction&) {
    std::unique_lock lock(m);
    ++running;
    cv.notify_all();
    cv.wait_for(lock, 20s, [&] { return released > taken; });
    ++taken;
    wire::Reply r;
    r.result = wire::Value("ok");
    return r;
  };
  methods_.add(hold);
  http::HttpOptions o;
  o.workers = 6;
  o.keepAlive = 20s;
  o.maxConnectionsPerAddress = 4;
  start(o);
  const std::string token = login();
  ASSERT_FALSE(token.empty());
  const std::string body = wire::encodeCall({"pag16000.rdmEmprestimo", "Segura", {}});
  const std::string call =
      "POST /rpc HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + token +
      "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
      "\r\n\r\n" + body;
  // Each call at work before the next connection opens: one whose request the server has not
  // read yet counts as idle and rightly gives way to the next, which on a busy machine made
  // the test evict its own calls.
  std::vector<std::unique_ptr<Raw>> busy;
  for (int i = 0; i < 4; ++i) {
    busy.push_back(std::make_unique<Raw>(port()));
    ASSERT_TRUE(busy.back()->connected());
    busy.back()->send(call);
    std::unique_lock lock(m);
    ASSERT_TRUE(cv.wait_for(lock, 20s, [&] { return running == i + 1; }));
  }
  Raw late(port());
  late.send("GET /health HTTP/1.1\r\nHost: x\r\n\r\n");
  EXPECT_EQ(late.read(3000ms), "");
  EXPECT_TRUE(late.closedWithin(1000ms));
  Raw other(port(), "127.0.0.30");
  other.send("GET /health HTTP/1.1\r\nHost: x\r\n\r\n");
  EXPECT_THAT(other.read(3000ms), ::testing::StartsWith("HTTP/1.1 200"));

  // The calls answer one after another, none dropped; the order they answered in is noted.
  std::vector<std::size_t> order;
  for (int n = 0; n < 4; ++n) {
    {
      std::lock_guard lock(m);
      ++released;
    }
    cv.notify_all();
    bool answered = false;
    for (auto t0 = Clock::now(); !answered && Clock::now() - t0 < 10s;)
      for (std::size_t i = 0; i < busy.size() && !answered; ++i) {
        if (std::find(order.begin(), order.end(), i) != order.end()) continue;
        std::string got = busy[i]->read(20ms);
        if (got.empty()) continue;
        EXPECT_THAT(got, ::testing::StartsWith("HTTP/1.1 200")) << i;
        order.push_back(i);
        answered = true;
      }
    ASSERT_TRUE(answered) << "call " << n;
  }
  // All four idle now: the newcomer gets in, in place of the first one answered.
  Raw newcomer(port());
  newcomer.send("GET /health HTTP/1.1\r\nHost: x\r\n\r\n");
  EXPECT_THAT(newcomer.read(3000ms), ::testing::StartsWith("HTTP/1.1 200"));
  EXPECT_TRUE(busy[order[0]]->closedWithin(3000ms));
  EXPECT_FALSE(busy[order[3]]->closedWithin(200ms));
}

TEST_F(SlowClients, HeadersHaveTheirOwnShortDeadline) {
  http::HttpOptions o;
  o.headerTimeout = 1000ms;
  o.requestTimeout = 30s;
  start(o);
  // A byte of a header every 100 ms: gone once the headers' deadline passes.
  Raw d(port());
  auto t0 = Clock::now();
  d.send("P");
  bool closed = false;
  for (const char* p =
           "OST /rpc HTTP/1.1\r\nHost: x\r\nX-Slow: aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa";
       *p && !closed; ++p) {
    d.send(std::string_view(p, 1));
    closed = d.closedWithin(100ms);
  }
  if (!closed) closed = d.closedWithin(5000ms);
  EXPECT_TRUE(closed);
  EXPECT_LT(Clock::now() - t0, 8s);
}

TEST_F(SlowClients, AStrangersBodyIsNeverRead) {
  http::HttpOptions o;
  o.maxPayload = 64u << 20;
  o.workers = 4;
  start(o);
  // 24 connections without a token, each announcing 32 MiB and sending up to 8 of them: the
  // server answers 401 from the headers and reads none of it.
  const std::int64_t before = residentKb();
  std::vector<std::unique_ptr<Raw>> strangers;
  std::vector<std::thread> senders;
  std::vector<std::size_t> sent(24);
  for (int i = 0; i < 24; ++i) {
    strangers.push_back(std::make_unique<Raw>(port()));
    ASSERT_TRUE(strangers.back()->connected());
    strangers.back()->send("POST /rpc HTTP/1.1\r\nHost: x\r\nContent-Length: 33554432\r\n\r\n");
  }
  for (int i = 0; i < 24; ++i)
    senders.emplace_back([&, i] { sent[i] = strangers[i]->sendFiller(8u << 20, 1500ms); });
  for (auto& t : senders) t.join();
  const std::int64_t after = residentKb();
  EXPECT_LT(after - before, 64 * 1024) << "kB resident grew from " << before << " to " << after;
  for (auto& c : strangers) EXPECT_TRUE(c->closedWithin(5000ms));

  // A login's body is small: a large one is refused from its headers.
  Raw big(port());
  big.send("POST /login HTTP/1.1\r\nHost: x\r\nContent-Length: 1048576\r\n\r\n");
  EXPECT_EQ(statusLine(big.read(3000ms)), "HTTP/1.1 413 Payload Too Large");
}

TEST_F(SlowClients, TheBodiesInFlightHaveACapInBytes) {
  http::HttpOptions o;
  o.maxPayload = 16u << 20;
  o.maxBodyBytes = 10u << 20;
  start(o);
  std::string token = login();
  ASSERT_FALSE(token.empty());
  const std::string head = "POST /rpc HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + token +
                           "\r\nContent-Length: " + std::to_string(6u << 20) + "\r\n\r\n";
  // One body of 6 MiB under way; a second one does not fit beside it.
  Raw first(port());
  first.send(head);
  first.sendFiller(1u << 20, 1000ms);
  std::this_thread::sleep_for(200ms);
  Raw second(port());
  second.send(head);
  std::string answer = second.read(3000ms);
  EXPECT_EQ(statusLine(answer), "HTTP/1.1 503 Service Unavailable");
  EXPECT_THAT(answer, ::testing::HasSubstr("Retry-After: 1"));
  // Once the first one is answered, its bytes are free again.
  first.sendFiller((6u << 20) - (1u << 20), 3000ms);
  EXPECT_EQ(statusLine(first.read(5000ms)), "HTTP/1.1 400 Bad Request");
  Raw third(port());
  third.send(head);
  third.sendFiller(6u << 20, 3000ms);
  EXPECT_EQ(statusLine(third.read(5000ms)), "HTTP/1.1 400 Bad Request");
}

// Behind a proxy named in the settings the client's address is the one the proxy forwards;
// anyone else's X-Forwarded-For is ignored.
TEST_F(SlowClients, TheForwardedAddressIsBelievedOnlyFromAConfiguredProxy) {
  http::HttpOptions o;
  o.trustedProxies = {"127.0.0.1"};
  start(o);
  auto login = [&](const char* from, const char* forwarded, const char* password) {
    Raw c(port(), from);
    std::string body = std::string(R"({"operator":"DEMO","password":")") + password + "\"}";
    c.send("POST /login HTTP/1.1\r\nHost: x\r\nX-Forwarded-For: 203.0.113.50, " +
           std::string(forwarded) + "\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\n\r\n" + body);
    return statusLine(c.read(10000ms));
  };
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(login("127.0.0.1", "10.9.9.9", "errada"), "HTTP/1.1 401 Unauthorized");
  EXPECT_EQ(login("127.0.0.1", "10.9.9.9", "senha"), "HTTP/1.1 429 Too Many Requests");
  EXPECT_EQ(login("127.0.0.1", "10.9.9.8", "senha"), "HTTP/1.1 200 OK");
  // Not a proxy: its header names 10.9.9.9 in vain, the login counts as its own address's.
  EXPECT_EQ(login("127.0.0.2", "10.9.9.9", "senha"), "HTTP/1.1 200 OK");
}

// Clients asking for large answers and never reading them: past the cap on unsent bytes the
// slowest of them are closed, the memory held stays near the cap, and calls go on.
TEST_F(SlowClients, SlowReadersOfLargeAnswersAreClosedPastTheCapOnUnsentBytes) {
  std::atomic<int> made{0};
  app::Method big;
  big.name = "Grande";
  big.handler = [&made](const app::Args&, const app::Operator&, storage::Transaction&) {
    wire::Reply r;
    r.result = wire::Value(std::string(std::size_t{16} << 20, 'x'));
    ++made;
    return r;
  };
  methods_.add(big);
  http::HttpOptions o;
  o.workers = 1;  // the answers are made one after another, in the order asked
  o.maxUnsentBytes = std::size_t{40} << 20;
  start(o);
  std::string token = login();
  ASSERT_FALSE(token.empty());
  const std::string call = R"({"module":"pag16000.rdmEmprestimo","method":"Grande","args":[]})";
  const std::string request = "POST /rpc HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + token +
                              "\r\nContent-Length: " + std::to_string(call.size()) + "\r\n\r\n" +
                              call;
  const std::int64_t before = residentKb();
  std::vector<std::unique_ptr<Raw>> readers;
  for (int i = 0; i < 10; ++i) {
    readers.push_back(std::make_unique<Raw>(port(), nullptr, 4096));
    ASSERT_TRUE(readers.back()->connected());
    readers.back()->send(request);
    std::this_thread::sleep_for(200ms);
  }
  // Every answer made, and the server a moment to write, close and give memory back (the one
  // worker makes them one after another, slowly on a loaded machine): ten answers of 16 MiB
  // would hold 160 MiB for as long as their readers stay; the cap keeps about 40 of them.
  for (auto t0 = Clock::now(); made < 10 && Clock::now() - t0 < 60s;)
    std::this_thread::sleep_for(20ms);
  ASSERT_EQ(made.load(), 10);
  std::int64_t after = residentKb();
  for (auto t0 = Clock::now();
       after - before >= std::int64_t{120} * 1024 && Clock::now() - t0 < 5s;) {
    std::this_thread::sleep_for(100ms);
    after = residentKb();
  }
  EXPECT_LT(after - before, 120 * 1024) << "kB resident grew from " << before << " to " << after;
  EXPECT_TRUE(readers.front()->closedWithin(3000ms));
  EXPECT_FALSE(readers.back()->closedWithin(200ms));
  httplib::Client c("127.0.0.1", port());
  auto h = c.Get("/health");
  ASSERT_TRUE(h);
  EXPECT_EQ(h->status, 200);
}

// The same with answers written while they are read (the list in frames): the piece being
// written counts against the cap as a whole answer does, so that the slowest readers of them
// are closed too, and their calls stop.
TEST_F(SlowClients, SlowReadersOfStreamedAnswersAreClosedPastTheCapOnUnsentBytes) {
  std::atomic<int> stopped = 0;
  app::Method big;
  big.name = "GrandeEmQuadros";
  big.handler = [](const app::Args&, const app::Operator&, storage::Transaction&) {
    return wire::Reply{};
  };
  big.stream = [&stopped](const app::Args&, const app::Operator&, storage::Transaction&,
                          const app::StreamOut& out) {
    std::string piece;
    wire::appendFramesHead(piece, {});
    piece.append(std::size_t{16} << 20, 'x');
    if (!out(piece) || !out("y")) {
      ++stopped;
      throw app::StreamCancelled();
    }
  };
  methods_.add(big);
  http::HttpOptions o;
  o.workers = 12;  // each stream holds its worker while its piece waits to be written
  o.maxUnsentBytes = std::size_t{40} << 20;
  start(o);
  std::string token = login();
  ASSERT_FALSE(token.empty());
  const std::string call =
      R"({"module":"pag16000.rdmEmprestimo","method":"GrandeEmQuadros","args":[]})";
  const std::string request = "POST /rpc HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + token +
                              "\r\nAccept: " + std::string(wire::kFramesContentType) +
                              "\r\nContent-Length: " + std::to_string(call.size()) + "\r\n\r\n" +
                              call;
  std::vector<std::unique_ptr<Raw>> readers;
  for (int i = 0; i < 10; ++i) {
    readers.push_back(std::make_unique<Raw>(port(), nullptr, 4096));
    ASSERT_TRUE(readers.back()->connected());
    readers.back()->send(request);
    std::this_thread::sleep_for(200ms);
  }
  EXPECT_TRUE(readers.front()->closedWithin(3000ms));
  EXPECT_FALSE(readers.back()->closedWithin(200ms));
  for (int i = 0; i < 300 && stopped == 0; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_GT(stopped.load(), 0);
  httplib::Client c("127.0.0.1", port());
  auto h = c.Get("/health");
  ASSERT_TRUE(h);
  EXPECT_EQ(h->status, 200);
}

// The write deadline bounds each piece's write, not the database's time between two pieces.
TEST_F(SlowClients, AStreamedAnswerWhosePiecesComeSlowlyIsNotCutByTheWriteDeadline) {
  app::Method slow;
  slow.name = "Devagar";
  slow.handler = [](const app::Args&, const app::Operator&, storage::Transaction&) {
    return wire::Reply{};
  };
  slow.stream = [](const app::Args&, const app::Operator&, storage::Transaction&,
                   const app::StreamOut& out) {
    std::string head;
    wire::appendFramesHead(head, {});
    if (!out(head)) throw app::StreamCancelled();
    std::this_thread::sleep_for(700ms);
    std::string end;
    wire::appendFramesEnd(end, wire::Reply{});
    if (!out(end)) throw app::StreamCancelled();
  };
  methods_.add(slow);
  http::HttpOptions o;
  o.writeTimeout = 200ms;
  start(o);
  std::string token = login();
  ASSERT_FALSE(token.empty());
  httplib::Client c("127.0.0.1", port());
  auto r = c.Post(
      "/rpc",
      {{"Authorization", "Bearer " + token}, {"Accept", std::string(wire::kFramesContentType)}},
      R"({"module":"pag16000.rdmEmprestimo","method":"Devagar","args":[]})", "application/json");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  EXPECT_NO_THROW(wire::decodeReplyFrames(r->body));
}

TEST_F(SlowClients, ALoginFloodDoesNotSlowCallsAndIsTurnedAwayWhenItsQueueIsFull) {
  http::HttpOptions o;
  o.workers = 8;
  o.loginWorkers = 2;
  o.loginQueue = 4;
  start(o);
  std::string token = login();
  ASSERT_FALSE(token.empty());

  // 48 clients sending failing logins with made-up names, each from its own address.
  std::atomic<bool> flooding = true;
  std::atomic<int> turnedAway = 0, withRetryAfter = 0, refused = 0;
  std::vector<std::thread> flood;
  for (int i = 0; i < 48; ++i)
    flood.emplace_back([&, i] {
      std::string from = "127.0.1." + std::to_string(1 + i);
      for (int n = 0; flooding; ++n) {
        Raw c(port(), from.c_str());
        if (!c.connected()) continue;
        std::string body = R"({"operator":"X)" + std::to_string(i) + "_" + std::to_string(n) +
                           R"(","password":"errada"})";
        c.send(
            "POST /login HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
            "Content-Length: " +
            std::to_string(body.size()) + "\r\n\r\n" + body);
        std::string a = c.read(10000ms);
        if (a.rfind("HTTP/1.1 503", 0) == 0) {
          ++turnedAway;
          if (a.find("Retry-After: 1") != std::string::npos) ++withRetryAfter;
        } else if (a.rfind("HTTP/1.1 401", 0) == 0) {
          ++refused;
        }
      }
    });
  std::this_thread::sleep_for(500ms);

  httplib::Client op("127.0.0.1", port());
  httplib::Headers auth{{"Authorization", "Bearer " + token}};
  const std::string call = R"({"module":"pag16000.rdmEmprestimo","method":"Nada","args":[]})";
  auto slowest = Clock::duration::zero();
  for (int i = 0; i < 10; ++i) {
    auto t0 = Clock::now();
    auto h = op.Get("/health");
    auto r = op.Post("/rpc", auth, call, "application/json");
    slowest = std::max(slowest, Clock::now() - t0);
    ASSERT_TRUE(h && r) << "call " << i;
    EXPECT_EQ(h->status, 200);
    EXPECT_EQ(r->status, 200);
    std::this_thread::sleep_for(100ms);
  }
  flooding = false;
  for (auto& t : flood) t.join();
  // Generous for a loaded machine; before, the password checks held every worker for seconds.
  EXPECT_LT(slowest, 1500ms);
  EXPECT_GT(refused, 0);
  EXPECT_GT(turnedAway, 0);
  EXPECT_EQ(withRetryAfter, turnedAway);
}

}  // namespace
