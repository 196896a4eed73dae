// The full check of the bank credit and the IOF debit of a contract.
//
// Generation runs it light (required false) after every rebuild of the accounts: the IOF debit
// must stay below the loan, and the credit is always the loan amount itself. The confirmation
// runs it required: every field of a ticked movement, in the order the page shows them.

#include <optional>
#include <string_view>

#include "Cli_pag16000/screen/emprestimo.hpp"
#include "Cli_pag16000/screen/inputs.hpp"
#include "framework/consiste.hpp"

namespace pag16000 {

namespace {

double R(double value) {
  return framework::Consiste::RoundDec(value, 2);
}

// A date input with nothing typed shows only its mask's slashes and blanks.
bool emptyDate(const toolkit::CustomEdit& edit) {
  return edit.text().find_first_not_of("/ ") == std::string::npos;
}

}  // namespace

void TfrmEmprestimo::Vd_CreditoDebito(bool required) {
  const bool inserting = cdsEmpLeasing.state() == toolkit::DataSetState::Insert;
  auto refuse = [this](toolkit::Control& at, std::string_view key) {
    showPage(tshCredito);
    at.setFocus();
    framework::Consiste::MensErro(msgEmprestimo.Msg(key), true);
  };
  // The movement's date may be the contract's own but not before it.
  auto checkDateOf = [&](toolkit::DBEdit& edit) {
    if (emptyDate(edit)) refuse(edit, "Data_inf");
    showPage(tshCredito);
    checkDate(edit);
    if (shownDateOrEmpty(depDtContrato) > shownDateOrEmpty(edit)) refuse(edit, "depDataMov_inf");
  };

  if (ticked(chbDebitoIOF)) {
    if (required) {
      if (framework::Consiste::EmptyString(dbeCdCCor.text())) refuse(dbeCdCCor, "medCdRedu_inf");
      VdCdReduDeb(true);
      checkDateOf(depDataMovDeb);
      if (framework::Consiste::EmptyString(medTpLancDeb.text()))
        refuse(medTpLancDeb, "medTpLanc_inf");
      Vd_TipoLancDeb(true);
      if (framework::Consiste::EmptyString(dbeDsLancDeb.text()))
        refuse(dbeDsLancDeb, "edtDsLancamento_inf");
      if (!(R(nedValorDeb.value()) > 0)) refuse(nedValorDeb, "dbValorCre_inf");
    }
    if (!(R(nedVrTotal.value()) > R(nedValorDeb.value()))) refuse(nedValorDeb, "dbVrDebMenor");
  }

  if (ticked(chbCreditoConta)) {
    if (required) {
      if (framework::Consiste::EmptyString(medCdRedu.text())) refuse(medCdRedu, "medCdRedu_inf");
      Vd_CdRedu(true);
      checkDateOf(depDataMov);
      if (framework::Consiste::EmptyString(medTpLanc.text())) refuse(medTpLanc, "medTpLanc_inf");
      Vd_TipoLanc(true);
      if (framework::Consiste::EmptyString(edtDsLancamento.text()))
        refuse(edtDsLancamento, "edtDsLancamento_inf");
    }
    if (inserting) nedValorCre.setValue(R(nedVrTotal.value()));
  }
}

}  // namespace pag16000
