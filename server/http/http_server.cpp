#include "server/http/http_server.hpp"

#include <spdlog/spdlog.h>

#include <malloc.h>
#include <sys/stat.h>
#include <algorithm>
#include <array>
#include <atomic>
#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <csignal>
#include <cstring>
#include <fstream>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace server::http {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
using tcp = asio::ip::tcp;

namespace {

bool headerEq(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

std::string_view sv(beast::string_view s) {
  return {s.data(), s.size()};
}

constexpr std::size_t kHeaderLimit = std::size_t{64} * 1024;
// The body of anything but a call or a query: a login's JSON is a few dozen bytes.
constexpr std::size_t kSmallBodyLimit = std::size_t{16} * 1024;
// An answer this large is followed by giving the allocator's free memory back to the system.
constexpr std::size_t kLargeAnswer = std::size_t{1} << 20;
// After refusing a body that is too large, what the client still sends is read and dropped for
// this long, so that the refusal reaches it instead of a reset connection.
constexpr std::chrono::seconds kLinger{2};
// What a TLS connection reads at a time while waiting for a request.
constexpr std::size_t kTlsReadChunk = std::size_t{16} * 1024;

// TLS 1.2 with forward secrecy and AEAD only; TLS 1.3's suites are all of that kind.
constexpr const char* kTls12Ciphers =
    "ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-RSA-AES128-GCM-SHA256:"
    "ECDHE-ECDSA-AES256-GCM-SHA384:ECDHE-RSA-AES256-GCM-SHA384:"
    "ECDHE-ECDSA-CHACHA20-POLY1305:ECDHE-RSA-CHACHA20-POLY1305";
constexpr const char* kTls13Suites =
    "TLS_AES_128_GCM_SHA256:TLS_AES_256_GCM_SHA384:TLS_CHACHA20_POLY1305_SHA256";

// What the acceptor and the shutdown see of a connection, whichever stream it runs on.
class SessionBase {
 public:
  virtual ~SessionBase() = default;
  virtual void start() = 0;
  // On stop: a connection between requests goes now; one whose call is running answers first.
  virtual void closeIfIdle() = 0;
  // I/O thread. A connection that may be made to give way to a new one at a connection cap:
  // not running a call or writing its answer. Among those, one that has never sent a whole
  // request goes first, then the one waiting longest.
  virtual bool yieldable() const = 0;
  virtual std::pair<bool, std::chrono::steady_clock::time_point> yieldOrder() const = 0;
  virtual const std::string& address() const = 0;
  // Closes the connection for a newer one; it stops counting at once.
  virtual void giveWay() = 0;
  // I/O thread. The bytes of the answer being written and since when (zero: none).
  virtual std::size_t unsent() const = 0;
  virtual std::chrono::steady_clock::time_point writingSince() const = 0;
  // Closes a connection whose answer waits too long in the server's memory.
  virtual void dropSlowReader() = 0;
};

using PlainStream = tcp::socket;
using TlsStream = asio::ssl::stream<tcp::socket>;

std::runtime_error tlsError(const std::string& what) {
  return std::runtime_error(what);
}

void readable(const std::string& file, const char* what) {
  std::ifstream in(file);
  if (!in)
    throw tlsError(fmt::format("cannot read the {} {}: {}", what, file, std::strerror(errno)));
}

}  // namespace

class TlsContext {
 public:
  asio::ssl::context ctx{asio::ssl::context::tls_server};
};

std::shared_ptr<TlsContext> loadTlsContext(const std::string& certFile,
                                           const std::string& keyFile) {
  readable(certFile, "certificate");
  readable(keyFile, "key");
  struct stat st {};
  if (::stat(keyFile.c_str(), &st) != 0)
    throw tlsError(fmt::format("cannot read the key {}: {}", keyFile, std::strerror(errno)));
  if ((st.st_mode & 077) != 0)
    throw tlsError(fmt::format(
        "the key {} may be read by other users (mode {:04o}); it must be readable by the "
        "server's user only: chmod 600 {}",
        keyFile, st.st_mode & 07777, keyFile));
  auto t = std::make_shared<TlsContext>();
  SSL_CTX* n = t->ctx.native_handle();
  SSL_CTX_set_min_proto_version(n, TLS1_2_VERSION);
  SSL_CTX_set_options(
      n, SSL_OP_NO_COMPRESSION | SSL_OP_NO_RENEGOTIATION | SSL_OP_CIPHER_SERVER_PREFERENCE);
  if (SSL_CTX_set_cipher_list(n, kTls12Ciphers) != 1 ||
      SSL_CTX_set_ciphersuites(n, kTls13Suites) != 1)
    throw tlsError("the TLS library has none of the ciphers allowed");
  beast::error_code ec;
  t->ctx.use_certificate_chain_file(certFile, ec);
  if (ec)
    throw tlsError(fmt::format("the certificate {} does not load: {}", certFile, ec.message()));
  t->ctx.use_private_key_file(keyFile, asio::ssl::context::pem, ec);
  if (ec) throw tlsError(fmt::format("the key {} does not load: {}", keyFile, ec.message()));
  if (SSL_CTX_check_private_key(n) != 1)
    throw tlsError(
        fmt::format("the key {} does not belong to the certificate {}", keyFile, certFile));
  return t;
}

struct HttpServer::Impl : std::enable_shared_from_this<HttpServer::Impl> {
  Impl(app::App& a, HttpOptions o) : app(a), options(std::move(o)), acceptor(ioc) {}

