// Which fields of the bank credit and the IOF debit are open, from the two tick boxes and
// whether a new contract is being entered.

#include <initializer_list>

#include "Cli_pag16000/screen/emprestimo.hpp"
#include "Cli_pag16000/screen/inputs.hpp"

namespace pag16000 {

namespace {

// Open fields that must be filled show the info colour, open optional ones the window colour,
// closed ones the button face.
void open(std::initializer_list<toolkit::Control*> controls, bool on, bool required = true) {
  for (toolkit::Control* c : controls) {
    c->setEnabled(on);
    if (dynamic_cast<toolkit::CustomEdit*>(c))
      c->setColor(!on        ? toolkit::Color::ButtonFace
                  : required ? toolkit::kRequiredFieldColor
                             : toolkit::Color::Window);
  }
}

}  // namespace

void TfrmEmprestimo::HabilitaCreditoDebito() {
  const bool inserting = cdsEmpLeasing.state() == toolkit::DataSetState::Insert;
  if (cdsEmpLeasing.state() == toolkit::DataSetState::Browse) {
    chbCreditoConta.setChecked(cdsCredito.active() && !cdsCredito.isEmpty());
    chbDebitoIOF.setChecked(cdsDebito.active() && !cdsDebito.isEmpty());
    chbCreditoConta.setEnabled(false);
    chbDebitoIOF.setEnabled(false);
    // The bank pictures of an account checked before belong to that account, not to the
    // movements of the contract shown now.
    for (toolkit::DBEdit* e : {&medCdAgencia, &edtConta, &dbeCdAgen, &dbeCCor}) e->setEditMask("");
  }

  const bool debito = ticked(chbDebitoIOF);
  open({&dbeCdCCor, &btpCCor}, debito && inserting);
  open({&depDataMovDeb, &nedValorDeb}, debito && inserting);
  open({&medTpLancDeb, &btpPesqTipoDeb, &dbeDsLancDeb}, debito);
  open({&dbeDocDeb}, debito, false);
  open({&medCdRedu, &sbtCdRedu}, !debito);
  itDebito.setEnabled(debito);
  if (debito && inserting) {
    // The credit goes to the account the IOF is debited from. Its own account field is closed
    // now, so the account must reach the credit movement itself, not only its display.
    if (!dbeCdCCor.text().empty() && cdsCredito.active() && !cdsCredito.isEmpty() &&
        cdsCredito.state() == toolkit::DataSetState::Browse)
      cdsCredito.edit();
    medCdRedu.setText(dbeCdCCor.text());
    edtCdBanco.setText(dbeCdBanc.text());
    medCdAgencia.setText(dbeCdAgen.text());
    edtConta.setText(dbeCCor.text());
    edtNmConta.setText(dbeNmCCor.text());
    if (editing(cdsCredito) && cdsDebito.active())
      cdsCredito.fieldByName("CDREDUCONT").setAsString(dbeCdCCor.text());
  }

  const bool credito = ticked(chbCreditoConta);
  open({&medCdRedu, &sbtCdRedu}, credito && !debito && inserting);
  open({&depDataMov}, credito && inserting);
  open({&medTpLanc, &btnPesqTipoCre, &edtDsLancamento}, credito);
  open({&edtDocumento}, credito, false);
  itCredito.setEnabled(credito);
}

}  // namespace pag16000

namespace pag16000 {

void TfrmEmprestimo::wireMovements() {
  using toolkit::Control;
  chbCreditoConta.OnClick = [this](Control&) { chbCreditoContaClick(); };
  chbDebitoIOF.OnClick = [this](Control&) { chbDebitoIOFClick(); };
  medCdRedu.OnExit = [this](Control&) { medCdReduExit(); };
  dbeCdCCor.OnExit = [this](Control&) { dbeCdCCorExit(); };
  medTpLanc.OnExit = [this](Control&) { medTpLancExit(); };
  medTpLancDeb.OnExit = [this](Control&) { medTpLancDebExit(); };
  edtDocumento.OnExit = [this](Control&) { edtDocumentoExit(); };
  dbeDocDeb.OnExit = [this](Control&) { dbeDocDebExit(); };
  nedValorDeb.OnExit = [this](Control&) { nedValorDebExit(); };
  nedValorDeb.OnKeyPress = [this](Control&, toolkit::KeyChar& k) { nedValorDebKeyPress(k); };
  edtDsLancamento.OnKeyDown = [this](Control&, toolkit::Key&, toolkit::ShiftState&) {
    edtDsLancamentoKeyDown();
  };
  dbeDsLancDeb.OnKeyDown = [this](Control&, toolkit::Key&, toolkit::ShiftState&) {
    dbeDsLancDebKeyDown();
  };
  medTpLanc.OnChange = [this](Control&) { medTpLancChange(); };
  medTpLancDeb.OnChange = [this](Control&) { medTpLancDebChange(); };
  medCdRedu.OnChange = [this](Control&) { medCdReduChange(); };
  dbeCdCCor.OnChange = [this](Control&) { dbeCdCCorChange(); };

  sbtContab.OnClick = [this](Control&) { sbtContabClick(); };
  mnuContab.OnClick = [this](Control&) { sbtContabClick(); };
  itCredito.OnClick = [this](Control&) { itCreditoClick(); };
  itDebito.OnClick = [this](Control&) { itDebitoClick(); };
}

}  // namespace pag16000
