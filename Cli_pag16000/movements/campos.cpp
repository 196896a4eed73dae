// The field checks of the "Crédito" page: the bank accounts of the credit and of the IOF debit,
// and the credit and debit types.

#include "Cli_pag16000/screen/emprestimo.hpp"
#include "Cli_pag16000/screen/inputs.hpp"
#include "Cli_pag16000/screen/unit_vars.hpp"
#include "framework/consiste.hpp"
#include "toolkit/core/abort.hpp"
#include "toolkit/ui/utf8.hpp"

namespace pag16000 {

using framework::Consiste::Ajusta;
using framework::Consiste::EmptyString;
using toolkit::DataSetState;

namespace {

std::string valor(const toolkit::RecordSet& set, const char* field) {
  const toolkit::Field* f = set.findField(field);
  return f ? f->asString() : std::string();
}

// The message is shown first and the field focused afterwards, so that the focus lands there
// whatever the dialog did with it; then the event ends.
[[noreturn]] void recusa(toolkit::Control& campo, const std::string& texto) {
  framework::Consiste::MensErro(texto, false);
  campo.setFocus();
  toolkit::Abort();
}

// A text cut to the characters a field holds (the debit's account name is shorter than the
// bank account's).
std::string cabe(const toolkit::RecordSet& mov, const char* field, const std::string& texto) {
  const toolkit::Field* f = mov.findField(field);
  if (!f || f->size() <= 0) return texto;
  std::u32string t = toolkit::utf8::decode(texto);
  if (t.size() <= static_cast<std::size_t>(f->size())) return texto;
  t.resize(static_cast<std::size_t>(f->size()));
  return toolkit::utf8::encode(t);
}

}  // namespace

void TfrmEmprestimo::MostraConta(toolkit::RecordSet& mov, toolkit::DBEdit& banco,
                                 toolkit::DBEdit& agencia, toolkit::DBEdit& conta,
                                 toolkit::DBEdit& nome) {
  // The movement keeps the agency and account numbers as the bank account stores them (as a
  // stored contract's movements carry them); the edits show them through the bank's pictures.
  const std::string pictAgencia = valor(qryConta, "CDPICTAGEN");
  const std::string pictConta = valor(qryConta, "CDPICTCONT");
  agencia.setEditMask(pictAgencia.empty() ? std::string() : pictAgencia + ";0; ");
  conta.setEditMask(pictConta.empty() ? std::string() : pictConta + ";0; ");
  banco.setText(valor(qryConta, "CDBANCO"));
  agencia.setText(valor(qryConta, "CDAGENCIA"));
  conta.setText(valor(qryConta, "CDCONTCORR"));
  nome.setText(cabe(mov, "DSCONTCORR", valor(qryConta, "DSCONTCORR")));
}

void TfrmEmprestimo::Vd_CdRedu(bool required) {
  const std::string codigo = Ajusta(medCdRedu.text(), 3);
  medCdRedu.setText(codigo);
  if (EmptyString(codigo)) {
    if (required) recusa(medCdRedu, msgEmprestimo.Msg("CdRedu_inf"));
    return;
  }
  // The confirmation looks the account up again only while the operator is still in it.
  if (required && activeControl() != &medCdRedu) return;

  qryConta.ParamByName("P_CDREDUCONT").AsString(codigo);
  qryConta.ParamByName("P_CDEMPRESA").AsString(medCdEmpresa.text());
  qryConta.Open();
  if (qryConta.isEmpty()) recusa(medCdRedu, msgEmprestimo.Msg("CdRedu_cad"));

  if (editing(cdsCredito)) cdsCredito.fieldByName("CDREDUCONT").setAsString(codigo);
  MostraConta(cdsCredito, edtCdBanco, medCdAgencia, edtConta, edtNmConta);
}

void TfrmEmprestimo::VdCdReduDeb(bool required) {
  const std::string codigo = Ajusta(dbeCdCCor.text(), 3);
  dbeCdCCor.setText(codigo);
  if (EmptyString(codigo)) {
    if (required) recusa(dbeCdCCor, msgEmprestimo.Msg("CdRedu_inf"));
    return;
  }
  if (required && activeControl() != &dbeCdCCor) return;

  qryConta.ParamByName("P_CDREDUCONT").AsString(codigo);
  qryConta.ParamByName("P_CDEMPRESA").AsString(medCdEmpresa.text());
  qryConta.Open();
  if (qryConta.isEmpty()) recusa(dbeCdCCor, msgEmprestimo.Msg("CdRedu_cad"));

  if (editing(cdsDebito)) cdsDebito.fieldByName("CDREDUCONT").setAsString(codigo);
  MostraConta(cdsDebito, dbeCdBanc, dbeCdAgen, dbeCCor, dbeNmCCor);

  // The loan is credited to the account the IOF is debited from. The credit's own account
  // field is closed meanwhile, so the movement itself takes the account.
  if (ticked(chbCreditoConta)) {
    if (cdsCredito.active() && !cdsCredito.isEmpty() && cdsCredito.state() == DataSetState::Browse)
      cdsCredito.edit();
    medCdRedu.setText(codigo);
    MostraConta(cdsCredito, edtCdBanco, medCdAgencia, edtConta, edtNmConta);
    if (editing(cdsCredito)) cdsCredito.fieldByName("CDREDUCONT").setAsString(codigo);
  }
}

void TfrmEmprestimo::Vd_TipoLanc(bool required) {
  const std::string codigo = Ajusta(medTpLanc.text(), 4);
  medTpLanc.setText(codigo);
  if (EmptyString(codigo)) {
    if (required) recusa(medTpLanc, msgEmprestimo.Msg("Tipo_inf"));
    return;
  }
  qryLancCred.ParamByName("P_TIPO").AsString(codigo);
  qryLancCred.Open();
  if (qryLancCred.isEmpty()) recusa(medTpLanc, msgEmprestimo.Msg("TipoCred_cad"));

  // A description the operator typed since the type last changed stays.
  if (boAltDescCred) return;
  const std::string nome = valor(qryLancCred, "DSTPCREDBANC");
  edtDsTipoLanc.setText(nome);
  if (!cdsCredito.active()) cdsCredito.createDataSet();
  if (cdsCredito.state() == DataSetState::Browse) cdsCredito.edit();
  cdsCredito.fieldByName("CDTPCREDBANC").setAsString(codigo);
  cdsCredito.fieldByName("DSTPCREDBANC").setAsString(nome);
  cdsCredito.fieldByName("DSMOVICRED").setAsString(cabe(cdsCredito, "DSMOVICRED", nome));
}

void TfrmEmprestimo::Vd_TipoLancDeb(bool required) {
  const std::string codigo = Ajusta(medTpLancDeb.text(), 4);
  medTpLancDeb.setText(codigo);
  if (EmptyString(codigo)) {
    if (required) recusa(medTpLancDeb, msgEmprestimo.Msg("Tipo_inf"));
    return;
  }
  qryLancDeb.ParamByName("P_TIPO").AsString(codigo);
  qryLancDeb.Open();
  if (qryLancDeb.isEmpty()) recusa(medTpLancDeb, msgEmprestimo.Msg("TipoDebi_cad"));

  if (boAltDescDeb) return;
  const std::string nome = valor(qryLancDeb, "DSTPDEBIBANC");
  dbeDsTipoLancDeb.setText(nome);
  if (!cdsDebito.active()) cdsDebito.createDataSet();
  if (cdsDebito.state() == DataSetState::Browse) cdsDebito.edit();
  cdsDebito.fieldByName("CDTPDEBIBANC").setAsString(codigo);
  cdsDebito.fieldByName("DSTPDEBIBANC").setAsString(nome);
  cdsDebito.fieldByName("DSMOVIDEBI").setAsString(cabe(cdsDebito, "DSMOVIDEBI", nome));
}

}  // namespace pag16000