  app::App& app;
  HttpOptions options;
  // One I/O thread (the one in run()) does every socket operation; the workers only run the
  // App and hand the answer back to it.
  asio::io_context ioc{1};
  tcp::acceptor acceptor;
  // Made in run(), so that its threads take the signal mask of the thread that serves.
  std::optional<asio::thread_pool> workers;
  std::atomic<bool> stopRequested{false};
  bool stopping = false;  // I/O thread
  // Logins on threads of their own (see HttpOptions::loginWorkers); the count is of those
  // running and waiting.
  std::optional<asio::thread_pool> logins;
  std::atomic<int> loginsQueued{0};
  // Bytes of the request bodies being received or waiting for their call to run.
  std::atomic<std::size_t> bodyBytes{0};
  // Bytes of the answers being written (I/O thread), and whether a trim is on its way.
  std::size_t unsentBytes = 0;
  std::atomic<bool> trimming{false};
  std::chrono::steady_clock::time_point lastSlowReaderLog{};

  std::mutex mutex;  // the connection counts, the session list and the TLS context
  std::map<std::string, int> perAddress;
  int connections = 0;
  std::map<const SessionBase*, std::weak_ptr<SessionBase>> sessions;
  std::chrono::steady_clock::time_point lastRefusalLog{};
  // I/O thread. The last line about a login or a body turned away, and how many were turned
  // away since: a flood of them (each on a new connection) writes a line every 10 s, not one
  // per request.
  std::chrono::steady_clock::time_point lastBudgetLog{};
  long turnedAway = 0;
  // Null: plain HTTP. Each connection keeps the one it started with, so a reload drops none.
  std::shared_ptr<TlsContext> tls;

  void accept();
  bool admitConnection(const std::string& address);
  void shedSlowReaders(const SessionBase* keep);
  void giveMemoryBack();
  void shutdown();
  // A connection stops counting (once: when it is made to give way, and again at its end).
  void release(const std::string& address, const SessionBase* s) {
    std::lock_guard lock(mutex);
    if (sessions.erase(s) == 0) return;
    if (--perAddress[address] <= 0) perAddress.erase(address);
    --connections;
  }
  // Takes n bytes of the bodies' budget; false when they do not fit.
  bool reserveBody(std::size_t n) {
    std::size_t cur = bodyBytes.load();
    do {
      if (n > options.maxBodyBytes || cur > options.maxBodyBytes - n) return false;
    } while (!bodyBytes.compare_exchange_weak(cur, cur + n));
    return true;
  }
};

namespace {

// A share of the bodies' budget, given back when the body it stands for is gone (the call that
// read it has answered, or the connection closed).
class BodyShare {
 public:
  BodyShare() = default;
  BodyShare(std::shared_ptr<HttpServer::Impl> server, std::size_t n)
      : server_(std::move(server)), n_(n) {}
  BodyShare(BodyShare&& o) noexcept : server_(std::move(o.server_)), n_(std::exchange(o.n_, 0)) {}
  BodyShare& operator=(BodyShare&& o) noexcept {
    if (this != &o) {
      reset();
      server_ = std::move(o.server_);
      n_ = std::exchange(o.n_, 0);
    }
    return *this;
  }
  BodyShare(const BodyShare&) = delete;
  BodyShare& operator=(const BodyShare&) = delete;
  ~BodyShare() { reset(); }
  void reset() {
    if (server_ && n_ > 0) server_->bodyBytes -= n_;
    n_ = 0;
    server_.reset();
  }

 private:
  std::shared_ptr<HttpServer::Impl> server_;
  std::size_t n_ = 0;
};

app::Response plainResponse(int status, std::string text) {
  app::Response r;
  r.status = status;
  r.headers["Content-Type"] = "text/plain; charset=utf-8";
  r.body = std::move(text);
  return r;
}

}  // namespace

namespace {

// One connection, over a plain socket or a TLS stream. Every operation runs on the I/O thread.
template <class Stream>
class Session : public SessionBase, public std::enable_shared_from_this<Session<Stream>> {
  static constexpr bool kTls = std::is_same_v<Stream, TlsStream>;

