#pragma once
// Demo data for `pag16000-server --demo` and the desktop's first run: the host's reference
// tables, the demo operators and, through a hook, the stored demo contracts.
//
// Everything is deterministic (the same rows on every run) and is loaded only into an empty
// database: a database that already holds a company is left alone.
//
// The stored contracts are loaded by whoever registers a ContractsLoader (server/demo/contracts*);
// it runs after the reference data and the operators are committed, so it may use the codes
// below and go through the ordinary methods.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "server/app/registry.hpp"
#include "server/storage/db.hpp"
#include "wire/date.hpp"

namespace server::demo {

// The demo's dates are written for a demo made on its processing date, 14/12/2026. A demo made
// on another day (`DemoOptions::anchor`, the desktop's first run) has that day as its
// processing date, and every other date moves by the whole months between the two, so that the
// months a contract, an installment, a budget or an accounting period fall in keep their order
// and their sums; the contracts written for the processing date move to the new one. Numbers,
// suppliers, amounts and states never move.
class Calendar {
 public:
  explicit Calendar(wire::Date anchor = {});
  wire::Date processingDate() const { return processing_; }
  // Branch 0003's, three days behind.
  wire::Date laggingDate() const { return processing_.addDays(-3); }
  // A written date, moved.
  wire::Date operator()(wire::Date written) const;
  wire::Date operator()(int year, int month, int day) const {
    return (*this)(wire::Date::fromCivil(year, month, day));
  }
  // A written month (year, month), moved.
  std::pair<int, int> month(int year, int month) const;

 private:
  wire::Date processing_;
  int months_ = 0;
};

// Loads reference data, operators and contracts. Returns false, loading nothing, when the
// database already holds data.
bool load(storage::Db& db, const app::DemoOptions& options = {});

// True when no company is registered (the reference data was never loaded).
bool isEmpty(storage::Transaction& tx);

// The reference tables alone, into the caller's writing transaction (tests use it for a
// database without operators or contracts).
void loadReference(storage::Transaction& tx, const Calendar& calendar = Calendar());

// The demo operators (DEMO: every company; RESTRITO: the first company; BLOQUEADO: the first
// company, barred from including accounts in the accounts-payable module), all with
// auth::demoPassword().
void loadOperators(storage::Transaction& tx);

using ContractsLoader = std::function<void(storage::Db& db, const app::DemoOptions& options)>;
struct RegisterContractsLoader {
  explicit RegisterContractsLoader(ContractsLoader loader);
};
// nullptr when no contracts loader is linked in.
const ContractsLoader* contractsLoader();

// Codes of the demo data, for the contracts loader and for tests.
namespace codes {

inline constexpr std::string_view kModulePag = "PAG";  // CDMODULO of accounts payable

inline const std::vector<std::string> kCompanies = {"01", "02", "03"};
inline const std::vector<std::string> kOperators = {"DEMO", "RESTRITO", "BLOQUEADO"};

// Branches, by company: 01 has 0001..0003, 02 has 0101..0102, 03 has 0201..0202.
// Branch 0002 numbers its documents with 9 digits; the others with the default 7.
inline const std::vector<std::string> kBranches = {"0001", "0002", "0003", "0101",
                                                   "0102", "0201", "0202"};

// The processing date of every branch except 0003, which lags behind at kLaggingDate, as
// written (a demo anchored to another day moves them: see Calendar).
wire::Date processingDate();  // 14/12/2026
wire::Date laggingDate();     // 11/12/2026

// Accounting periods: every company has its months from 01/2025 to 10/2026 closed and from
// 11/2026 to 12/2030 open, except company 03, whose 11/2026 is still closed.
// Processing dates from 01/01/2025 to 31/10/2026 are blocked for every operator.

// Supplier codes: "000000000000000000001" .. "000000000000000000030" (21 digits); supplier 30 is
// inactive; suppliers 26..29 are persons (CPF), the rest companies (CNPJ).
std::string supplier(int n);
inline constexpr int kSupplierCount = 30;
inline constexpr int kInactiveSupplier = 30;

// Loan account types (kind '3'): 000010 .. 000014; other kinds: 000001 .. 000003.
// Entry operation types: 01 .. 03; exit types: 51, 52. Series: "1", "A", "E", "LEAS", "U".
// Adjustment types usable for interest (increase, kind 'N'): 0001 .. 0003; 0004 is a discount,
// 0005 a system adjustment. Write-off types 01 .. 05. Installment motives 01 .. 04.
// Guarantee types 01 .. 06. Credit types 0001 .. 0003, debit types 0001 .. 0003.
// Bank accounts (reduced codes): company 01: 001..003, company 02: 004..005, company 03: 006..007.
// A contract with both a credit and an IOF debit has both on one account, as the screen saves
// them.

// Budgets (financial classification 210001 loans, by month of due date, 11/2026 to 12/2027):
// company 01: 500.000,00 a month (and 100.000,00 for 210002 leasing); company 02: 20.000,00 a
// month, low enough for a large contract to exceed it; company 03: none (no limit).

}  // namespace codes

}  // namespace server::demo
