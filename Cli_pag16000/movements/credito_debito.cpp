// The check of the bank credit and the IOF debit of a contract.
//
// Generation runs it light (required false) after every rebuild of the accounts: the IOF debit
// must stay below the loan, and the credit is always the loan amount itself.

#include "Cli_pag16000/screen/emprestimo.hpp"
#include "framework/consiste.hpp"

namespace pag16000 {

namespace {

// Checked and grey both count as ticked; only an unchecked box leaves its movement out.
bool ticked(const toolkit::CheckBox& c) {
  return c.state() != toolkit::CheckState::Unchecked;
}

double R(double value) {
  return framework::Consiste::RoundDec(value, 2);
}

}  // namespace

void TfrmEmprestimo::Vd_CreditoDebito(bool required) {
  const bool inserting = cdsEmpLeasing.state() == toolkit::DataSetState::Insert;

  if (ticked(chbDebitoIOF)) {
    if (required) {
      // NOT BUILT YET: the confirmation's full check of the debit (account, date, type,
      // description and value, each with its lookup) belongs to the movement checks.
    }
    if (!(R(nedVrTotal.value()) > R(nedValorDeb.value()))) {
      showPage(tshCredito);
      nedValorDeb.setFocus();
      framework::Consiste::MensErro(msgEmprestimo.Msg("dbVrDebMenor"), true);
    }
  }

  if (ticked(chbCreditoConta)) {
    if (required) {
      // NOT BUILT YET: the confirmation's full check of the credit, as for the debit above.
    }
    if (inserting) nedValorCre.setValue(R(nedVrTotal.value()));
  }
}

}  // namespace pag16000