 public:
  using Clock = std::chrono::steady_clock;

  Session(std::shared_ptr<HttpServer::Impl> server, tcp::socket socket,
          std::string address) requires(!kTls)
      : server_(std::move(server)),
        stream_(std::move(socket)),
        timer_(server_->ioc),
        address_(std::move(address)),
        opened_(Clock::now()) {}
  Session(std::shared_ptr<HttpServer::Impl> server, tcp::socket socket, std::string address,
          std::shared_ptr<TlsContext> tls) requires(kTls)
      : server_(std::move(server)),
        tls_(std::move(tls)),
        stream_(std::move(socket), tls_->ctx),
        timer_(server_->ioc),
        address_(std::move(address)),
        opened_(Clock::now()) {}
  ~Session() override { server_->release(address_, this); }

  void start() override {
    if constexpr (kTls) {
      waitForHandshake();
    } else {
      waitForRequest();
    }
  }
  void closeIfIdle() override {
    if (!busy_) close();
  }
  bool yieldable() const override { return !busy_ && socketOpen(); }
  std::size_t unsent() const override { return unsent_; }
  Clock::time_point writingSince() const override { return writingSince_; }
  void dropSlowReader() override { close(); }
  std::pair<bool, Clock::time_point> yieldOrder() const override {
    return {answered_ > 0, answered_ > 0 ? since_ : opened_};
  }
  const std::string& address() const override { return address_; }
  void giveWay() override {
    server_->release(address_, this);
    close();
  }

 private:
  auto shared_from_this() { return std::enable_shared_from_this<Session>::shared_from_this(); }
  tcp::socket& socket() {
    if constexpr (kTls) {
      return stream_.next_layer();
    } else {
      return stream_;
    }
  }
  bool socketOpen() const {
    if constexpr (kTls) {
      return stream_.next_layer().is_open();
    } else {
      return stream_.is_open();
    }
  }

  // The connection is closed when the deadline passes before what it is waiting for is done.
  void arm(std::chrono::milliseconds d) { armAt(Clock::now() + d); }
  void armAt(Clock::time_point t) {
    timer_.expires_at(t);
    timer_.async_wait([self = shared_from_this()](beast::error_code ec) {
      if (!ec) self->close();
    });
  }

  void close() {
    beast::error_code ec;
    timer_.cancel();
    body_.reset();
    written();
    if (!socket().is_open()) return;
    socket().shutdown(tcp::socket::shutdown_both, ec);
    socket().close(ec);
  }

  // A new TLS connection: its first byte within the idle time, then the whole handshake within
  // the request's deadline, all on the I/O thread (a client that never finishes holds no worker).
  void waitForHandshake() {
    arm(server_->options.keepAlive);
    socket().async_wait(tcp::socket::wait_read, [self = shared_from_this()](beast::error_code ec) {
      if (ec || self->server_->stopping) return self->close();
      self->arm(self->server_->options.requestTimeout);
      if constexpr (kTls) {
        self->stream_.async_handshake(
            asio::ssl::stream_base::server, [self](beast::error_code hec) {
              if (hec) {
                spdlog::debug("TLS handshake with {} failed: {}", self->address_, hec.message());
                return self->close();
              }
              self->waitForRequest();
            });
      }
    });
  }

  // Idle until the next request's first byte; the idle time is bounded too.
  void waitForRequest() {
    if (server_->stopping) return close();
    since_ = Clock::now();
    if (buffer_.size() > 0) return readRequest();
    arm(server_->options.keepAlive);
    if constexpr (kTls) {
      // Bytes may already wait decrypted inside the TLS stream, where the socket does not show
      // them: read what comes instead of waiting for the socket.
      stream_.async_read_some(buffer_.prepare(kTlsReadChunk),
                              [self = shared_from_this()](beast::error_code ec, std::size_t n) {
                                if (ec) return self->close();
                                self->buffer_.commit(n);
                                self->readRequest();
                              });
    } else {
      socket().async_wait(tcp::socket::wait_read,
                          [self = shared_from_this()](beast::error_code ec) {
                            if (ec) return self->close();
                            self->readRequest();
                          });
    }
  }

