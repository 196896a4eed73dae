#include "framework/remote/transport.hpp"

#include <httplib.h>

#include <strings.h>
#include <mutex>

namespace framework::remote {

namespace {

const std::string* findHeader(const HeaderList& headers, std::string_view name) {
  for (const auto& [k, v] : headers)
    if (k.size() == name.size() && strncasecmp(k.data(), name.data(), k.size()) == 0) return &v;
  return nullptr;
}

template <class Duration>
void splitTimeout(Duration d, time_t& sec, time_t& usec) {
  auto us = std::chrono::duration_cast<std::chrono::microseconds>(d).count();
  sec = static_cast<time_t>(us / 1000000);
  usec = static_cast<time_t>(us % 1000000);
}

class HttpTransport final : public Transport {
 public:
  HttpTransport(std::string host, int port, HttpOptions options)
      : host_(std::move(host)), port_(port), client_(host_, port_) {
    time_t s, us;
    client_.set_tcp_nodelay(true);
    client_.set_keep_alive(true);
    splitTimeout(options.connectTimeout, s, us);
    client_.set_connection_timeout(s, us);
    splitTimeout(options.readTimeout, s, us);
    client_.set_read_timeout(s, us);
    splitTimeout(options.writeTimeout, s, us);
    client_.set_write_timeout(s, us);
  }

  HttpResponse post(const HttpRequest& request) override {
    std::lock_guard lock(mutex_);
    httplib::Headers headers;
    for (const auto& [k, v] : request.headers) headers.emplace(k, v);
    auto res = client_.Post(request.path, headers, request.body, "application/json");
    if (!res) {
      throw TransportError("Não foi possível comunicar com o servidor de aplicação em " + host_ +
                           ":" + std::to_string(port_) + " (" + httplib::to_string(res.error()) +
                           ").");
    }
    HttpResponse out;
    out.status = res->status;
    out.body = std::move(res->body);
    for (const auto& [k, v] : res->headers) out.headers.emplace_back(k, v);
    return out;
  }

 private:
  std::string host_;
  int port_;
  httplib::Client client_;
  std::mutex mutex_;
};

class InProcessTransport final : public Transport {
 public:
  explicit InProcessTransport(Handler handler) : handler_(std::move(handler)) {}
  HttpResponse post(const HttpRequest& request) override { return handler_(request); }

 private:
  Handler handler_;
};

}  // namespace

const std::string* HttpRequest::header(std::string_view name) const {
  return findHeader(headers, name);
}
const std::string* HttpResponse::header(std::string_view name) const {
  return findHeader(headers, name);
}

std::unique_ptr<Transport> makeHttpTransport(std::string host, int port, HttpOptions options) {
  return std::make_unique<HttpTransport>(std::move(host), port, options);
}

std::unique_ptr<Transport> makeInProcessTransport(Handler handler) {
  return std::make_unique<InProcessTransport>(std::move(handler));
}

}  // namespace framework::remote
