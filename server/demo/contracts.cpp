#include "server/demo/contracts.hpp"

#include <stdexcept>

#include "server/demo/contracts_builder.hpp"
#include "server/demo/demo.hpp"
#include "server/methods/common.hpp"
#include "server/methods/save.hpp"

namespace server::demo {

using storage::Param;

void loadContractSetup(storage::Transaction& tx) {
  tx.exec("INSERT INTO CTBLEMPRESTIMO (CDEMPRESA, CDCONTTRANS) VALUES (?, ?)", {"01", "11209001"});
  tx.exec("INSERT INTO CTBLEMPRESTIMO (CDEMPRESA, CDCONTTRANS) VALUES (?, ?)", {"02", "11209002"});
}

namespace {

app::Operator demoOperator() {
  return {"DEMO", "Operador de demonstração"};
}

// Stores one contract through the save routine; its codes must all be OK.
methods::ContractKey store(storage::Db& db, const ContractSpec& spec) {
  auto tx = db.begin(storage::Mode::Write);
  auto reply =
      methods::geraContas(saveArgs(spec, "DEMO", codes::processingDate()), demoOperator(), tx);
  const auto& a = reply.result.array();
  for (int i : {0, 2, 4})
    if (methods::valueText(a.at(i).value()) != "OK")
      throw std::runtime_error("demo contract " + spec.document + ": " +
                               methods::valueText(a.at(i).value()));
  auto r = tx.query(
      "SELECT CDFILIPROC, NRSEQUENCIALEMP, NRLANCTONF, CDEMPRESA FROM EMPRESTIMO "
      "WHERE CDFILIPROC = ? AND NRDOCUMENTOEMP = ? AND CDSERIEENTR = ?",
      {Param(spec.branch), Param(spec.document), Param(spec.series)});
  methods::ContractKey key{r.at(0).text(0), r.at(0).text(1), r.at(0).text(2), r.at(0).text(3)};
  tx.commit();
  return key;
}

}  // namespace

void loadScaleContracts(storage::Db& db, std::size_t count, int installments) {
  for (std::size_t i = 0; i < count; ++i) {
    ContractSpec s;
    s.document = methods::zeroFill(8000001 + static_cast<std::int64_t>(i), 7);
    s.supplier = codes::supplier(1 + static_cast<int>(i % 25));
    s.contractDate = wire::Date::fromCivil(2026, 11, 1 + static_cast<int>(i % 28));
    s.installments = installments;
    s.total = 1000000 + static_cast<std::int64_t>(i % 97) * 10000;
    s.interest = s.total / 10;
    s.credit = MovementSpec{};
    s.debit = MovementSpec{"001", "0001", 3800, {}, "", "IOF"};
    store(db, s);
  }
}

void loadContracts(storage::Db& db, const app::DemoOptions& options) {
  {
    auto tx = db.begin(storage::Mode::Write);
    loadContractSetup(tx);
    tx.commit();
  }
  if (options.scaleContracts > 0) loadScaleContracts(db, options.scaleContracts);
}

namespace {
const RegisterContractsLoader registerLoader(loadContracts);
}

}  // namespace server::demo
