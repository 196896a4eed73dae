#pragma once
// An inclusion ready for generation: the company chosen, Include clicked and the header figures
// typed as the operator types them, with the focus still inside the header panel.
//
//   Inclusion inc;                      // Outros, 1.000,00 in 3, interest 100,00, due 31/01/2024
//   inc.header.juros = "";              // ... or change a figure first
//   inc.start();
//   EXPECT_EQ(inc.leaveHeader(), Outcome::Done);
//   EXPECT_EQ(inc.rows(), (std::vector<std::string>{...}));

#include <string>
#include <vector>

#include "screen_fixture.hpp"

namespace calctest {

struct Header {
  std::string contrato = "01012024";  // typed into depDtContrato
  std::string primeiro = "31012024";  // DtPrimVen
  std::string quant = "3";            // dbeQuant
  std::string total = "1000";         // nedVrTotal
  std::string juros = "100";          // nedVrTotAjust; empty: left as it is
  std::string taxa;                   // nedVRTXJUROSEMP; empty: left as it is
  int amortizacao = 0;                // cbbAmortiza, chosen before the interest is typed
  std::string tipoConta = "EMPRESTIMO";
};

class Inclusion {
 public:
  Inclusion();
  screentest::ScreenEnv env;
  Header header;
  pag16000::TfrmEmprestimo& form() { return env.form(); }

  // Chooses company 01, clicks Include and types the header. Test assertions fail inside when
  // any of it is refused.
  void start();
  // Types into a header control (the focus goes there, inside the panel).
  toolkit::Outcome type(toolkit::Control& c, const std::string& text);
  // The focus leaves the header panel for the accounts grid below it.
  toolkit::Outcome leaveHeader();
  // The generated accounts, each as
  // "conta|parcela|vencimento|principal|descricao|liquido|ajuste|status|sequencial|nova".
  std::vector<std::string> rows() const;
  std::string row(int index) const;  // 0-based, the same form
};

// The errors shown so far, printed for a failed assertion.
std::string errors(const Inclusion& inc);

// Column of dbgContas showing the field.
int col(const pag16000::TfrmEmprestimo& f, const char* field);

}  // namespace calctest
