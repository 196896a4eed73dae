#include "framework/remote/transport.hpp"

#include <httplib.h>

#include <strings.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <mutex>

namespace framework::remote {

namespace {

// The most a Content-Length may reserve ahead (the decoders' document limit), and the room left
// after the body (a JSON parser may read up to 64 bytes past the end of what it parses).
constexpr std::size_t kMaxReserve = std::size_t(1) << 30;
constexpr std::size_t kSpare = 64;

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

  void post(const HttpRequest& request, HttpResponse& out) override {
    std::lock_guard lock(mutex_);
    out.status = 0;
    out.headers.clear();
    out.body.clear();  // keeps its capacity
    httplib::Request req;
    req.method = "POST";
    req.path = request.path;
    for (const auto& [k, v] : request.headers) req.headers.emplace(k, v);
    if (!req.has_header("Content-Type")) req.headers.emplace("Content-Type", "application/json");
    req.body = request.body;
    req.response_handler = [&out](const httplib::Response& r) {
      // One reservation instead of doubling the string's way up (a copy and fresh pages at
      // every step); what the header claims is only trusted as far as the decoders' limit.
      const std::string length = r.get_header_value("Content-Length");
      std::size_t n = 0;
      const auto [end, ec] = std::from_chars(length.data(), length.data() + length.size(), n);
      if (ec == std::errc() && end == length.data() + length.size())
        out.body.reserve(std::min(n, kMaxReserve) + kSpare);
      return true;
    };
    req.content_receiver = [&out](const char* data, std::size_t n, std::uint64_t, std::uint64_t) {
      out.body.append(data, n);
      return true;
    };
    httplib::Response res;
    httplib::Error error = httplib::Error::Success;
    if (!client_.send(req, res, error)) {
      throw TransportError("Não foi possível comunicar com o servidor de aplicação em " + host_ +
                           ":" + std::to_string(port_) + " (" + httplib::to_string(error) + ").");
    }
    out.status = res.status;
    for (const auto& [k, v] : res.headers) out.headers.emplace_back(k, v);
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
  void post(const HttpRequest& request, HttpResponse& response) override {
    response = handler_(request);
  }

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