  // The headers within their short deadline, the whole request within the longer one, both
  // from its first byte.
  void readRequest() {
    if (server_->stopping) return close();
    const auto first = Clock::now();
    requestDeadline_ = first + server_->options.requestTimeout;
    armAt(std::min(requestDeadline_, first + server_->options.headerTimeout));
    parser_.emplace();
    parser_->header_limit(kHeaderLimit);
    parser_->body_limit(server_->options.maxPayload);
    bhttp::async_read_header(
        stream_, buffer_, *parser_,
        [self = shared_from_this()](beast::error_code ec, std::size_t) { self->onHeader(ec); });
  }

  // The headers are in: what they alone decide is answered before any of the body is read.
  void onHeader(beast::error_code ec) {
    if (ec) return onRequest(ec);
    armAt(requestDeadline_);
    const auto& h = parser_->get();
    request_ = {};
    request_.method = std::string(sv(h.method_string()));
    std::string_view target = sv(h.target());
    request_.path = std::string(target.substr(0, target.find('?')));
    for (const auto& f : h)
      request_.headers.emplace(std::string(f.name_string()), std::string(f.value()));
    request_.remote = clientAddress();

    const bool large = request_.path == "/rpc" || request_.path == "/query";
    limit_ = large ? server_->options.maxPayload : kSmallBodyLimit;
    parser_->body_limit(limit_);
    if (auto n = parser_->content_length(); n && *n > limit_) return tooLarge();
    if (!app::App::needsToken(request_.path)) return reserveBody();
    // The token is read from the database on a worker; the body waits unread meanwhile.
    busy_ = true;
    asio::post(*server_->workers, [self = shared_from_this()]() {
      std::optional<app::Response> refusal;
      try {
        refusal = self->server_->app.admit(self->request_);
      } catch (const std::exception& e) {
        spdlog::error("{} {}: {}", self->request_.method, self->request_.path, e.what());
        refusal = plainResponse(500, "Erro interno do servidor.\n");
      }
      asio::post(self->server_->ioc, [self, refusal = std::move(refusal)]() mutable {
        self->busy_ = false;
        if (!self->socketOpen()) return;
        if (refusal) return self->refuse(std::move(*refusal));
        self->reserveBody();
      });
    });
  }

  // The body's bytes must fit in the server's budget for bodies being received (a chunked one
  // is counted at its limit, its length being unknown).
  void reserveBody() {
    std::size_t n = 0;
    if (auto len = parser_->content_length())
      n = static_cast<std::size_t>(*len);
    else if (parser_->chunked())
      n = limit_;
    if (n > 0) {
      if (!server_->reserveBody(n)) {
        auto now = Clock::now();
        ++server_->turnedAway;
        if (now - server_->lastBudgetLog > std::chrono::seconds(10)) {
          server_->lastBudgetLog = now;
          spdlog::warn(
              "{} {} from {}: body of {} bytes refused, {} bytes of bodies in flight ({} logins "
              "or bodies turned away since the last line)",
              request_.method, request_.path, address_, n, server_->bodyBytes.load(),
              std::exchange(server_->turnedAway, 0));
        }
        app::Response r = plainResponse(503, "Servidor ocupado; tente novamente.\n");
        r.headers["Retry-After"] = "1";
        return refuse(std::move(r));
      }
      body_ = BodyShare(server_, n);
    }
    continueBody();
  }

  // A client that asks before sending its body ("Expect: 100-continue", as curl does for a
  // large one) is told to go on; the request's deadline keeps running.
  void continueBody() {
    if (!headerEq(sv(parser_->get()[bhttp::field::expect]), "100-continue")) return readBody();
    auto go = std::make_shared<bhttp::response<bhttp::empty_body>>(bhttp::status::continue_,
                                                                   parser_->get().version());
    bhttp::async_write(stream_, *go,
                       [self = shared_from_this(), go](beast::error_code wec, std::size_t) {
                         if (wec) return self->close();
                         self->readBody();
                       });
  }

  void readBody() {
    bhttp::async_read(
        stream_, buffer_, *parser_,
        [self = shared_from_this()](beast::error_code ec, std::size_t) { self->onRequest(ec); });
  }

  // Behind a proxy named in the settings, the address it gives for its client.
  std::string clientAddress() const {
    const auto& proxies = server_->options.trustedProxies;
    if (std::find(proxies.begin(), proxies.end(), address_) == proxies.end()) return address_;
    auto it = request_.headers.find("X-Forwarded-For");
    if (it == request_.headers.end()) return address_;
    std::string_view v = it->second;
    if (auto comma = v.rfind(','); comma != std::string_view::npos) v.remove_prefix(comma + 1);
    while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
    while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.remove_suffix(1);
    beast::error_code ec;
    auto a = asio::ip::make_address(std::string(v), ec);
    return ec ? address_ : a.to_string();
  }

  void tooLarge() {
    body_.reset();
    refuse(plainResponse(413, "Requisição grande demais.\n"));
  }

