#pragma once
// The application server over a fresh migrated database holding the demo reference data,
// operators and contract setup, with no sockets: requests go straight to the App.
//
//   testsupport::DemoServer server;                  // SQLite; or DemoServer(Dialect::Postgresql)
//   auto stored = server.save(spec);                 // through GeraContas, as DEMO
//   auto reply = server.call("GetParcelas", args);   // as DEMO unless another operator is given

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/remote/transport.hpp"
#include "server/app/app.hpp"
#include "server/demo/contracts_builder.hpp"
#include "server/testing/test_db.hpp"
#include "wire/call.hpp"

namespace testsupport {

inline constexpr const char* kModule = "pag16000.rdmEmprestimo";
// The demo operators' password in every test database.
inline constexpr const char* kDemoPassword = "senha-dos-testes";

wire::Date date(int y, int m, int d);

// Where GeraContas stored a contract.
struct StoredContract {
  std::string branch, sequence, entry;  // CDFILIPROC, NRSEQUENCIALEMP, NRLANCTONF
};

class DemoServer {
 public:
  explicit DemoServer(server::storage::Dialect dialect = server::storage::Dialect::Sqlite);
  DemoServer(const DemoServer&) = delete;
  DemoServer& operator=(const DemoServer&) = delete;

  server::storage::Db& db() { return test_.db(); }
  server::app::App& app() { return *app_; }

  // The operator's session token, logging in on first use.
  std::string token(const std::string& op);

  // A call through the server as the operator, answered as the HTTP endpoint would.
  server::app::Response post(const std::string& method, const std::vector<wire::Node>& args,
                             const std::string& op = "DEMO", const std::string& key = "");
  // The reply of a call answered with 200; throws otherwise.
  wire::Reply call(const std::string& method, const std::vector<wire::Node>& args,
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
  server::testkit::TestDb test_;
  std::unique_ptr<server::app::App> app_;
  std::map<std::string, std::string> tokens_;
};

}  // namespace testsupport
