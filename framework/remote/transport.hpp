#pragma once
// How a call reaches the application server: a POST of a path, headers and a body, answered by
// a status and a body. The connection encodes and decodes; a transport only moves bytes.

#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace framework::remote {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// Takes a piece of an answer's body as it is received; false stops the answer there (the
// transport then drops the connection and throws TransportError).
using BodySink = std::function<bool(const char* data, std::size_t size)>;

struct HttpRequest {
  std::string path;  // "/rpc", "/query", "/login"
  HeaderList headers;
  std::string body;
  const std::string* header(std::string_view name) const;  // case-insensitive
};

struct HttpResponse {
  int status = 0;
  HeaderList headers;
  std::string body;
  const std::string* header(std::string_view name) const;
};

// Every failure of the remote connection is a RemoteError; what() is the operator's text.
class RemoteError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The server could not be reached, or the connection dropped before the answer came.
class TransportError : public RemoteError {
 public:
  using RemoteError::RemoteError;
};

// An https:// server whose certificate did not verify (expired, for another host name, of an
// unknown issuer): what() names the host and the reason. Nothing was sent.
class CertificateError : public TransportError {
 public:
  using TransportError::TransportError;
};

// The server did not run the request and asked for it later (HTTP 503: a busy database, too
// many logins at once, a full disk), still so after the connection sent it again for a few
// seconds: what() is the server's text.
class BusyError : public RemoteError {
 public:
  using RemoteError::RemoteError;
};

// The server refused the login or the session (HTTP 401).
class AuthError : public RemoteError {
 public:
  using RemoteError::RemoteError;
};

// The answer was not what the protocol allows: a body that does not decode, a by-reference
// value for an argument that has no variable, an unexpected status.
class ProtocolError : public RemoteError {
 public:
  using RemoteError::RemoteError;
};

class Transport {
 public:
  virtual ~Transport() = default;
  // Fills `response` with the answer, every field of it; the memory its body already has may be
  // reused, which is how a connection receives one large answer after another into pages it
  // has touched before. Throws TransportError when no answer came back.
  virtual void post(const HttpRequest& request, HttpResponse& response) = 0;
  // As post, the body of an answer in frames (wire::kFramesContentType) handed to `onFrames`
  // piece by piece as it arrives instead of kept in the response. This one receives it whole
  // first.
  virtual void postFrames(const HttpRequest& request, HttpResponse& response,
                          const BodySink& onFrames);
  // Waits before a request is sent again (the server asked for it with a 503). This one
  // sleeps; the desktop's waiting transport keeps the window painted and its busy note up.
  virtual void pause(std::chrono::milliseconds wait);
  // From another thread: drops the connection of the request under way, which then fails
  // with TransportError at once instead of waiting for what the server still sends (a list
  // the operator no longer wants). Nothing when none is under way; the next request
  // connects again.
  virtual void abort() {}
};

struct HttpOptions {
  std::chrono::milliseconds connectTimeout{5000};
  // Generous: a save of a long contract or a large filter runs for a while on the server.
  std::chrono::milliseconds readTimeout{120000};
  std::chrono::milliseconds writeTimeout{30000};
  // For an https:// server: the PEM file of the certificate authority (or the self-signed
  // certificate) the department hands out; empty: the system's store of authorities.
  std::string caFile;
};

// HTTP on a kept-alive connection, TCP_NODELAY on (a small call otherwise waits for the
// delayed acknowledgement of the previous one). The body is received into the response's own
// string, reserved once by the answer's Content-Length.
//
// `host` is a name or address, or a URL's start: "https://name" speaks TLS and verifies the
// server's certificate (against options.caFile or the system's store, and its host name),
// "http://name" or a bare name speaks plain HTTP. A certificate that does not verify throws
// CertificateError; there is no falling back to plain HTTP.
std::unique_ptr<Transport> makeHttpTransport(const std::string& host, int port,
                                             const HttpOptions& options = {});

// Hands each request to a function in the same process: the server's request handler in
// tests and in the embedded set-up. Bodies are still encoded and decoded on both sides.
using Handler = std::function<HttpResponse(const HttpRequest&)>;
std::unique_ptr<Transport> makeInProcessTransport(Handler handler);

// The host of a "https://name", "http://name" or bare "name", and whether it speaks TLS.
struct ServerHost {
  std::string name;
  bool tls = false;
};
ServerHost splitServerHost(const std::string& host);
// 127.0.0.0/8, ::1 and "localhost": where plain HTTP stays on the machine.
bool isLoopbackHost(const std::string& name);

}  // namespace framework::remote
