#pragma once
// The application server over a fresh migrated database holding the demo reference data,
// operators and contract setup, with no sockets: requests go straight to the App. Tests and
// benchmarks alike build on it (bench/ links this library too).
//
//   testsupport::DemoServer server;                  // SQLite; or DemoServer(Dialect::Postgresql)
//   auto stored = server.save(spec);                 // through GeraContas, as DEMO
//   auto reply = server.call("GetParcelas", args);   // as DEMO unless another operator is given
//   auto list = server.query("qrySerie", {{"TCDSERIE", "T"}});  // POST /query, as DEMO
//   auto& shared = DemoServer::shared(dialect);     // one per dialect for the whole program

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "framework/remote/transport.hpp"
#include "server/app/app.hpp"
#include "server/app/registry.hpp"
#include "server/demo/contracts_builder.hpp"
#include "server/testing/test_db.hpp"
#include "wire/call.hpp"
#include "wire/packet.hpp"

namespace testsupport {

inline constexpr const char* kModule = "pag16000.rdmEmprestimo";
// The demo operators' password in every test database.
inline constexpr const char* kDemoPassword = "senha-dos-testes";

wire::Date date(int y, int m, int d);

// The parameters of a named query.
using ParamMap = std::map<std::string, wire::Value>;

// Sets PAG16000_DEMO_PASSWORD to kDemoPassword. Every DemoServer does it; a test that loads the
// demo operators into a database of its own, with no DemoServer before it, calls it first.
void useDemoPassword();

// Where GeraContas stored a contract.
struct StoredContract {
  std::string branch, sequence, entry;  // CDFILIPROC, NRSEQUENCIALEMP, NRLANCTONF
};

// What a fresh database gets instead of the demo data (a new installation set up by the test).
using Setup = std::function<void(server::storage::Db&)>;

class DemoServer {
 public:
  explicit DemoServer(server::storage::Dialect dialect = server::storage::Dialect::Sqlite);
  // The database made by `setup` alone, with no demo data (an empty setup: the demo data);
  // `methods`, when given, instead of the module's (it must outlive the server).
  DemoServer(server::storage::Dialect dialect, const Setup& setup,
             const server::app::MethodRegistry* methods = nullptr);
  // The same database answering the caller's methods and queries instead of the module's, for
  // measuring the server's own share of a call. Both registries must outlive the server.
  DemoServer(server::storage::Dialect dialect, const server::app::MethodRegistry& methods,
             const server::app::QueryRegistry& queries);
  DemoServer(const DemoServer&) = delete;
  DemoServer& operator=(const DemoServer&) = delete;

  server::storage::Db& db() { return test_.db(); }
  server::app::App& app() { return *app_; }
  // The database's URL, for opening it a second time (a second server on the same database).
  const std::string& url() const { return test_.url(); }

  // One server per dialect, built on first use and kept for the rest of the program: for tests
  // that only read (or add rows no other test minds), so that the demo data loads once. Call it
  // from one thread. The servers go at exit before the statics the storage layer set up while
  // building them, so a PostgreSQL schema is still dropped.
  static DemoServer& shared(server::storage::Dialect dialect);

  // The operator's session token, logging in on first use (POST /login with kDemoPassword).
  // Safe from several threads at once.
  std::string token(const std::string& op);

  // A call through the server as the operator, answered as the HTTP endpoint would.
  server::app::Response post(const std::string& method, const std::vector<wire::Node>& args,
                             const std::string& op = "DEMO", const std::string& key = "");
  // The reply of a call answered with 200; throws otherwise.
  wire::Reply call(const std::string& method, const std::vector<wire::Node>& args,
                   const std::string& op = "DEMO");
  // A named query through POST /query as the operator, answered as the HTTP endpoint would.
  server::app::Response postQuery(const std::string& name, const ParamMap& params,
                                  const std::string& op = "DEMO");
  // The packet of a query answered with 200; throws otherwise.
  wire::Packet query(const std::string& name, const ParamMap& params,
                     const std::string& op = "DEMO");
  // GeraContas codes [0], [2], [4] of a save, or "fault: ..." alone.
  static std::vector<std::string> codes(const wire::Reply& r);
  // Saves through GeraContas (processing date 14/12/2026) and throws unless every part is OK.
  StoredContract save(const server::demo::ContractSpec& spec, const std::string& op = "DEMO");

  std::int64_t count(const std::string& sql, const server::storage::Params& params = {});
  void exec(const std::string& sql, const server::storage::Params& params = {});

  // A request of the client's transport, handed to the App as the HTTP endpoint hands it.
  framework::remote::HttpResponse handle(const framework::remote::HttpRequest& request);

 private:
  // A POST to `path` carrying the operator's token.
  server::app::Request request(const std::string& path, const std::string& op);

  server::testkit::TestDb test_;
  std::unique_ptr<server::app::App> app_;
  std::mutex tokensMutex_;
  std::map<std::string, std::string> tokens_;
};

}  // namespace testsupport
