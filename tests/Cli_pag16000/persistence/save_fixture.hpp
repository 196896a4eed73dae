#pragma once
// A new contract typed through the screen as the operator does it (lookups for the codes,
// figures typed, the header left so the accounts are generated, the credit and IOF debit
// filled on the "Crédito" page), ready for the confirm command; and the database read back.
//
//   Saving env;                      // SQLite; Saving env(Dialect::Postgresql)
//   env.type(Novo{.amortizacao = 1});
//   EXPECT_EQ(env.confirm(), Outcome::Done);
//   EXPECT_EQ(env.stored().size(), 1);

#include <cstdint>
#include <string>
#include <vector>

#include "screen_fixture.hpp"

namespace savetest {

struct Novo {
  int amortizacao = 0;  // cbbAmortiza: 0 Outros, 1 SAC, 2 PRICE
  std::string documento = "7700001";
  std::string contrato = "14122026";
  std::string primeiro = "14012027";
  std::string quant = "3";
  std::string total = "1000";
  std::string juros = "100";  // Outros only
  std::string taxa = "2";     // SAC and PRICE
  std::string tipoConta = "000010";
  bool credito = true;
  bool debito = true;
  std::string iof = "12,5";
};

// What the database holds of one contract, found by its document number.
struct Stored {
  int contracts = 0;   // documents with that number
  std::string header;  // schedule|count|supplier|series|type|adjustment|write-off|dates|guarantee
  std::int64_t total = 0, interest = 0;               // the contract's, cents
  int accounts = 0, bills = 0, adjustments = 0;       // installments, their bills, loan ones
  std::int64_t principal = 0, accountInterest = 0;    // sums over the installments
  std::int64_t billValues = 0, adjustmentValues = 0;  // sums over bills / loan adjustments
  std::string credit, debit;                          // account|type|cents|document, "" none
  std::vector<std::string> entries;                   // origin|lines|cents per entry
};

class Saving : public screentest::ScreenEnv {
 public:
  explicit Saving(server::storage::Dialect dialect = server::storage::Dialect::Sqlite);

  // Chooses company 01, includes and types the contract; test assertions fail inside when
  // any step is refused.
  void type(const Novo& novo);
  // The confirm button, as the operator clicks it.
  toolkit::Outcome confirm();

  // Rows of the database, each a '|'-joined text of the columns selected.
  std::vector<std::string> rows(const std::string& sql, const server::storage::Params& p = {});
  Stored stored(const std::string& document = "0007700001");
  // Rows of every contract table, for "nothing changed".
  std::vector<std::int64_t> tableCounts();
  std::string errors() const;
};

}  // namespace savetest
