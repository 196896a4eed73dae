// The server over HTTPS, with a throwaway certificate authority made by the test: what it
// refuses to start with, handshakes that never finish, and a certificate reloaded while a
// client keeps calling. Loopback only.

#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <httplib.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

#include "server/auth/auth.hpp"
#include "server/http/http_server.hpp"
#include "server/testing/test_db.hpp"
#include "server/testing/test_pki.hpp"

using namespace server;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Kind = testkit::TestPki::Kind;

namespace {

// Opens a bare TCP connection to loopback with no TLS on it, so a test can stall the handshake or
// drive it by hand. The caller owns the descriptor and closes it; a failed connect gives -1 with
// nothing left open.
int rawConnect(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  ::inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// True when the peer closes within `wait`.
bool closedWithin(int fd, std::chrono::milliseconds wait) {
  auto end = Clock::now() + wait;
  char buf[4096];
  // Polls in slices of 50 ms so that the deadline is looked at even when the peer stays silent.
  // Bytes that arrive, such as a TLS alert, are dropped and the wait goes on; an orderly close (0)
  // and a reset (-1) both count as closed.
  while (Clock::now() < end) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 50) <= 0) continue;
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return true;
  }
  return false;
}

// The serial number of the certificate the server presents to a new connection (verified
// against the CA), or -1.
long presentedSerial(int port, const std::string& ca) {
  SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
  SSL_CTX_load_verify_locations(ctx, ca.c_str(), nullptr);
  SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
  long serial = -1;
  int fd = rawConnect(port);
  SSL* ssl = SSL_new(ctx);
  SSL_set_fd(ssl, fd);
  // With no connection the handshake is skipped and the serial stays -1, as it does when the
  // certificate fails verification; the cleanup below runs in either case.
  if (fd >= 0 && SSL_connect(ssl) == 1) {
    // This call adds a reference of its own, so the certificate must be freed here; X509_free
    // accepts null.
    X509* peer = SSL_get1_peer_certificate(ssl);
    if (peer) serial = ASN1_INTEGER_get(X509_get_serialNumber(peer));
    X509_free(peer);
    SSL_shutdown(ssl);
  }
  SSL_free(ssl);
  // SSL_set_fd leaves the descriptor with the caller, so SSL_free does not close it.
  if (fd >= 0) ::close(fd);
  SSL_CTX_free(ctx);
  return serial;
}

class Tls : public ::testing::Test {
 protected:
  // Commits the operator that login() uses and builds the app, but starts no server: each test
  // picks its options and calls start() itself, or binds servers of its own. Both registries stay
  // empty, so no RPC method is known.
  void SetUp() override {
    auto tx = db_.db().begin(storage::Mode::Write);
    auth::createOperator(tx, "DEMO", "Demo", "senha");
    tx.commit();
    app_ = std::make_unique<app::App>(db_.db(), methods_, queries_);
  }
  http::HttpOptions options(const testkit::TestPki::Pair& pair) {
    http::HttpOptions o;
    o.host = "127.0.0.1";
    // Port 0 lets the system pick a free port; port() tells which one it was.
    o.port = 0;
    o.workers = 4;
    o.tlsCert = pair.cert;
    o.tlsKey = pair.key;
    return o;
  }
  void start(const http::HttpOptions& o) {
    server_ = std::make_unique<http::HttpServer>(*app_, o);
    // Binding ends before the thread starts, so port() can be read once start() returns.
    ASSERT_TRUE(server_->bind());
    serving_ = std::thread([this] { server_->run(); });
  }
  // Stopping comes before joining, since the thread sits in run(). Both steps are guarded because
  // some tests never call start(), and a thread still joinable when destroyed would end the whole
  // process.
  void TearDown() override {
    if (server_) server_->stop();
    if (serving_.joinable()) serving_.join();
  }
  int port() const { return server_->port(); }
  std::unique_ptr<httplib::SSLClient> client() {
    auto c = std::make_unique<httplib::SSLClient>("127.0.0.1", port());
    c->set_ca_cert_path(pki_.caFile());
    c->enable_server_certificate_verification(true);
    return c;
  }
  std::string login(httplib::SSLClient& c) {
    auto r = c.Post("/login", R"({"operator":"DEMO","password":"senha"})", "application/json");
    if (!r || r->status != 200) return {};
    // The mark "token":" is 9 characters long and the token after it 64. A failed login gives an
    // empty string, which the callers catch by asserting the size.
    return r->body.substr(r->body.find("\"token\":\"") + 9, 64);
  }

