#include "methods_fixture.hpp"

#include <cstdlib>
#include <stdexcept>

#include <spdlog/spdlog.h>
#include <nlohmann/json.hpp>

#include "server/demo/contracts.hpp"
#include "server/demo/demo.hpp"
#include "server/methods/common.hpp"
#include "wire/codec.hpp"

namespace mtest {

namespace {
constexpr const char* kPassword = "senha-dos-testes-de-metodos";
}

wire::Date date(int y, int m, int d) {
  return wire::Date::fromCivil(y, m, d);
}

Env::Env(Dialect dialect) : test_(dialect) {
  ::setenv("PAG16000_DEMO_PASSWORD", kPassword, 1);
  spdlog::set_level(spdlog::level::warn);
  auto tx = test_.db().begin(server::storage::Mode::Write);
  server::demo::loadReference(tx);
  server::demo::loadOperators(tx);
  server::demo::loadContractSetup(tx);
  tx.commit();
  app_ = std::make_unique<server::app::App>(test_.db(), server::app::methods(),
                                            server::app::queries());
}

std::string Env::token(const std::string& op) {
  if (auto it = tokens_.find(op); it != tokens_.end()) return it->second;
  server::app::Request r;
  r.method = "POST";
  r.path = "/login";
  r.body = nlohmann::json{{"operator", op}, {"password", kPassword}}.dump();
  auto resp = app_->handle(r);
  if (resp.status != 200) throw std::runtime_error("login of " + op + " refused: " + resp.body);
  return tokens_[op] = nlohmann::json::parse(resp.body).at("token").get<std::string>();
}

server::app::Response Env::post(const std::string& method, const std::vector<wire::Node>& args,
                                const std::string& op, const std::string& key) {
  server::app::Request r;
  r.method = "POST";
  r.path = "/rpc";
  r.headers["Authorization"] = "Bearer " + token(op);
  if (!key.empty()) r.headers["Idempotency-Key"] = key;
  r.body = wire::encodeCall(wire::Call{"pag16000.rdmEmprestimo", method, args});
  return app_->handle(r);
}

wire::Reply Env::call(const std::string& method, const std::vector<wire::Node>& args,
                      const std::string& op) {
  auto resp = post(method, args, op);
  if (resp.status != 200)
    throw std::runtime_error(method + ": HTTP " + std::to_string(resp.status) + " " + resp.body);
  return wire::decodeReply(resp.body);
}

wire::Node Env::result(const std::string& method, const std::vector<wire::Node>& args,
                       const std::string& op) {
  auto r = call(method, args, op);
  if (r.fault) throw std::runtime_error(method + ": fault: " + *r.fault);
  return r.result;
}

ContractSpec Env::spec() {
  ContractSpec s;
  s.document = server::methods::zeroFill(9000000 + ++documents_, 7);
  s.contractDate = date(2026, 12, 1);
  s.firstDue = date(2027, 1, 10);
  return s;
}

std::vector<std::string> Env::codes(const wire::Reply& r) {
  if (r.fault) return {"fault: " + *r.fault};
  const auto& a = r.result.array();
  return {text(a.at(0)), text(a.at(2)), text(a.at(4))};
}

Saved Env::save(const ContractSpec& spec, const std::string& op) {
  auto r = call("GeraContas", server::demo::saveArgs(spec, op, date(2026, 12, 14)), op);
  auto c = codes(r);
  if (c != std::vector<std::string>{"OK", "OK", "OK"})
    throw std::runtime_error("save of " + spec.document + " answered " + c.at(0));
  auto tx = db().begin(server::storage::Mode::Read);
  auto row = tx.query(
      "SELECT E.CDFILIPROC, E.NRSEQUENCIALEMP, E.NRLANCTONF FROM EMPRESTIMO E "
      "JOIN DOCUMENTOPAG D ON D.CDFILIAL = E.CDFILIPROC AND D.NRLANCTONF = E.NRLANCTONF "
      "WHERE D.CDFORNECED = ? AND D.CDSERIEENTR = ? AND D.NRDOCUMENTO = ?",
      {Param(spec.supplier), Param(spec.series),
       Param(server::methods::ajusta(spec.document, 10))});
  return {row.at(0).text(0), row.at(0).text(1), row.at(0).text(2)};
}

std::int64_t Env::count(const std::string& sql, const Params& params) {
  auto tx = db().begin(server::storage::Mode::Read);
  return tx.query(sql, params).at(0).integer(0);
}

void Env::exec(const std::string& sql, const Params& params) {
  auto tx = db().begin(server::storage::Mode::Write);
  tx.exec(sql, params);
  tx.commit();
}

std::map<std::string, std::int64_t> Env::tableCounts() {
  std::map<std::string, std::int64_t> out;
  for (const char* t : {"EMPRESTIMO", "DOCUMENTOPAG", "CONTAPAGAR", "BOLETOPAG", "AJUSTEBOLPAG",
                        "CREDITOEMP", "DEBITOEMP", "MOVBANCO", "LANCCONTABIL"})
    out[t] = count(std::string("SELECT COUNT(*) FROM ") + t);
  return out;
}

std::string text(const wire::Node& n) {
  if (n.isNull()) return {};
  return server::methods::valueText(n.value());
}

bool boolean(const wire::Node& n) {
  return n.value().boolean();
}

const wire::Packet& packet(const wire::Node& n) {
  return n.packet();
}

std::string cell(const wire::Packet& p, std::size_t row, const std::string& field) {
  return server::methods::valueText(p.at(row, field));
}

double number(const wire::Packet& p, std::size_t row, const std::string& field) {
  return server::methods::valueNumber(p.at(row, field));
}

}  // namespace mtest
