#pragma once
// A stored contract of company 01 shown on the "Parcelas" tab, ready for its last installment
// to be re-scheduled, and the operator's moves in the installments grid.
//
//   Rescheduling r;                         // one installment of 1.000,00 with 100,00 interest
//   r.open();
//   EXPECT_EQ(r.alter(), Outcome::Done);    // the re-scheduling opens on it
//   r.type(0, "VRATUAPAG", "400");
//   r.post();

#include <string>
#include <vector>

#include "tests/Cli_pag16000/screen/screen_fixture.hpp"

namespace reschedtest {

struct Contract {
  int installments = 1;
  std::int64_t total = 100000;    // cents
  std::int64_t interest = 10000;  // cents
  char schedule = 'O';
};

class Rescheduling {
 public:
  explicit Rescheduling(Contract c = {}, const screentest::Options& options = {});
  screentest::ScreenEnv env;
  testsupport::StoredContract stored;
  pag16000::TfrmEmprestimo& form() { return env.form(); }
  toolkit::RecordSet& parcelas() { return env.form().cdsParcelas; }

  // Company 01 chosen, the contract current, the data-entry page and its "Parcelas" tab shown.
  void open();
  toolkit::Outcome alter();
  // Types into a cell of the installments grid (row 0-based, the column by its field).
  toolkit::Outcome type(int row, const char* field, const std::string& text);
  // The cursor goes up a row, which posts the row in edit.
  toolkit::Outcome post();
  // Insert pressed in the grid, on the principal's column.
  toolkit::Outcome insert();
  toolkit::Outcome key(toolkit::Key k, toolkit::ShiftState shift = {});

  // Each row "parcela|vencimento|valor|ajuste|final|original|motivo".
  std::vector<std::string> rows() const;
  std::string row(int index) const;
  double remainder() const { return env.screen->estadoParcelamento().Restante(); }
  std::vector<std::string> errors() const { return env.ui.errors(); }
};

int col(const pag16000::TfrmEmprestimo& f, const char* field);
std::string print(const std::vector<std::string>& v);

}  // namespace reschedtest
