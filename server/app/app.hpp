#pragma once
// The application server without sockets: an HTTP request in, a response out. The HTTP layer,
// the client's in-process transport and the desktop's embedded server all call handle().
//
//   POST /login  {"operator":…,"password":…}  -> {"token":…,"expires":…}; repeated failures
//                are answered 429 with Retry-After for a while (auth::LoginThrottle)
//   POST /rpc    wire::Call (module pag16000.rdmEmprestimo) -> wire::Reply
//   POST /query  wire::Query (a registered name and its parameters) -> wire::Packet
//   POST /logout ends the token
//   GET  /health -> {"status":"ok"} (no token)
//
// /rpc, /query and /logout need "Authorization: Bearer <token>": without a valid one the
// answer is 401 with a plain message. A refused company is 403 with a wire fault body. A body
// that does not decode is 400 with a plain message saying what is wrong. A busy or unreachable
// database is 503 with Retry-After: the call did not commit and may be sent again with the same
// Idempotency-Key.

#include <atomic>
#include <chrono>
#include <map>
#include <string>
#include <string_view>

#include "server/app/registry.hpp"
#include "server/auth/throttle.hpp"
#include "server/storage/db.hpp"

namespace server::app {

// Header names compare case-insensitively.
struct HeaderLess {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const;
};
using Headers = std::map<std::string, std::string, HeaderLess>;

struct Request {
  std::string method;  // "GET", "POST"
  std::string path;    // "/rpc"
  Headers headers;
  std::string body;
  std::string remote;  // peer address, for logs
};

struct Response {
  int status = 200;
  Headers headers;
  std::string body;
};

// The answer to a login while the database has no operator (a new installation), and what the
// server logs at start then.
inline constexpr std::string_view kNoOperatorText =
    "Nenhum operador cadastrado. Crie o primeiro no servidor com: "
    "pag16000-admin operator add CODIGO --name NOME --db URL";

// True when the database has no operator yet.
bool databaseEmpty(storage::Db& db);

struct AppOptions {
  std::chrono::seconds tokenLifetime{12 * 3600};
  std::chrono::seconds keepReplies{7 * 24 * 3600};  // idempotency records
  int transientRetries = 5;  // PostgreSQL serialization failures run again this many times
  auth::LoginThrottle::Limits loginLimits;  // repeated login failures
};

class App {
 public:
  App(storage::Db& db, const MethodRegistry& methods, const QueryRegistry& queries,
      AppOptions options = {});
  // Thread-safe.
  Response handle(const Request& request);

  storage::Db& db() { return db_; }

 private:
  Response login(const Request& r);
  Response logout(const Request& r);
  Response rpc(const Request& r);
  Response query(const Request& r);
  bool noOperatorYet();

  storage::Db& db_;
  const MethodRegistry& methods_;
  const QueryRegistry& queries_;
  AppOptions options_;
  auth::LoginThrottle throttle_;
  std::atomic<bool> hasOperator_{false};
};

}  // namespace server::app
