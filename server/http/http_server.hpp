#pragma once
// The HTTP face of the App (Boost.Beast over Asio). Connections are served asynchronously by
// one I/O thread, so a connection that is idle or slow to send holds no worker; only a request
// that has arrived whole takes one of the workers that run App::handle. The token of a call is
// checked as soon as its headers are in (App::admit), so a stranger's body is never read, and
// the bodies being received at once have a cap in bytes. Headers and the whole request must
// arrive within their deadlines, an idle keep-alive connection is closed after a while, and
// the connection caps make the oldest connection without a call under way give way to a new
// one, so a misbehaving client cannot keep the operators' calls from being answered. Logins
// run on their own few threads with a bounded queue. stop() stops accepting, closes idle
// connections and lets the calls in progress answer.
//
// With a certificate and its key the server speaks HTTPS only (TLS 1.2 and 1.3): the handshake
// runs on the I/O thread under the request's deadline, so a client that never finishes it holds
// no worker. Without them it speaks plain HTTP, which bind() allows on a loopback address only
// unless allowPlainHttp says it is meant.

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "server/app/app.hpp"

namespace server::http {

struct HttpOptions {
  std::string host = "127.0.0.1";
  int port = 8211;   // 0: any free port (see HttpServer::port)
  int workers = 64;  // threads running App::handle: calls answered at the same time
  std::size_t maxPayload = 64u << 20;  // bytes of a request body (larger: 413)
  // Bytes of all request bodies being received at once: a body that does not fit is answered
  // 503 with Retry-After before any of it is read.
  std::size_t maxBodyBytes = std::size_t{256} << 20;
  // From a request's first byte to its last (headers and body): a client dripping its request
  // is closed when this runs out.
  std::chrono::milliseconds requestTimeout{std::chrono::seconds(60)};
  // From a request's first byte to the end of its headers, which are small: a client that
  // holds a connection by sending a byte now and then goes within seconds.
  std::chrono::milliseconds headerTimeout{std::chrono::seconds(10)};
  // Writing an answer.
  std::chrono::milliseconds writeTimeout{std::chrono::seconds(60)};
  // Bytes of all answers waiting to be written to their clients: past it the slowest reader
  // (the connection whose answer has waited longest) is closed, so clients that ask for large
  // lists and never read them cannot hold the server's memory.
  std::size_t maxUnsentBytes = std::size_t{512} << 20;
  // A connection with no request under way is closed after this long (a new connection too,
  // until its first byte arrives).
  std::chrono::milliseconds keepAlive{std::chrono::seconds(5)};
  // Open connections per client address, and in all. When a cap is reached the oldest
  // connection that is not running or answering a call gives way to the new one (one that has
  // never sent a whole request first); when every one is at work the new one is closed.
  int maxConnectionsPerAddress = 64;
  int maxConnections = 4096;
  // PEM files; both empty: plain HTTP. The key must be readable by the server's user alone.
  std::string tlsCert, tlsKey;
  // Plain HTTP on an address other than loopback (passwords and tokens then cross the network
  // readable): refused unless this is set, and warned about at every start when it is.
  bool allowPlainHttp = false;
  // Logins (their slow password checks) run on threads of their own, so that a flood of them
  // never takes the workers that answer calls and /health; at most this many wait beyond those
  // running, and a further /login is answered 503 with Retry-After at once.
  // Peers whose X-Forwarded-For is believed: the client's address is then the last one there
  // (the one the proxy added). Any other peer's header is ignored.
  std::vector<std::string> trustedProxies;
  int loginWorkers = 4;
  int loginQueue = 32;
};

// The TLS settings made from a certificate and key (TLS 1.2 and 1.3, forward-secret AEAD
// ciphers only). Throws std::runtime_error naming the file and what is wrong with it: missing,
// unreadable, not PEM, a key that does not match the certificate, or a key that users other
// than its owner may read.
class TlsContext;
std::shared_ptr<TlsContext> loadTlsContext(const std::string& certFile, const std::string& keyFile);

class HttpServer {
 public:
  HttpServer(app::App& app, HttpOptions options);
  ~HttpServer();

  // Loads the certificate and binds the address; false (with the reason logged) when it
  // cannot, and when plain HTTP would listen beyond loopback without allowPlainHttp.
  bool bind();
  bool tls() const;
  // Reads the certificate and key again (SIGHUP): new connections use them, those open keep
  // theirs. False, with the reason logged, when they do not load: the old ones stay.
  bool reloadTls();
  int port() const { return port_; }
  // Serves until stop(); returns when the calls in progress have answered.
  void run();
  // Thread-safe; also from a signal-watching thread, and before run().
  void stop();

  struct Impl;  // the sockets' side, shared with the connections

 private:
  std::shared_ptr<Impl> impl_;
  int port_ = 0;
};

// Blocks SIGINT, SIGTERM and SIGHUP in the calling thread (call before starting other threads,
// so they inherit the mask) and starts a thread that calls server.stop() on the first two and
// server.reloadTls() on SIGHUP.
void stopOnSignals(HttpServer& server);

}  // namespace server::http
