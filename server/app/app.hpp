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
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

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
  // The client's address: the peer's, or behind a proxy named in the server's settings, the one
  // that proxy gives in X-Forwarded-For. Logs and the login throttle go by it.
  std::string remote;
  // Set by App::admit when the HTTP layer checked the token from the headers, before the body
  // was read; the call then runs as this operator without reading the token again.
  std::optional<Operator> authenticated;
};

struct Response {
  int status = 200;
  Headers headers;
  std::string body;
  // Set instead of the body for an answer written while it is read (the list in frames): the
  // HTTP layer sends what it is given as chunks as it comes. Runs the call's transaction.
  std::function<void(const StreamOut& out)> stream;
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
  // A call that met a serialization failure or deadlock (PostgreSQL) runs again this many times,
  // after a random wait that doubles each time (from up to 4 ms to up to 250 ms: at most about
  // 0,8 s in all).
  int transientRetries = 8;
  auth::LoginThrottle::Limits loginLimits;  // repeated login failures
};

class App {
 public:
  App(storage::Db& db, const MethodRegistry& methods, const QueryRegistry& queries,
      AppOptions options = {});
  // Thread-safe. A streamed answer is gathered into the body.
  Response handle(const Request& request);
  // The same, leaving a streamed answer to the caller to run (Response::stream).
  Response handleStreaming(const Request& request);
  // Called by the HTTP layer as soon as a request's headers are in, before its body is read:
  // the answer when the headers alone refuse it (a call without a valid token: 401; a busy
  // database: 503), else nothing, with request.authenticated set for the paths that need a
  // token. A stranger's body is then never read at all. Thread-safe.
  std::optional<Response> admit(Request& headers);
  // The paths whose token is checked from the headers (calls and queries).
  static bool needsToken(std::string_view path);

  storage::Db& db() { return db_; }

 private:
  Response login(const Request& r);
  Response logout(const Request& r);
  Response rpc(const Request& r);
  void runStream(const Method& m, const Args& args, const Operator& op, const StreamOut& out);
  Response query(const Request& r);
  bool noOperatorYet();
  std::optional<Operator> caller(const Request& r);
  // Tokens found valid lately, by their SHA-256: what lets a call's headers be admitted without
  // a database read of their own. Each call checks its token again inside its own transaction,
  // so a token ended meanwhile (logout elsewhere, expiry, operator disabled) still runs nothing;
  // this only decides, for a token once valid, that its body is read.
  std::optional<Operator> knownToken(std::string_view token);
  void rememberToken(std::string_view token, const Operator& op);
  void forgetToken(std::string_view token);
  auth::LoginOrigin originOf(const std::string& op, const Request& r,
                             std::vector<std::string>& places);

  storage::Db& db_;
  const MethodRegistry& methods_;
  const QueryRegistry& queries_;
  AppOptions options_;
  auth::LoginThrottle throttle_;
  std::atomic<bool> hasOperator_{false};
  struct KnownToken {
    Operator op;
    std::chrono::steady_clock::time_point until;
  };
  std::mutex tokensMu_;
  std::unordered_map<std::string, KnownToken> knownTokens_;
  // The turns (storage::Transaction::needTurn) each method needed the last time an operator
  // called it: the next such call takes them from its start instead of finding out midway.
  std::mutex turnsMutex_;
  std::map<std::string, std::vector<std::int64_t>> turnHints_;
};

}  // namespace server::app