  // Answers from the headers alone. Unless the body has already come whole, the connection then
  // closes, after reading and dropping what the client still sends for a moment so that it
  // sees the answer rather than a reset.
  void refuse(app::Response r) {
    if (!parser_ || !parser_->is_done()) {
      keepAlive_ = false;
      lingerAfter_ = true;
    } else {
      keepAlive_ = parser_->get().keep_alive();
    }
    parser_.reset();
    write(std::move(r));
  }

  void onRequest(beast::error_code ec) {
    if (ec == bhttp::error::body_limit) return tooLarge();
    if (ec) return close();  // closed, timed out, or not HTTP
    timer_.cancel();
    busy_ = true;
    ++answered_;
    auto req = parser_->release();
    parser_.reset();
    keepAlive_ = req.keep_alive();
    request_.body = std::move(req.body());
    app::Request r = std::move(request_);
    request_ = {};

    // A login takes its turn on the login threads, or is turned away at once when too many
    // wait: a flood of them never reaches the workers.
    const bool isLogin = r.path == "/login";
    auto& impl = *server_;
    if (isLogin &&
        impl.loginsQueued.fetch_add(1) >= impl.options.loginWorkers + impl.options.loginQueue) {
      --impl.loginsQueued;
      auto now = Clock::now();
      ++impl.turnedAway;
      if (now - impl.lastBudgetLog > std::chrono::seconds(10)) {
        impl.lastBudgetLog = now;
        spdlog::warn(
            "login from {} turned away: {} logins waiting ({} logins or bodies turned away since "
            "the last line)",
            address_, impl.options.loginWorkers + impl.options.loginQueue,
            std::exchange(impl.turnedAway, 0));
      }
      app::Response out = plainResponse(503, "Muitas entradas ao mesmo tempo; tente novamente.\n");
      out.headers["Retry-After"] = "1";
      body_.reset();
      return write(std::move(out));
    }

    // The work guard keeps the I/O loop alive while the call runs (stop waits for it).
    auto work = asio::make_work_guard(server_->ioc);
    auto job = [self = shared_from_this(), r = std::move(r), work = std::move(work),
                body = std::move(body_), isLogin]() mutable {
      app::Response out;
      try {
        out = self->server_->app.handleStreaming(r);
        if (out.stream) {
          // Written from this worker as it is read (the list in frames).
          r = {};
          body.reset();
          self->stream(out);
          return;
        }
      } catch (const std::exception& e) {
        spdlog::error("{} {}: {}", r.method, r.path, e.what());
        out = plainResponse(500, "Erro interno do servidor.\n");
      }
      r = {};
      body.reset();
      if (isLogin) --self->server_->loginsQueued;
      asio::post(self->server_->ioc,
                 [self, out = std::move(out)]() mutable { self->write(std::move(out)); });
    };
    if (isLogin)
      asio::post(*server_->logins, std::move(job));
    else
      asio::post(*server_->workers, std::move(job));
  }

  void write(app::Response out) {
    busy_ = true;
    auto res = std::make_shared<bhttp::response<bhttp::string_body>>();
    res->version(11);
    res->result(static_cast<unsigned>(out.status));
    std::string type = "application/octet-stream";
    for (auto& [k, v] : out.headers) {
      if (headerEq(k, "Content-Type"))
        type = v;
      else
        res->set(k, v);
    }
    res->set(bhttp::field::content_type, type);
    // A filter's answer runs to tens of megabytes: moved, not copied.
    res->body() = std::move(out.body);
    const bool keep = keepAlive_ && !server_->stopping;
    res->keep_alive(keep);
    res->prepare_payload();
    arm(server_->options.writeTimeout);
    // The answer counts against the server's cap on unsent bytes until it is written.
    unsent_ = res->body().size();
    writingSince_ = Clock::now();
    server_->unsentBytes += unsent_;
    if (server_->unsentBytes > server_->options.maxUnsentBytes) server_->shedSlowReaders(this);
    bhttp::async_write(stream_, *res,
                       [self = shared_from_this(), res, keep](beast::error_code ec, std::size_t) {
                         self->busy_ = false;
                         // A large answer's memory goes back to the system, not only to the
                         // allocator of the worker that built it.
                         const bool large = res->body().size() >= kLargeAnswer;
                         std::string().swap(res->body());
                         self->written();
                         if (large) self->server_->giveMemoryBack();
                         if (ec) return self->close();
                         if (self->lingerAfter_) return self->linger();
                         if (!keep) return self->close();
                         self->waitForRequest();
                       });
  }

  // The answer is written (or the connection gone): its bytes no longer count.
  void written() {
    server_->unsentBytes -= unsent_;
    unsent_ = 0;
    writingSince_ = {};
  }

