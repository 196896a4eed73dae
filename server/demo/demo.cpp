#include "server/demo/demo.hpp"

#include <spdlog/spdlog.h>

#include "server/auth/auth.hpp"

namespace server::demo {
namespace {

ContractsLoader& contractsSlot() {
  static ContractsLoader loader;
  return loader;
}

const app::RegisterDemoLoader registerDemo([](storage::Db& db, const app::DemoOptions& options) {
  load(db, options);
});

}  // namespace

RegisterContractsLoader::RegisterContractsLoader(ContractsLoader loader) {
  contractsSlot() = std::move(loader);
}

const ContractsLoader* contractsLoader() {
  const auto& slot = contractsSlot();
  return slot ? &slot : nullptr;
}

bool isEmpty(storage::Transaction& tx) {
  return tx.query("SELECT COUNT(*) FROM EMPRESA")[0].integer(0) == 0;
}

void loadOperators(storage::Transaction& tx) {
  const std::string password = auth::demoPassword();
  auth::createOperator(tx, "DEMO", "Operador de Demonstração", password, codes::kCompanies);
  auth::createOperator(tx, "RESTRITO", "Operador Restrito", password, {codes::kCompanies[0]});
  auth::createOperator(tx, "BLOQUEADO", "Operador Bloqueado", password, {codes::kCompanies[0]});
  tx.exec("INSERT INTO BLOQOPERMOD (CDOPERADOR, CDMODULO) VALUES (?, ?)",
          {"BLOQUEADO", std::string(codes::kModulePag)});
}

bool load(storage::Db& db, const app::DemoOptions& options) {
  {
    auto tx = db.begin(storage::Mode::Write);
    if (!isEmpty(tx)) {
      spdlog::info("demo data not loaded: the database already holds companies");
      return false;
    }
    loadReference(tx);
    loadOperators(tx);
    tx.commit();
  }
  spdlog::info("demo reference data and operators loaded");
  if (const ContractsLoader* contracts = contractsLoader()) (*contracts)(db, options);
  return true;
}

}  // namespace server::demo
