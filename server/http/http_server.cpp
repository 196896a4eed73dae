#include "server/http/http_server.hpp"

#include <httplib.h>
#include <spdlog/spdlog.h>

#include <atomic>
#include <csignal>
#include <thread>

namespace server::http {

struct HttpServer::Impl {
  httplib::Server server;
  // A stop that comes before the server runs (a signal right after start) must still count.
  std::atomic<bool> stopRequested{false};
};

HttpServer::HttpServer(app::App& app, HttpOptions options)
    : impl_(std::make_unique<Impl>()), options_(std::move(options)) {
  auto& s = impl_->server;
  int workers = std::max(2, options_.workers);
  s.new_task_queue = [workers] { return new httplib::ThreadPool(workers); };
  s.set_tcp_nodelay(true);
  s.set_payload_max_length(options_.maxPayload);
  s.set_read_timeout(options_.readTimeout);
  s.set_write_timeout(options_.writeTimeout);
  s.set_keep_alive_timeout(options_.keepAlive.count());
  s.set_keep_alive_max_count(100000);
  // Every request goes to the App, which knows its own paths.
  auto handler = [&app](const httplib::Request& req, httplib::Response& res) {
    app::Request r;
    r.method = req.method;
    r.path = req.path;
    for (const auto& [k, v] : req.headers) r.headers.emplace(k, v);
    r.body = req.body;
    r.remote = req.remote_addr;
    app::Response out = app.handle(r);
    res.status = out.status;
    std::string type = "application/octet-stream";
    for (auto& [k, v] : out.headers) {
      if (HeaderEq(k, "Content-Type"))
        type = v;
      else
        res.set_header(k.c_str(), v);
    }
    // This cpp-httplib copies the body in set_content; a filter's answer runs to tens of
    // megabytes, so hand the string over instead.
    res.body = std::move(out.body);
    res.set_header("Content-Type", type);
  };
  s.Get(".*", handler);
  s.Post(".*", handler);
  s.Put(".*", handler);
  s.Delete(".*", handler);
  s.set_exception_handler(
      [](const httplib::Request& req, httplib::Response& res, std::exception_ptr ep) {
        try {
          if (ep) std::rethrow_exception(ep);
        } catch (const std::exception& e) {
          spdlog::error("{} {}: {}", req.method, req.path, e.what());
        } catch (...) {
          spdlog::error("{} {}: unknown failure", req.method, req.path);
        }
        res.status = 500;
        res.set_content("Erro interno do servidor.\n", "text/plain; charset=utf-8");
      });
}

HttpServer::~HttpServer() = default;

bool HttpServer::HeaderEq(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

bool HttpServer::bind() {
  auto& s = impl_->server;
  if (options_.port == 0) {
    port_ = s.bind_to_any_port(options_.host);
    if (port_ <= 0) {
      spdlog::error("cannot listen on {}", options_.host);
      return false;
    }
    return true;
  }
  if (!s.bind_to_port(options_.host, options_.port)) {
    spdlog::error("cannot listen on {}:{}", options_.host, options_.port);
    return false;
  }
  port_ = options_.port;
  return true;
}

void HttpServer::run() {
  if (impl_->stopRequested) return;
  spdlog::info("listening on {}:{} with {} workers", options_.host, port_, options_.workers);
  impl_->server.listen_after_bind();
  spdlog::info("stopped");
}

void HttpServer::stop() {
  impl_->server.stop();
}

void stopOnSignals(HttpServer& server) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  std::thread([set, &server] {
    int sig = 0;
    sigwait(&set, &sig);
    spdlog::info("signal {}: finishing the calls in progress", sig);
    server.stop();
  }).detach();
}

}  // namespace server::http