  // An answer written while it is read (the list in frames), on the worker that runs it: the
  // header, then each piece as one chunk as soon as it is written, each within the write
  // deadline. A client that goes away (or reads too slowly) makes the next piece fail, and the
  // call then stops reading its statement.
  void stream(const app::Response& out) {
    auto res = std::make_shared<bhttp::response<bhttp::empty_body>>();
    res->version(11);
    res->result(static_cast<unsigned>(out.status));
    for (auto& [k, v] : out.headers) res->set(k, v);
    const bool keep = keepAlive_ && !server_->stopping;
    res->keep_alive(keep);
    res->chunked(true);
    auto sr = std::make_shared<bhttp::response_serializer<bhttp::empty_body>>(*res);
    bool ok = onIo(0, [&](auto done) { bhttp::async_write_header(stream_, *sr, done); });
    std::size_t sent = 0;
    try {
      out.stream([&](std::string_view bytes) {
        sent += bytes.size();
        if (ok && !bytes.empty())
          ok = onIo(bytes.size(), [&](auto done) {
            asio::async_write(stream_, bhttp::make_chunk(asio::buffer(bytes.data(), bytes.size())),
                              done);
          });
        return ok;
      });
    } catch (const std::exception& e) {
      spdlog::error("streamed answer to {}: {}", address_, e.what());
      ok = false;
    }
    if (ok)
      ok = onIo(0, [&](auto done) { asio::async_write(stream_, bhttp::make_chunk_last(), done); });
    // What a large list used on this worker beyond its kept buffers (the documents it read, the
    // statements' rows) goes back to the system as after a large answer written whole: else
    // each worker that ever served one keeps its peak.
    if (sent >= kLargeAnswer) server_->giveMemoryBack();
    asio::post(server_->ioc, [self = shared_from_this(), ok, keep, res, sr] {
      self->busy_ = false;
      self->timer_.cancel();
      if (!ok || !keep) return self->close();
      self->waitForRequest();
    });
  }

  // Starts a write of `bytes` on the I/O thread, under the write deadline, and waits for it to
  // finish. The piece counts against the server's cap on unsent bytes while it is written, like
  // a whole answer: a reader too slow for it is closed like any other. The deadline is the
  // write's own: the database's time before the next piece does not count against it.
  template <class Start>
  bool onIo(std::size_t bytes, Start start) {
    std::promise<beast::error_code> result;
    auto done = [this, &result](beast::error_code ec, std::size_t) {
      timer_.cancel();
      written();
      result.set_value(ec);
    };
    asio::post(server_->ioc, [&] {
      busy_ = true;
      arm(server_->options.writeTimeout);
      unsent_ = bytes;
      writingSince_ = Clock::now();
      server_->unsentBytes += bytes;
      if (server_->unsentBytes > server_->options.maxUnsentBytes) server_->shedSlowReaders(this);
      start(done);
    });
    return !result.get_future().get();
  }

  void linger() {
    beast::error_code ec;
    socket().shutdown(tcp::socket::shutdown_send, ec);
    arm(kLinger);
    drain();
  }

  // Raw bytes, also under TLS: they are dropped unread.
  void drain() {
    socket().async_read_some(asio::buffer(scratch_),
                             [self = shared_from_this()](beast::error_code ec, std::size_t) {
                               if (ec) return self->close();
                               self->drain();
                             });
  }

