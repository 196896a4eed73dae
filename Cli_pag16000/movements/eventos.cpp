// The control handlers of the "Crédito" page: the tick boxes, the exits of the account, type,
// document and value fields, their key filters, and the change handlers that clear what an
// edited code no longer stands for.

#include "Cli_pag16000/screen/emprestimo.hpp"
#include "Cli_pag16000/screen/inputs.hpp"
#include "Cli_pag16000/screen/unit_vars.hpp"
#include "framework/consiste.hpp"
#include "toolkit/ui/utf8.hpp"

namespace pag16000 {

using framework::Consiste::EmptyString;
using toolkit::DataSetState;

namespace {

std::string primeiros(const std::string& texto, std::size_t n) {
  std::u32string t = toolkit::utf8::decode(texto);
  if (t.size() <= n) return texto;
  t.resize(n);
  return toolkit::utf8::encode(t);
}

}  // namespace

void TfrmEmprestimo::chbCreditoContaClick() {
  HabilitaCreditoDebito();
  if (cdsCredito.state() == DataSetState::Insert && cdsDebito.state() == DataSetState::Insert)
    Vd_CreditoDebito(false);
}

void TfrmEmprestimo::chbDebitoIOFClick() {
  chbCreditoContaClick();
}

void TfrmEmprestimo::medCdReduExit() {
  Vd_CdRedu(false);
}

void TfrmEmprestimo::dbeCdCCorExit() {
  if (editing(cdsDebito)) VdCdReduDeb(false);
}

void TfrmEmprestimo::medTpLancExit() {
  if (confirmEnabled()) Vd_TipoLanc(false);
  const std::string nome = edtDsTipoLanc.text();
  if (!EmptyString(nome) && EmptyString(edtDsLancamento.text()))
    edtDsLancamento.setText(primeiros(nome, 40));
}

void TfrmEmprestimo::medTpLancDebExit() {
  if (editing(cdsDebito)) Vd_TipoLancDeb(false);
}

void TfrmEmprestimo::edtDocumentoExit() {
  edtDocumento.setText(framework::Consiste::Ajusta(edtDocumento.text(), 10));
}

void TfrmEmprestimo::dbeDocDebExit() {
  dbeDocDeb.setText(framework::Consiste::Ajusta(dbeDocDeb.text(), 10));
}

void TfrmEmprestimo::nedValorDebExit() {
  Vd_CreditoDebito(false);
}

void TfrmEmprestimo::nedValorDebKeyPress(toolkit::KeyChar& key) {
  // The IOF is never negative.
  if (key == U'-') {
    key = 0;
    return;
  }
  framework::Consiste::MaxNumber(nedValorDeb.text(), 9, 2, key, nedValorDeb.selStart(),
                                 nedValorDeb.selLength());
}

void TfrmEmprestimo::edtDsLancamentoKeyDown() {
  boAltDescCred = true;
}

void TfrmEmprestimo::dbeDsLancDebKeyDown() {
  boAltDescDeb = true;
}

void TfrmEmprestimo::medTpLancChange() {
  // Another type: its name may replace the description again.
  boAltDescCred = false;
  if (editing(cdsCredito)) edtDsTipoLanc.clear();
}

void TfrmEmprestimo::medTpLancDebChange() {
  boAltDescDeb = false;
  if (editing(cdsDebito)) dbeDsTipoLancDeb.clear();
}

void TfrmEmprestimo::medCdReduChange() {
  if (!editing(cdsCredito)) return;
  for (toolkit::DBEdit* e : {&edtCdBanco, &medCdAgencia, &edtConta, &edtNmConta}) e->clear();
}

void TfrmEmprestimo::dbeCdCCorChange() {
  if (!editing(cdsDebito)) return;
  for (toolkit::DBEdit* e : {&dbeCdBanc, &dbeCdAgen, &dbeCCor, &dbeNmCCor}) e->clear();
}

}  // namespace pag16000