  testkit::TestPki pki_;
  testkit::TestDb db_{storage::Dialect::Sqlite};
  app::MethodRegistry methods_;
  app::QueryRegistry queries_;
  std::unique_ptr<app::App> app_;
  std::unique_ptr<http::HttpServer> server_;
  std::thread serving_;
};

TEST_F(Tls, ServesHttpsOnlyWithAVerifiedCertificate) {
  start(options(pki_.make(Kind::Good)));
  auto c = client();
  std::string token = login(*c);
  ASSERT_EQ(token.size(), 64u);
  auto r = c->Post("/rpc", {{"Authorization", "Bearer " + token}},
                   R"({"module":"pag16000.rdmEmprestimo","method":"Nada","args":[]})",
                   "application/json");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  // The unknown method is reported in the body under status 200, which is enough to show that the
  // request came through TLS and was dispatched.
  EXPECT_THAT(r->body, ::testing::HasSubstr("Método desconhecido"));
  // Plain HTTP gets no answer from it.
  httplib::Client plain("127.0.0.1", port());
  plain.set_read_timeout(3, 0);
  auto p = plain.Get("/health");
  EXPECT_TRUE(!p || p->status != 200);
  // Nothing older than TLS 1.2 is spoken.
  SSL_CTX* old = SSL_CTX_new(TLS_client_method());
  SSL_CTX_set_max_proto_version(old, TLS1_1_VERSION);
  // At OpenSSL's default security level the client itself may refuse TLS 1.1, and the check would
  // then pass without the server having been asked.
  SSL_CTX_set_security_level(old, 0);
  int fd = rawConnect(port());
  SSL* ssl = SSL_new(old);
  SSL_set_fd(ssl, fd);
  EXPECT_NE(SSL_connect(ssl), 1);
  SSL_free(ssl);
  ::close(fd);
  SSL_CTX_free(old);
}

TEST_F(Tls, RefusesToStartWithAKeyOthersMayReadOrPlainHttpBeyondLoopback) {
  auto pair = pki_.make(Kind::Good);
  ::chmod(pair.key.c_str(), 0644);
  try {
    http::loadTlsContext(pair.cert, pair.key);
    ADD_FAILURE() << "a key readable by others was loaded";
  } catch (const std::runtime_error& e) {
    EXPECT_THAT(e.what(), ::testing::HasSubstr(pair.key));
    EXPECT_THAT(e.what(), ::testing::HasSubstr("0644"));
  }
  // The same key makes bind() return false where loadTlsContext throws. Below, the pair binds once
  // its mode is 0600, so the mode alone was the reason.
  EXPECT_FALSE(http::HttpServer(*app_, options(pair)).bind());
  ::chmod(pair.key.c_str(), 0600);
  EXPECT_TRUE(http::HttpServer(*app_, options(pair)).bind());
  // A key of another certificate.
  auto other = pki_.make(Kind::Good);
  EXPECT_THROW(http::loadTlsContext(pair.cert, other.key), std::runtime_error);

  http::HttpOptions plain;
  plain.port = 0;
  plain.host = "0.0.0.0";
  EXPECT_FALSE(http::HttpServer(*app_, plain).bind());
  plain.allowPlainHttp = true;
  EXPECT_TRUE(http::HttpServer(*app_, plain).bind());
  // Withdrawn again so that the next bind rests on the loopback address alone.
  plain.allowPlainHttp = false;
  plain.host = "127.0.0.1";
  EXPECT_TRUE(http::HttpServer(*app_, plain).bind());
  // With TLS any address will do.
  auto tls = options(pair);
  tls.host = "0.0.0.0";
  EXPECT_TRUE(http::HttpServer(*app_, tls).bind());
}

