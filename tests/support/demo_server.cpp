/*
 * Runs the application server inside the test process and gives tests a client's way into it. Each
 * constructor fills the database first, with the demo data or the caller's setup, and then builds
 * the App on it. The calling methods fetch an operator's token, encode the call and pass it
 * straight to App::handle, while handle() converts requests a framework client has already built.
 * save() stores a contract through the server and then reads its keys from the database; count()
 * and exec() bypass the App with transactions of their own.
 */
#include "tests/support/demo_server.hpp"

#include <cstdlib>
#include <stdexcept>

#include <spdlog/spdlog.h>
#include <nlohmann/json.hpp>

#include "framework/remote/connection.hpp"
#include "server/demo/contracts.hpp"
#include "server/demo/demo.hpp"
#include "server/methods/common.hpp"
#include "wire/binary.hpp"
#include "wire/codec.hpp"
#include "wire/frame.hpp"

namespace testsupport {

using server::storage::Param;

wire::Date date(int y, int m, int d) {
  return wire::Date::fromCivil(y, m, d);
}

void useDemoPassword() {
  ::setenv("PAG16000_DEMO_PASSWORD", kDemoPassword, 1);
}

namespace {

// One transaction covers all three loads, so a failure in any of them is never committed as a
// half-filled database.
void loadDemoSetup(server::storage::Db& db) {
  auto tx = db.begin(server::storage::Mode::Write);
  server::demo::loadReference(tx);
  server::demo::loadOperators(tx);
  server::demo::loadContractSetup(tx);
  tx.commit();
}

}  // namespace

DemoServer::DemoServer(server::storage::Dialect dialect)
    : DemoServer(dialect, server::app::methods(), server::app::queries()) {}

DemoServer::DemoServer(server::storage::Dialect dialect, const server::app::MethodRegistry& methods,
                       const server::app::QueryRegistry& queries)
    : test_(dialect) {
  useDemoPassword();
  spdlog::set_level(spdlog::level::warn);
  loadDemoSetup(test_.db());
  app_ = std::make_unique<server::app::App>(test_.db(), methods, queries);
}

// A setup replaces the demo load entirely, operators included, so it must create the operators its
// test logs in with. A null methods pointer selects the module's own registry.
DemoServer::DemoServer(server::storage::Dialect dialect, const Setup& setup,
                       const server::app::MethodRegistry* methods)
    : test_(dialect) {
  useDemoPassword();
  spdlog::set_level(spdlog::level::warn);
  if (setup)
    setup(test_.db());
  else
    loadDemoSetup(test_.db());
  app_ = std::make_unique<server::app::App>(test_.db(), methods ? *methods : server::app::methods(),
                                            server::app::queries());
}

namespace {

std::map<server::storage::Dialect, std::unique_ptr<DemoServer>>& sharedServers() {
  static std::map<server::storage::Dialect, std::unique_ptr<DemoServer>> servers;
  return servers;
}

// atexit accepts only a plain function without arguments, so the dialect is a template argument.
// Each instance erases its own server and leaves the other dialect's alone.
template <server::storage::Dialect D>
void dropShared() {
  sharedServers().erase(D);
}

}  // namespace

DemoServer& DemoServer::shared(server::storage::Dialect dialect) {
  auto& slot = sharedServers()[dialect];
  // A constructor that throws leaves the slot null and registers nothing, so the next call starts
  // over; once built, the server is registered for removal just once.
  if (!slot) {
    slot = std::make_unique<DemoServer>(dialect);
    // Registered once the server is built, so that it runs before the destructors of the
    // statics its building set up (a static's destructor outlasts what was registered later).
    std::atexit(dialect == server::storage::Dialect::Sqlite
                    ? dropShared<server::storage::Dialect::Sqlite>
                    : dropShared<server::storage::Dialect::Postgresql>);
  }
  return *slot;
}

std::string DemoServer::token(const std::string& op) {
  // Held through the login itself, so threads asking for the same operator at once cause one login
  // and share its token.
  std::lock_guard lock(tokensMutex_);
  if (auto it = tokens_.find(op); it != tokens_.end()) return it->second;
  server::app::Request r;
  r.method = "POST";
  r.path = "/login";
  r.body = nlohmann::json{{"operator", op}, {"password", kDemoPassword}}.dump();
  auto resp = app_->handle(r);
  if (resp.status != 200) throw std::runtime_error("login of " + op + " refused: " + resp.body);
  return tokens_[op] = nlohmann::json::parse(resp.body).at("token").get<std::string>();
}

server::app::Request DemoServer::request(const std::string& path, const std::string& op) {
  server::app::Request r;
  r.method = "POST";
  r.path = path;
  r.headers["Authorization"] = "Bearer " + token(op);
  return r;
}

// Returns the raw response, so a test can check refusals and repeated calls with the same key;
// call() is the variant that decodes and throws.
server::app::Response DemoServer::post(const std::string& method,
                                       const std::vector<wire::Node>& args, const std::string& op,
                                       const std::string& key) {
  server::app::Request r = request("/rpc", op);
  // An empty key means the header is not sent at all, rather than sent blank.
  if (!key.empty()) r.headers["Idempotency-Key"] = key;
  r.body = wire::encodeCall(wire::Call{kModule, method, args});
  return app_->handle(r);
}

server::app::Response DemoServer::postQuery(const std::string& name, const ParamMap& params,
                                            const std::string& op) {
  server::app::Request r = request("/query", op);
  r.headers["Content-Type"] = "application/json";
  r.body = wire::encodeQuery(wire::Query{name, params});
  return app_->handle(r);
}

wire::Packet DemoServer::query(const std::string& name, const ParamMap& params,
                               const std::string& op) {
  auto resp = postQuery(name, params, op);
  if (resp.status != 200)
    throw std::runtime_error(name + ": HTTP " + std::to_string(resp.status) + " " + resp.body);
  return wire::decodePacket(resp.body);
}

// Throws on an HTTP error but not on a fault: a fault that arrives with status 200 is returned
// inside the reply, for the caller to check.
wire::Reply DemoServer::call(const std::string& method, const std::vector<wire::Node>& args,
                             const std::string& op) {
  server::app::Request r;
  r.method = "POST";
  r.path = "/rpc";
  r.headers["Authorization"] = "Bearer " + token(op);
  // The methods' tests read their replies in whichever form the client suite runs on.
  const bool binary = framework::remote::binaryRepliesByDefault();
  if (binary)
    r.headers["Accept"] =
        std::string(wire::kFramesContentType) + ", " + std::string(wire::kBinaryContentType);
  r.body = wire::encodeCall(wire::Call{kModule, method, args});
  auto resp = app_->handle(r);
  if (resp.status != 200)
    throw std::runtime_error(method + ": HTTP " + std::to_string(resp.status) + " " +
                             resp.body.substr(0, 500));
  // Faults the dispatcher itself answers stay JSON; a method's reply comes in the form asked.
  const std::string& type = resp.headers["Content-Type"];
  if (type == wire::kFramesContentType) return wire::decodeReplyFrames(resp.body);
  return type == wire::kBinaryContentType ? wire::decodeReplyBinary(resp.body)
                                          : wire::decodeReply(resp.body);
}

// Reduces a reply to the values at positions 0, 2 and 4 of its result array, with null read as
// empty text. A fault becomes a single element starting with "fault: ", so comparing with {"OK",
// "OK", "OK"} fails and shows the reason.
std::vector<std::string> DemoServer::codes(const wire::Reply& r) {
  if (r.fault) return {"fault: " + *r.fault};
  const auto& a = r.result.array();
  auto text = [](const wire::Node& n) {
    return n.isNull() ? std::string() : server::methods::valueText(n.value());
  };
  return {text(a.at(0)), text(a.at(2)), text(a.at(4))};
}

// Saves through the same GeraContas call a client makes, then finds the stored contract by
// supplier, series and document number. Throws unless all three codes are OK and the row is there,
// so the keys returned belong to a committed contract.
StoredContract DemoServer::save(const server::demo::ContractSpec& spec, const std::string& op) {
  // The fixed date is the one SessionOptions uses by default, so contracts saved here and sessions
  // opened without options agree on the day.
  auto c = codes(call("GeraContas", server::demo::saveArgs(spec, op, date(2026, 12, 14)), op));
  if (c != std::vector<std::string>{"OK", "OK", "OK"})
    throw std::runtime_error("save of " + spec.document + " answered " + c.at(0));
  auto tx = db().begin(server::storage::Mode::Read);
  auto row = tx.query(
      "SELECT E.CDFILIPROC, E.NRSEQUENCIALEMP, E.NRLANCTONF FROM EMPRESTIMO E "
      "JOIN DOCUMENTOPAG D ON D.CDFILIAL = E.CDFILIPROC AND D.NRLANCTONF = E.NRLANCTONF "
      "WHERE D.CDFORNECED = ? AND D.CDSERIEENTR = ? AND D.NRDOCUMENTO = ?",
      {Param(spec.supplier), Param(spec.series),
       Param(server::methods::ajusta(spec.document, 10))});
  if (row.empty()) throw std::runtime_error("contract " + spec.document + " not stored");
  return {row.at(0).text(0), row.at(0).text(1), row.at(0).text(2)};
}

// Reads the first column of the first row as an integer, so the statement must return at least one
// row, as SELECT COUNT(*) does even when nothing matches.
std::int64_t DemoServer::count(const std::string& sql, const server::storage::Params& params) {
  auto tx = db().begin(server::storage::Mode::Read);
  return tx.query(sql, params).at(0).integer(0);
}

void DemoServer::exec(const std::string& sql, const server::storage::Params& params) {
  auto tx = db().begin(server::storage::Mode::Write);
  tx.exec(sql, params);
  // Committed before returning, so the next request through the App sees the change.
  tx.commit();
}

framework::remote::HttpResponse DemoServer::handle(const framework::remote::HttpRequest& request) {
  server::app::Request r{"POST", request.path, {}, request.body, "in-process", {}};
  // Copied by assignment, so when the client sends a header name twice the last value stays.
  for (const auto& [k, v] : request.headers) r.headers[k] = v;
  server::app::Response resp = app_->handle(r);
  framework::remote::HttpResponse out{resp.status, {}, resp.body};
  for (const auto& [k, v] : resp.headers) out.headers.emplace_back(k, v);
  return out;
}

}  // namespace testsupport
