#include "server/http/http_server.hpp"

#include <spdlog/spdlog.h>

#include <sys/stat.h>
#include <array>
#include <atomic>
#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <csignal>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>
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

  std::mutex mutex;  // the connection counts, the session list and the TLS context
  std::map<std::string, int> perAddress;
  int connections = 0;
  std::map<const SessionBase*, std::weak_ptr<SessionBase>> sessions;
  std::chrono::steady_clock::time_point lastRefusalLog{};
  // Null: plain HTTP. Each connection keeps the one it started with, so a reload drops none.
  std::shared_ptr<TlsContext> tls;

  void accept();
  void shutdown();
  void release(const std::string& address, const SessionBase* s) {
    std::lock_guard lock(mutex);
    if (--perAddress[address] <= 0) perAddress.erase(address);
    --connections;
    sessions.erase(s);
  }
};

namespace {

// One connection, over a plain socket or a TLS stream. Every operation runs on the I/O thread.
template <class Stream>
class Session : public SessionBase, public std::enable_shared_from_this<Session<Stream>> {
  static constexpr bool kTls = std::is_same_v<Stream, TlsStream>;

 public:
  Session(std::shared_ptr<HttpServer::Impl> server, tcp::socket socket,
          std::string address) requires(!kTls)
      : server_(std::move(server)),
        stream_(std::move(socket)),
        timer_(server_->ioc),
        address_(std::move(address)) {}
  Session(std::shared_ptr<HttpServer::Impl> server, tcp::socket socket, std::string address,
          std::shared_ptr<TlsContext> tls) requires(kTls)
      : server_(std::move(server)),
        tls_(std::move(tls)),
        stream_(std::move(socket), tls_->ctx),
        timer_(server_->ioc),
        address_(std::move(address)) {}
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

 private:
  auto shared_from_this() { return std::enable_shared_from_this<Session>::shared_from_this(); }
  tcp::socket& socket() {
    if constexpr (kTls) {
      return stream_.next_layer();
    } else {
      return stream_;
    }
  }

  // The connection is closed when the deadline passes before what it is waiting for is done.
  void arm(std::chrono::milliseconds d) {
    timer_.expires_after(d);
    timer_.async_wait([self = shared_from_this()](beast::error_code ec) {
      if (!ec) self->close();
    });
  }

  void close() {
    beast::error_code ec;
    timer_.cancel();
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

  // The whole request, headers and body, within one deadline from its first byte.
  void readRequest() {
    if (server_->stopping) return close();
    arm(server_->options.requestTimeout);
    parser_.emplace();
    parser_->header_limit(kHeaderLimit);
    parser_->body_limit(server_->options.maxPayload);
    bhttp::async_read_header(
        stream_, buffer_, *parser_,
        [self = shared_from_this()](beast::error_code ec, std::size_t) { self->onHeader(ec); });
  }

  // A client that asks before sending its body ("Expect: 100-continue", as curl does for a
  // large one) is told to go on; the request's deadline keeps running.
  void onHeader(beast::error_code ec) {
    if (ec) return onRequest(ec);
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

  void onRequest(beast::error_code ec) {
    if (ec == bhttp::error::body_limit) {
      app::Response r;
      r.status = 413;
      r.headers["Content-Type"] = "text/plain; charset=utf-8";
      r.body = "Requisição grande demais.\n";
      keepAlive_ = false;
      lingerAfter_ = true;
      return write(std::move(r));
    }
    if (ec) return close();  // closed, timed out, or not HTTP
    timer_.cancel();
    busy_ = true;
    auto req = parser_->release();
    parser_.reset();
    keepAlive_ = req.keep_alive();

    app::Request r;
    r.method = std::string(sv(req.method_string()));
    std::string_view target = sv(req.target());
    r.path = std::string(target.substr(0, target.find('?')));
    for (const auto& f : req)
      r.headers.emplace(std::string(f.name_string()), std::string(f.value()));
    r.body = std::move(req.body());
    r.remote = address_;

    // The work guard keeps the I/O loop alive while the call runs (stop waits for it).
    auto work = asio::make_work_guard(server_->ioc);
    asio::post(*server_->workers,
               [self = shared_from_this(), r = std::move(r), work = std::move(work)]() mutable {
                 app::Response out;
                 try {
                   out = self->server_->app.handle(r);
                 } catch (const std::exception& e) {
                   spdlog::error("{} {}: {}", r.method, r.path, e.what());
                   out = {};
                   out.status = 500;
                   out.headers["Content-Type"] = "text/plain; charset=utf-8";
                   out.body = "Erro interno do servidor.\n";
                 }
                 asio::post(self->server_->ioc, [self, out = std::move(out)]() mutable {
                   self->write(std::move(out));
                 });
               });
  }

  void write(app::Response out) {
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
    bhttp::async_write(stream_, *res,
                       [self = shared_from_this(), res, keep](beast::error_code ec, std::size_t) {
                         self->busy_ = false;
                         if (ec) return self->close();
                         if (self->lingerAfter_) return self->linger();
                         if (!keep) return self->close();
                         self->waitForRequest();
                       });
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
    bool refused = false;
    int fromThere = 0;
    std::shared_ptr<TlsContext> tls;
    {
      std::lock_guard lock(self->mutex);
      tls = self->tls;
      fromThere = self->perAddress[address];
      if (fromThere >= self->options.maxConnectionsPerAddress ||
          self->connections >= self->options.maxConnections) {
        refused = true;
        if (fromThere == 0) self->perAddress.erase(address);
      } else {
        ++self->perAddress[address];
        ++self->connections;
      }
    }
    if (refused) {
      auto now = std::chrono::steady_clock::now();
      if (now - self->lastRefusalLog > std::chrono::seconds(10)) {
        self->lastRefusalLog = now;
        spdlog::warn("connection from {} refused: {} open from that address, {} in all", address,
                     fromThere, self->connections);
      }
      socket.close(aec);
      return self->accept();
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
