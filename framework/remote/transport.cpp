/*
 * Moves request and answer bytes to and from the server, over HTTP or HTTPS with httplib or
 * through a handler in the same process. Both HTTP entry points go through exchange, which holds
 * one mutex for the whole request, picks from the answer's headers whether the body goes to the
 * sink or into the response, and turns httplib's errors into the operator's text. abort stays
 * outside that mutex, since it has to end a request that another thread is still waiting on. The
 * in-process transport inherits the base postFrames, which hands over a body already received
 * whole.
 */
#include "framework/remote/transport.hpp"

#include <httplib.h>
#include <openssl/x509_vfy.h>

#include <strings.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <mutex>
#include <thread>

#include "wire/frame.hpp"

namespace framework::remote {

namespace {

// The most a Content-Length may reserve ahead (the decoders' document limit), and the room left
// after the body (a JSON parser may read up to 64 bytes past the end of what it parses).
constexpr std::size_t kMaxReserve = std::size_t(1) << 30;
constexpr std::size_t kSpare = 64;

// The first match wins when a header is repeated. The pointer is into the list itself, so it holds
// only until the list changes; null means the header is absent.
const std::string* findHeader(const HeaderList& headers, std::string_view name) {
  for (const auto& [k, v] : headers)
    if (k.size() == name.size() && strncasecmp(k.data(), name.data(), k.size()) == 0) return &v;
  return nullptr;
}

// httplib takes a timeout as whole seconds plus the microseconds left over: 1500 ms becomes 1 and
// 500000.
template <class Duration>
void splitTimeout(Duration d, time_t& sec, time_t& usec) {
  auto us = std::chrono::duration_cast<std::chrono::microseconds>(d).count();
  sec = static_cast<time_t>(us / 1000000);
  usec = static_cast<time_t>(us % 1000000);
}

// Why a certificate was refused, in the operator's words, from OpenSSL's verification result
// (X509_V_OK: the chain verified but the name is not the server's).
std::string certificateReason(long result) {
  switch (result) {
    case X509_V_OK:
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
      return "foi emitido para outro nome de servidor";
    case X509_V_ERR_CERT_HAS_EXPIRED:
      return "está vencido";
    case X509_V_ERR_CERT_NOT_YET_VALID:
      return "ainda não está em vigor";
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
      return "foi emitido por uma autoridade desconhecida";
    case X509_V_ERR_CERT_REVOKED:
      return "foi revogado";
    default:
      return std::string("não pôde ser verificado (") + X509_verify_cert_error_string(result) + ")";
  }
}

class HttpTransport final : public Transport {
 public:
  HttpTransport(const std::string& host, int port, const HttpOptions& options)
      : port_(port), caFile_(options.caFile) {
    ServerHost h = splitServerHost(host);
    host_ = h.name;
    if (h.tls) {
      auto ssl = std::make_unique<httplib::SSLClient>(host_, port_);
      if (!caFile_.empty()) ssl->set_ca_cert_path(caFile_);
      ssl->enable_server_certificate_verification(true);
      // A second, non-owning pointer, taken before ownership moves to client_: the verification
      // result can only be asked of the SSL type. It stays null for plain HTTP, which is how
      // exchange tells the two apart.
      ssl_ = ssl.get();
      client_ = std::move(ssl);
    } else {
      client_ = std::make_unique<httplib::ClientImpl>(host_, port_);
    }
    time_t s, us;
    client_->set_tcp_nodelay(true);
    client_->set_keep_alive(true);
    splitTimeout(options.connectTimeout, s, us);
    client_->set_connection_timeout(s, us);
    splitTimeout(options.readTimeout, s, us);
    client_->set_read_timeout(s, us);
    splitTimeout(options.writeTimeout, s, us);
    client_->set_write_timeout(s, us);
  }

  void post(const HttpRequest& request, HttpResponse& out) override {
    exchange(request, out, nullptr);
  }
  void postFrames(const HttpRequest& request, HttpResponse& out,
                  const BodySink& onFrames) override {
    exchange(request, out, &onFrames);
  }
  // The client's stop() only shuts the socket down while a request uses it, which is safe
  // from another thread; the request then fails as a dropped connection does.
  void abort() override { client_->stop(); }

