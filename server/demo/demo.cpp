/*
 * Fills an empty database with the demo: reference rows and operators go in under one write
 * transaction, and the contracts follow through a hook once that is committed. Registration
 * objects connect the pieces, handing `load` to the app and keeping the contracts loader in a
 * slot. Calendar moves the written dates to the chosen anchor day.
 */
#include "server/demo/demo.hpp"

#include <spdlog/spdlog.h>

#include "server/auth/auth.hpp"

namespace server::demo {
namespace {

// Built on first use, so a loader registered during another source file's static initialization
// finds it ready.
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

Calendar::Calendar(wire::Date anchor) : processing_(codes::processingDate()) {
  if (anchor.empty()) return;
  const auto a = anchor.civil();
  const auto w = processing_.civil();
  // Whole months, the day left out: an anchor of 10/03/2027 gives 12 + (3 - 12) = 3.
  months_ = (a.year - w.year) * 12 + (a.month - w.month);
  processing_ = wire::Date::fromCivil(a.year, a.month, a.day);
}

wire::Date Calendar::operator()(wire::Date written) const {
  // With that anchor 14/12/2026 becomes 10/03/2027 itself, where addMonths(3) would give
  // 14/03/2027.
  if (written.dayNumber() == codes::processingDate().dayNumber()) return processing_;
  return written.addMonths(months_);
}

std::pair<int, int> Calendar::month(int year, int month) const {
  // Months count from zero here: 11/2026 moved by 3 is 24325, so year 2027, remainder 1, month 2.
  const int index = year * 12 + (month - 1) + months_;
  return {index / 12, index % 12 + 1};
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
    // The inner block ends this transaction before the contracts loader is handed the database.
    auto tx = db.begin(storage::Mode::Write);
    if (!isEmpty(tx)) {
      spdlog::info("demo data not loaded: the database already holds companies");
      return false;
    }
    loadReference(tx, Calendar(options.anchor));
    loadOperators(tx);
    tx.commit();
  }
  spdlog::info("demo reference data and operators loaded");
  if (const ContractsLoader* contracts = contractsLoader()) (*contracts)(db, options);
  return true;
}

}  // namespace server::demo
