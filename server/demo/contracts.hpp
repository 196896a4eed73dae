#pragma once
// The demo contracts: about fifty stored contracts of the demo companies, in every state the
// contract screen treats differently, stored through GeraContas and the other methods so that
// they hold together; and any number of generated contracts for benchmarks.

#include <cstddef>

#include "server/app/registry.hpp"
#include "server/storage/db.hpp"

namespace server::demo {

// The contract tables' own setup that the reference data does not hold: the loan clearing
// ledger account of companies 01 and 02 (company 03 has none, so its booked contracts meet
// the accounting maintenance).
void loadContractSetup(storage::Transaction& tx);

// The stored demo contracts, then options.scaleContracts generated ones (company 01).
void loadContracts(storage::Db& db, const app::DemoOptions& options);

// `count` generated contracts of company 01 for benchmarks (documents from 8000001 up),
// each of `installments` installments with credit and IOF debit.
void loadScaleContracts(storage::Db& db, std::size_t count, int installments = 10);

}  // namespace server::demo