 private:
  // Fills `out` completely only on success. After a throw the status is 0 and the headers are
  // empty, but the body may hold whatever arrived before the failure.
  void exchange(const HttpRequest& request, HttpResponse& out, const BodySink* onFrames) {
    std::lock_guard lock(mutex_);
    out.status = 0;
    out.headers.clear();
    out.body.clear();  // keeps its capacity
    httplib::Request req;
    req.method = "POST";
    req.path = request.path;
    for (const auto& [k, v] : request.headers) req.headers.emplace(k, v);
    // A default only: a Content-Type given by the caller stays.
    if (!req.has_header("Content-Type")) req.headers.emplace("Content-Type", "application/json");
    req.body = request.body;
    bool framed = false;
    // Runs once the headers are in and before any of the body, so `framed` is settled when the
    // receiver below first reads it. With post there is no sink, so `framed` stays false and even
    // an answer in frames is collected in the body.
    req.response_handler = [&out, &framed, onFrames](const httplib::Response& r) {
      framed = onFrames && r.get_header_value("Content-Type").find(wire::kFramesContentType) !=
                               std::string::npos;
      if (framed) return true;
      // One reservation instead of doubling the string's way up (a copy and fresh pages at
      // every step); what the header claims is only trusted as far as the decoders' limit.
      const std::string length = r.get_header_value("Content-Length");
      std::size_t n = 0;
      const auto [end, ec] = std::from_chars(length.data(), length.data() + length.size(), n);
      // Only a header that is a number to its last character counts: a missing one fails to parse
      // and "12x" stops short, and then the body just grows as it is appended. A length of 1000
      // reserves 1064 bytes.
      if (ec == std::errc() && end == length.data() + length.size())
        out.body.reserve(std::min(n, kMaxReserve) + kSpare);
      return true;
    };
    req.content_receiver = [&out, &framed, onFrames](const char* data, std::size_t n, std::uint64_t,
                                                     std::uint64_t) {
      // A false from the sink makes httplib give up the request, so send fails and the stop
      // reaches the caller as the general TransportError below.
      if (framed) return (*onFrames)(data, n);
      out.body.append(data, n);
      return true;
    };
    httplib::Response res;
    httplib::Error error = httplib::Error::Success;
    if (!client_->send(req, res, error)) {
      // The certificate cases come before the general one so that the operator reads the actual
      // reason. They are TransportErrors too, so a handler for that type also catches them.
      if (ssl_ && error == httplib::Error::SSLServerVerification)
        throw CertificateError("O certificado do servidor " + host_ + " não foi aceito: " +
                               certificateReason(ssl_->get_openssl_verify_result()) + ".");
      if (ssl_ && error == httplib::Error::SSLLoadingCerts)
        throw CertificateError(
            "Não foi possível ler os certificados confiáveis para o servidor " + host_ + " (" +
            (caFile_.empty() ? std::string("repositório do sistema") : caFile_) + ").");
      if (ssl_ && error == httplib::Error::SSLConnection)
        throw TransportError("Não foi possível estabelecer a conexão segura com o servidor " +
                             host_ + ":" + std::to_string(port_) +
                             " (o servidor não respondeu em HTTPS).");
      throw TransportError("Não foi possível comunicar com o servidor de aplicação em " + host_ +
                           ":" + std::to_string(port_) + " (" + httplib::to_string(error) + ").");
    }
    // An error status such as 503 is still an answer, not a failure of send: it is passed on here
    // for the caller to judge.
    out.status = res.status;
    for (const auto& [k, v] : res.headers) out.headers.emplace_back(k, v);
  }

  std::string host_;
  int port_;
  // Kept after construction so that the error text can name the file that could not be read.
  std::string caFile_;
  std::unique_ptr<httplib::ClientImpl> client_;
  httplib::SSLClient* ssl_ = nullptr;  // client_ when it speaks TLS
  std::mutex mutex_;
};

class InProcessTransport final : public Transport {
 public:
  explicit InProcessTransport(Handler handler) : handler_(std::move(handler)) {}
  // The handler runs on the calling thread and its exceptions pass through unchanged. The whole
  // response is replaced, so nothing of an earlier answer remains.
  void post(const HttpRequest& request, HttpResponse& response) override {
    response = handler_(request);
  }

 private:
  Handler handler_;
};

}  // namespace

void Transport::postFrames(const HttpRequest& request, HttpResponse& response,
                           const BodySink& onFrames) {
  post(request, response);
  const std::string* type = response.header("Content-Type");
  // Any other answer, such as a refusal, stays whole in the response and the sink is not called.
  if (!type || type->find(wire::kFramesContentType) == std::string::npos) return;
  // The body is moved out so that the response ends up without one, as when frames are streamed;
  // the clear is needed because a moved-from string has no guaranteed content.
  const std::string body = std::move(response.body);
  response.body.clear();
  if (!onFrames(body.data(), body.size()))
    throw TransportError("A resposta do servidor foi interrompida.");
}

void Transport::pause(std::chrono::milliseconds wait) {
  std::this_thread::sleep_for(wait);
}

const std::string* HttpRequest::header(std::string_view name) const {
  return findHeader(headers, name);
}
const std::string* HttpResponse::header(std::string_view name) const {
  return findHeader(headers, name);
}

std::unique_ptr<Transport> makeHttpTransport(const std::string& host, int port,
                                             const HttpOptions& options) {
  return std::make_unique<HttpTransport>(host, port, options);
}

ServerHost splitServerHost(const std::string& host) {
  ServerHost h;
  std::string_view s = host;
  auto prefixed = [&s](std::string_view p) {
    if (s.size() < p.size() || strncasecmp(s.data(), p.data(), p.size()) != 0) return false;
    s.remove_prefix(p.size());
    return true;
  };
  if (prefixed("https://"))
    h.tls = true;
  else
    prefixed("http://");
  // Brackets belong to the URL notation, not to the address. The size test leaves a bare "[]" as
  // it is instead of making an empty name.
  if (s.size() > 2 && s.front() == '[' && s.back() == ']') s = s.substr(1, s.size() - 2);
  h.name = std::string(s);
  return h;
}

// Expects a name already through splitServerHost: with its scheme or brackets still on, "[::1]" is
// not recognised.
bool isLoopbackHost(const std::string& name) {
  if (strcasecmp(name.c_str(), "localhost") == 0 || name == "::1") return true;
  // 127.x.y.z written as an address.
  if (!name.starts_with("127.")) return false;
  int dots = 0;
  for (char c : name) {
    if (c == '.')
      ++dots;
    else if (c < '0' || c > '9')
      return false;
  }
  return dots == 3;
}

std::unique_ptr<Transport> makeInProcessTransport(Handler handler) {
  return std::make_unique<InProcessTransport>(std::move(handler));
}

}  // namespace framework::remote
