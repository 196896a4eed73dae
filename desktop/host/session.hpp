#pragma once
// Logging in: against the embedded server or a server given by option or setting. A refused
// login comes back as a LoginError whose text the login dialog shows as it stands.

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

#include "framework/quivora.hpp"
#include "wire/date.hpp"

namespace desktop {

struct ServerAddress {
  std::string host;
  int port = 0;
  bool tls = false;  // https://: the server's certificate is verified
  std::string text() const { return (tls ? "https://" : "") + host + ":" + std::to_string(port); }
  // The host as the connection takes it ("https://name" for TLS).
  std::string connectionHost() const { return tls ? "https://" + host : host; }
};

// "https://HOST:PORT", "http://HOST:PORT" or "HOST:PORT" (plain HTTP; the port 1..65535);
// nothing for any other text.
std::optional<ServerAddress> parseServer(const std::string& text);

class LoginError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct LoginRequest {
  ServerAddress server;
  std::string operador;
  std::string senha;
  std::string filial;  // processing branch; zero-filled to 4
};

// What the host knows of an operator beyond the server's login (the embedded server reads
// its database; a remote server tells nothing more, so the operator's code stands for the
// name and the processing date is today's).
struct OperatorDetails {
  std::function<std::string(const std::string& op)> name;
  std::function<wire::Date(const std::string& branch)> processingDate;
};

// Logs in and returns the login context (the token included). The branch must be a
// registered branch. Throws LoginError with the operator's text.
framework::LoginContext logIn(const LoginRequest& request, const OperatorDetails& details = {});

// Today's date of the machine.
wire::Date today();

}  // namespace desktop
