#pragma once
// The HTTP face of the App: cpp-httplib with a fixed worker pool, TCP_NODELAY, a payload limit
// and read/write timeouts. stop() stops accepting and lets calls in progress finish.

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

#include "server/app/app.hpp"

namespace server::http {

struct HttpOptions {
  std::string host = "127.0.0.1";
  int port = 8211;  // 0: any free port (see HttpServer::port)
  // Each open keep-alive connection holds a worker while it lasts, so the pool must be larger
  // than the number of clients.
  int workers = 64;
  std::size_t maxPayload = 64u << 20;  // bytes of a request body
  std::chrono::seconds readTimeout{30};
  std::chrono::seconds writeTimeout{60};
  std::chrono::seconds keepAlive{5};
};

class HttpServer {
 public:
  HttpServer(app::App& app, HttpOptions options);
  ~HttpServer();

  // Binds the address; false (with the reason logged) when it cannot.
  bool bind();
  int port() const { return port_; }
  // Serves until stop(); returns when the calls in progress have finished.
  void run();
  // Thread-safe; also from a signal-watching thread.
  void stop();

 private:
  static bool HeaderEq(std::string_view a, std::string_view b);
  struct Impl;
  std::unique_ptr<Impl> impl_;
  HttpOptions options_;
  int port_ = 0;
};

// Blocks SIGINT and SIGTERM in the calling thread (call before starting other threads, so they
// inherit the mask) and starts a thread that calls server.stop() when one arrives.
void stopOnSignals(HttpServer& server);

}  // namespace server::http
