/*
 * Prepares a seeded database in the dialect given as test parameter and sends requests straight to
 * an App, without sockets. SetUp commits the seed rows and operators in one transaction. `login`
 * and `call` both go through `post`, which builds the App on the first request and keeps it for
 * the rest of the test; `count` goes to the database directly.
 */
#include "core_fixture.hpp"

#include "server/auth/auth.hpp"

namespace coretest {

void CoreTest::SetUp() {
  t_ = std::make_unique<server::testkit::TestDb>(GetParam());
  auto tx = db().begin(server::storage::Mode::Write);
  tx.exec(
      "INSERT INTO EMPRESA (CDEMPRESA, NMEMPRESA) VALUES ('01', 'Primeira'), "
      "('02', 'Segunda')");
  tx.exec(
      "INSERT INTO FILIAL (CDFILIAL, NMFILIAL, CDEMPRESA) VALUES ('0001', 'Matriz', '01'), "
      "('0002', 'Outra', '02')");
  tx.script("CREATE TABLE T_NOTA (CDEMPRESA VARCHAR(2) NOT NULL, DSNOTA VARCHAR(200) NOT NULL)");
  server::auth::createOperator(tx, "DEMO", "Demonstração", kPassword, {"01", "02"});
  server::auth::createOperator(tx, "RESTRITO", "Restrito", kPassword, {"01"});
  tx.commit();
}

server::app::App& CoreTest::app() {
  if (!app_) app_ = std::make_unique<server::app::App>(db(), methods, queries);
  return *app_;
}

server::app::Response CoreTest::post(const std::string& path, const std::string& body,
                                     const std::string& token, const std::string& key) {
  server::app::Request r;
  r.method = "POST";
  r.path = path;
  r.body = body;
  // An empty token or key sends no header at all, which is how a test makes a call without logging
  // in.
  if (!token.empty()) r.headers["authorization"] = "Bearer " + token;
  if (!key.empty()) r.headers["Idempotency-Key"] = key;
  return app().handle(r);
}

std::string CoreTest::login(const std::string& op, const std::string& password) {
  // Nothing is escaped here, so `op` and `password` must hold no double quote or backslash.
  std::string body = "{\"operator\":\"" + op + "\",\"password\":\"" + password + "\"}";
  auto r = post("/login", body);
  EXPECT_EQ(r.status, 200) << r.body;
  auto pos = r.body.find("\"token\":\"");
  if (pos == std::string::npos) return {};
  // The text searched for is 9 characters long, and the 64 after it are the token.
  return r.body.substr(pos + 9, 64);
}

server::app::Response CoreTest::call(const std::string& token, const std::string& method,
                                     std::vector<wire::Node> args, const std::string& key) {
  wire::Call c{"pag16000.rdmEmprestimo", method, std::move(args)};
  return post("/rpc", wire::encodeCall(c), token, key);
}

std::int64_t CoreTest::count(const std::string& sql) {
  auto tx = db().begin(server::storage::Mode::Read);
  return tx.query(sql)[0].integer(0);
}

}  // namespace coretest
