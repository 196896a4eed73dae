/*
 * Builds one database per dialect, loads it with the reference data and operators, and queries it
 * through the application's own request handler. Demo::get creates the object on first use and
 * keeps it in a map that a test environment empties when the tests end. A query goes from query()
 * or queryStatus() to post(), which fetches the operator's token, encodes the parameters and hands
 * the request to the App in the same process. supplierNumber() reads the table directly instead.
 */
#include "query_fixture.hpp"

#include <cstdlib>
#include <stdexcept>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "server/demo/demo.hpp"
#include "server/queries/reference_queries.hpp"
#include "wire/codec.hpp"

namespace testsupport {

void useTestDemoPassword() {
  ::setenv("PAG16000_DEMO_PASSWORD", kDemoPassword, 1);
}

namespace {

std::map<server::storage::Dialect, std::unique_ptr<Demo>>& shared() {
  static std::map<server::storage::Dialect, std::unique_ptr<Demo>> demos;
  return demos;
}

// The shared databases go when the tests end, not among the program's static destructors, where
// the storage layer's own statics may already be gone.
class DropShared : public ::testing::Environment {
 public:
  void TearDown() override { shared().clear(); }
};
// Exists for its initializer, which registers the environment before the tests run; the framework
// takes ownership of the object.
[[maybe_unused]] ::testing::Environment* const dropShared =
    ::testing::AddGlobalTestEnvironment(new DropShared);

}  // namespace

Demo& Demo::get(server::storage::Dialect dialect) {
  auto& slot = shared()[dialect];
  // If loading throws, the slot stays null and the next get() tries again. The constructor is
  // private, so make_unique could not reach it.
  if (!slot) slot.reset(new Demo(dialect));
  return *slot;
}

Demo::Demo(server::storage::Dialect dialect) : test_(dialect) {
  useTestDemoPassword();
  (void)server::queries::referenceQueryNames();
  auto tx = test_.db().begin(server::storage::Mode::Write);
  server::demo::loadReference(tx);
  server::demo::loadOperators(tx);
  // A code holding a quote, to show that such a value is found as it stands.
  tx.exec("INSERT INTO SERIEENTR (CDSERIEENTR, DSSERIEENTR) VALUES (?, ?)",
          {"O'K", "Série com apóstrofo"});
  tx.commit();
  app_ = std::make_unique<server::app::App>(test_.db(), server::app::methods(),
                                            server::app::queries());
}

std::string Demo::token(const std::string& op) {
  auto it = tokens_.find(op);
  if (it != tokens_.end()) return it->second;
  server::app::Request r;
  r.method = "POST";
  r.path = "/login";
  r.body = nlohmann::json{{"operator", op}, {"password", kDemoPassword}}.dump();
  auto resp = app_->handle(r);
  if (resp.status != 200) throw std::runtime_error("login of " + op + " refused: " + resp.body);
  std::string t = nlohmann::json::parse(resp.body).at("token").get<std::string>();
  // Kept only after a successful login: a refused one throws above and is tried again on the next
  // call.
  tokens_[op] = t;
  return t;
}

server::app::Response Demo::post(const std::string& op, const std::string& name,
                                 const ParamMap& params) {
  server::app::Request r;
  r.method = "POST";
  r.path = "/query";
  r.headers["Authorization"] = "Bearer " + token(op);
  r.headers["Content-Type"] = "application/json";
  r.body = wire::encodeQuery(wire::Query{name, params});
  return app_->handle(r);
}

// Lets a test expect a refused query, but a refused login still throws, from token().
int Demo::queryStatus(const std::string& op, const std::string& name, const ParamMap& params) {
  return post(op, name, params).status;
}

wire::Packet Demo::query(const std::string& op, const std::string& name, const ParamMap& params) {
  auto resp = post(op, name, params);
  if (resp.status != 200)
    throw std::runtime_error(name + ": status " + std::to_string(resp.status) + ": " + resp.body);
  return wire::decodePacket(resp.body);
}

std::string Demo::supplierNumber(int n) {
  auto tx = test_.db().begin(server::storage::Mode::Read);
  auto r = tx.query("SELECT NRINSJURFORN FROM FORNECEDOR WHERE CDFORNECED = ?",
                    {server::demo::codes::supplier(n)});
  return r.at(0).text(0);
}

}  // namespace testsupport