  std::shared_ptr<HttpServer::Impl> server_;
  std::shared_ptr<TlsContext> tls_;  // kept while the stream uses it
  Stream stream_;
  asio::steady_timer timer_;
  std::string address_;
  beast::flat_buffer buffer_;
  std::optional<bhttp::request_parser<bhttp::string_body>> parser_;
  app::Request request_;  // the headers of the request being read
  BodyShare body_;        // its share of the bodies' budget
  Clock::time_point opened_, since_{}, requestDeadline_{};
  std::size_t limit_ = 0;   // of the body being read
  int answered_ = 0;        // whole requests received
  std::size_t unsent_ = 0;  // bytes of the answer being written
  Clock::time_point writingSince_{};
  bool busy_ = false, keepAlive_ = true, lingerAfter_ = false;
  std::array<char, 4096> scratch_{};
};

}  // namespace

void HttpServer::Impl::accept() {
  acceptor.async_accept([self = shared_from_this()](beast::error_code ec, tcp::socket socket) {
    if (!self->acceptor.is_open()) return;
    if (ec) {
      spdlog::warn("accept: {}", ec.message());
      // Out of descriptors, for one: wait a little instead of spinning.
      auto t = std::make_shared<asio::steady_timer>(self->ioc, std::chrono::milliseconds(50));
      t->async_wait([self, t](beast::error_code) { self->accept(); });
      return;
    }
    beast::error_code aec;
    auto peer = socket.remote_endpoint(aec);
    if (aec) return self->accept();
    std::string address = peer.address().to_string();
    if (!self->admitConnection(address)) {
      socket.close(aec);
      return self->accept();
    }
    std::shared_ptr<TlsContext> tls;
    {
      std::lock_guard lock(self->mutex);
      tls = self->tls;
    }
    socket.set_option(tcp::no_delay(true), aec);
    std::shared_ptr<SessionBase> s;
    if (tls)
      s = std::make_shared<Session<TlsStream>>(self, std::move(socket), address, std::move(tls));
    else
      s = std::make_shared<Session<PlainStream>>(self, std::move(socket), address);
    {
      std::lock_guard lock(self->mutex);
      self->sessions[s.get()] = s;
    }
    s->start();
    self->accept();
  });
}

// I/O thread. Counts the new connection in; at a cap, the oldest connection there without a
// call under way gives way to it. False when every connection there is at work.
bool HttpServer::Impl::admitConnection(const std::string& address) {
  std::shared_ptr<SessionBase> victim;
  // Held past the lock: the last holder of a session ends it, and its end takes the lock.
  std::vector<std::shared_ptr<SessionBase>> open;
  int fromThere = 0, all = 0;
  {
    std::lock_guard lock(mutex);
    fromThere = perAddress[address];
    all = connections;
    const bool addressFull = fromThere >= options.maxConnectionsPerAddress;
    const bool allFull = connections >= options.maxConnections;
    if (!addressFull && !allFull) {
      ++perAddress[address];
      ++connections;
      return true;
    }
    open.reserve(sessions.size());
    for (auto& [p, w] : sessions)
      if (auto s = w.lock()) open.push_back(std::move(s));
    for (const auto& s : open) {
      if (!s->yieldable() || (addressFull && s->address() != address)) continue;
      if (!victim || s->yieldOrder() < victim->yieldOrder()) victim = s;
    }
    if (!victim && fromThere == 0) perAddress.erase(address);
  }
  auto now = std::chrono::steady_clock::now();
  if (now - lastRefusalLog > std::chrono::seconds(10)) {
    lastRefusalLog = now;
    if (victim)
      spdlog::warn(
          "connection from {}: {} open from that address, {} in all; the oldest idle "
          "one (from {}) gives way",
          address, fromThere, all, victim->address());
    else
      spdlog::warn("connection from {} refused: {} open from that address, {} in all, all at work",
                   address, fromThere, all);
  }
  if (!victim) return false;
  victim->giveWay();
  // The victim no longer counts; another connection may have taken its place meanwhile only on
  // this same thread, so the place is there.
  std::lock_guard lock(mutex);
  ++perAddress[address];
  ++connections;
  return true;
}

// I/O thread. Past the cap on unsent bytes, the connections whose answers have waited longest
// are closed until the rest fits (the one just starting its answer is kept).
void HttpServer::Impl::shedSlowReaders(const SessionBase* keep) {
  std::vector<std::shared_ptr<SessionBase>> open;
  {
    std::lock_guard lock(mutex);
    for (auto& [p, w] : sessions)
      if (auto s = w.lock(); s && s.get() != keep && s->unsent() > 0) open.push_back(std::move(s));
  }
  std::sort(open.begin(), open.end(),
            [](const auto& a, const auto& b) { return a->writingSince() < b->writingSince(); });
  std::size_t dropped = 0;
  int closed = 0;
  for (auto& s : open) {
    if (unsentBytes <= options.maxUnsentBytes) break;
    dropped += s->unsent();
    ++closed;
    s->dropSlowReader();  // its bytes stop counting at once
  }
  auto now = std::chrono::steady_clock::now();
  if (closed > 0 && now - lastSlowReaderLog > std::chrono::seconds(10)) {
    lastSlowReaderLog = now;
    spdlog::warn("{} slow reader(s) closed: {} bytes of answers were waiting past the cap of {}",
                 closed, dropped, options.maxUnsentBytes);
  }
}

// After a large answer: the workers' allocators keep what they freed, and after many large
// answers the process would sit on gigabytes it no longer uses. One trim at a time, on a
// worker (it walks every arena).
void HttpServer::Impl::giveMemoryBack() {
  if (trimming.exchange(true)) return;
  asio::post(*workers, [self = shared_from_this()] {
    malloc_trim(0);
    self->trimming = false;
  });
}

void HttpServer::Impl::shutdown() {
  if (stopping) return;
  stopping = true;
  beast::error_code ec;
  acceptor.close(ec);
  std::vector<std::shared_ptr<SessionBase>> open;
  {
    std::lock_guard lock(mutex);
    for (auto& [p, w] : sessions)
      if (auto s = w.lock()) open.push_back(std::move(s));
  }
  for (auto& s : open) s->closeIfIdle();
}

HttpServer::HttpServer(app::App& app, HttpOptions options)
    : impl_(std::make_shared<Impl>(app, std::move(options))) {}

HttpServer::~HttpServer() {
  if (impl_->workers) impl_->workers->join();
  if (impl_->logins) impl_->logins->join();
}

bool HttpServer::tls() const {
  return !impl_->options.tlsCert.empty() || !impl_->options.tlsKey.empty();
}

bool HttpServer::reloadTls() {
  if (!tls()) return false;
  try {
    auto fresh = loadTlsContext(impl_->options.tlsCert, impl_->options.tlsKey);
    std::lock_guard lock(impl_->mutex);
    impl_->tls = std::move(fresh);
  } catch (const std::exception& e) {
    spdlog::error("TLS certificate not reloaded, the previous one stays: {}", e.what());
    return false;
  }
  spdlog::info("TLS certificate {} reloaded", impl_->options.tlsCert);
  return true;
}

bool HttpServer::bind() {
  auto& o = impl_->options;
  if (tls()) {
    if (o.tlsCert.empty() || o.tlsKey.empty()) {
      spdlog::error("TLS needs both a certificate (--tls-cert) and its key (--tls-key)");
      return false;
    }
    try {
      auto ctx = loadTlsContext(o.tlsCert, o.tlsKey);
      std::lock_guard lock(impl_->mutex);
      impl_->tls = std::move(ctx);
    } catch (const std::exception& e) {
      spdlog::error("{}", e.what());
      return false;
    }
  }
  beast::error_code ec;
  tcp::endpoint ep;
  auto address = asio::ip::make_address(o.host, ec);
  if (!ec) {
    ep = tcp::endpoint(address, static_cast<unsigned short>(o.port));
  } else {
    tcp::resolver resolver(impl_->ioc);
    auto found = resolver.resolve(o.host, std::to_string(o.port), ec);
    if (ec || found.empty()) {
      spdlog::error("cannot listen on {}: {}", o.host, ec ? ec.message() : "no address");
      return false;
    }
    ep = found.begin()->endpoint();
  }
  if (!tls() && !ep.address().is_loopback()) {
    if (!o.allowPlainHttp) {
      spdlog::error(
          "refusing to serve plain HTTP on {}: passwords and tokens would cross the network "
          "readable; give a certificate with --tls-cert and --tls-key (or say --plain-http "
          "if this is meant)",
          o.host);
      return false;
    }
    spdlog::warn(
        "serving plain HTTP on {} (--plain-http): passwords and tokens cross the "
        "network readable",
        o.host);
  }
  auto& a = impl_->acceptor;
  a.open(ep.protocol(), ec);
  if (!ec) a.set_option(tcp::acceptor::reuse_address(true), ec);
  if (!ec) a.bind(ep, ec);
  if (!ec) a.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) {
    spdlog::error("cannot listen on {}:{}: {}", o.host, o.port, ec.message());
    beast::error_code ignored;
    a.close(ignored);
    return false;
  }
  port_ = a.local_endpoint().port();
  return true;
}

