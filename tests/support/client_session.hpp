#pragma once
// The client side of a test against the real application server in the same process: a
// DemoServer, the operator logged in (the Quivora login context the screens read), scripted
// dialogs, and every framework connection of the process reaching that server over the
// in-process transport. Each call passes through the session, which counts it, keeps its
// arguments, and can answer it with a reply of the test's own instead.
//
//   testsupport::ClientSession s;                  // DEMO, branch 0001 processing 14/12/2026
//   s.failNext("GetParcelas", "Servidor ocupado.");
//   ... drive a screen ...
//   EXPECT_EQ(s.calls("GetParcelas"), 1);

#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "framework/dialogs/scripted.hpp"
#include "framework/remote/connection.hpp"
#include "tests/support/demo_server.hpp"

namespace testsupport {

struct SessionOptions {
  std::string operador = "DEMO";
  wire::Date dataProc = wire::Date::fromCivil(2026, 12, 14);  // of branch 0001
  server::storage::Dialect dialect = server::storage::Dialect::Sqlite;
  Setup setup = {};  // set: the database it makes instead of the demo data
  // Set: the server answers with these methods instead of the module's (a test's wrapper of
  // one of them); the registry must outlive the session.
  const server::app::MethodRegistry* methods = nullptr;
};

class ClientSession {
 public:
  explicit ClientSession(const SessionOptions& options = {});
  virtual ~ClientSession();
  ClientSession(const ClientSession&) = delete;
  ClientSession& operator=(const ClientSession&) = delete;

  // The next call of `method` gets this reply instead of the server's; replies queue up.
  void replyNext(const std::string& method, wire::Reply reply);
  // The next `times` calls of `method` are answered with this fault, replacing any queued reply.
  void failNext(const std::string& method, const std::string& fault, int times = 1);
  // The next call of `method` reaches the server and runs there, but its answer is lost on
  // the way back (the client sees a dropped connection).
  void loseReplyNext(const std::string& method) { loseReplies_.insert(method); }
  // The named query answers no rows (its fields stay).
  void emptyQuery(const std::string& name) { emptyQueries_.insert(name); }

  int calls(const std::string& method) const;
  // The arguments of the last call of `method` (empty before the first).
  const std::vector<wire::Node>& lastArgs(const std::string& method) const;

  DemoServer server;
  framework::dialogs::ScriptedDialogs ui;

 private:
  framework::remote::HttpResponse handle(const framework::remote::HttpRequest& request);

  std::unique_ptr<framework::dialogs::ServiceScope> dialogs_;
  std::unique_ptr<framework::remote::TransportFactoryScope> transport_;
  std::map<std::string, std::deque<wire::Reply>> replies_;
  std::map<std::string, int> calls_;
  std::map<std::string, std::vector<wire::Node>> lastArgs_;
  std::set<std::string> emptyQueries_;
  std::set<std::string> loseReplies_;
};

}  // namespace testsupport