TEST_F(Tls, HandshakesThatNeverFinishHoldNoWorkerAndAreClosedAtTheDeadline) {
  auto o = options(pki_.make(Kind::Good));
  // Far fewer workers than stuck connections: if a handshake held a worker, two of the 64 would be
  // enough to block every call below.
  o.workers = 2;
  o.requestTimeout = 2500ms;
  o.keepAlive = 1500ms;
  o.maxConnectionsPerAddress = 200;
  start(o);
  auto op = client();
  std::string token = login(*op);
  ASSERT_EQ(token.size(), 64u);

  // 64 connections stuck in the handshake: half sent the start of a ClientHello and stop, half
  // send nothing at all.
  std::vector<int> stuck;
  for (int i = 0; i < 64; ++i) {
    int fd = rawConnect(port());
    ASSERT_GE(fd, 0);
    // A record header announcing 512 bytes (0x0200) and only the first of them, so the server is
    // left waiting for the other 511.
    if (i % 2 == 0) (void)::send(fd, "\x16\x03\x01\x02\x00\x01", 6, MSG_NOSIGNAL);
    stuck.push_back(fd);
  }
  const std::string call = R"({"module":"pag16000.rdmEmprestimo","method":"Nada","args":[]})";
  for (int i = 0; i < 6; ++i) {
    auto t0 = Clock::now();
    auto fresh = client();
    auto h = fresh->Get("/health");
    auto r = op->Post("/rpc", {{"Authorization", "Bearer " + token}}, call, "application/json");
    // Covers both requests, including the new client's full handshake.
    auto took = Clock::now() - t0;
    ASSERT_TRUE(h && r) << "call " << i;
    EXPECT_EQ(h->status, 200);
    EXPECT_EQ(r->status, 200);
    EXPECT_LT(took, 1000ms) << "call " << i;
    std::this_thread::sleep_for(100ms);
  }
  for (int fd : stuck) {
    // The 4 s allowed leave a margin over the 2.5 s request timeout.
    EXPECT_TRUE(closedWithin(fd, 4000ms));
    ::close(fd);
  }
}

TEST_F(Tls, TheCertificateIsReloadedWhileAClientKeepsCalling) {
  auto first = pki_.make(Kind::Good);
  const auto dir = pki_.dir();
  const std::string cert = (dir / "servidor.pem").string(), key = (dir / "servidor.key").string();
  std::filesystem::copy_file(first.cert, cert);
  std::filesystem::copy_file(first.key, key);
  ::chmod(key.c_str(), 0600);
  start(options({cert, key}));
  const long before = presentedSerial(port(), pki_.caFile());
  ASSERT_GT(before, 0);

  std::atomic<bool> going = true;
  std::atomic<int> calls = 0, failed = 0;
  std::thread caller([&] {
    auto kept = client();
    while (going) {
      auto r = kept->Get("/health");
      auto fresh = client();
      auto f = fresh->Get("/health");
      ++calls;
      // A null result counts as a failure too, so a handshake broken by a reload is not missed.
      if (!r || r->status != 200 || !f || f->status != 200) ++failed;
    }
  });
  long last = before;
  for (int i = 0; i < 4; ++i) {
    std::this_thread::sleep_for(150ms);
    auto next = pki_.make(Kind::Good);
    // Replaced as a certificate renewal does: new files moved over the old names.
    std::filesystem::rename(next.cert, cert);
    // Between the two renames the new certificate lies beside the old key; the reload is asked for
    // only once both are in place.
    std::filesystem::rename(next.key, key);
    ASSERT_TRUE(server_->reloadTls());
    const long now = presentedSerial(port(), pki_.caFile());
    // Relies on the test authority giving each new certificate a higher serial number than the
    // last.
    EXPECT_GT(now, last);
    last = now;
  }
  // A broken file keeps the certificate in use.
  {
    std::FILE* f = std::fopen(cert.c_str(), "w");
    std::fputs("not a certificate\n", f);
    std::fclose(f);
  }
  EXPECT_FALSE(server_->reloadTls());
  EXPECT_EQ(presentedSerial(port(), pki_.caFile()), last);
  std::this_thread::sleep_for(150ms);
  going = false;
  caller.join();
  // Without enough rounds made, zero failures would prove nothing.
  EXPECT_GT(calls.load(), 4);
  EXPECT_EQ(failed.load(), 0);
}

}  // namespace