void HttpServer::run() {
  if (impl_->stopRequested) return;
  const auto& o = impl_->options;
  spdlog::info("listening on {}:{} ({}) with {} workers, at most {} connections per address",
               o.host, port_, tls() ? "HTTPS" : "plain HTTP", o.workers,
               o.maxConnectionsPerAddress);
  impl_->workers.emplace(static_cast<std::size_t>(std::max(1, o.workers)));
  impl_->logins.emplace(static_cast<std::size_t>(std::max(1, o.loginWorkers)));
  impl_->accept();
  impl_->ioc.run();
  spdlog::info("stopped");
}

void HttpServer::stop() {
  impl_->stopRequested = true;
  // Weakly held: a stop after run() has returned must not keep the server alive in its queue.
  asio::post(impl_->ioc, [w = std::weak_ptr<Impl>(impl_)] {
    if (auto impl = w.lock()) impl->shutdown();
  });
}

void stopOnSignals(HttpServer& server) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  std::thread([set, &server] {
    for (;;) {
      int sig = 0;
      if (sigwait(&set, &sig) != 0) continue;
      if (sig == SIGHUP) {
        if (server.tls()) server.reloadTls();
        continue;
      }
      spdlog::info("signal {}: finishing the calls in progress", sig);
      server.stop();
      return;
    }
  }).detach();
}

}  // namespace server::http
