// The header field checks of the contract screen: each code is brought to its stored width
// when the focus leaves its field, looked up, refused when it cannot be used, and its name
// shown beside it. Also the change handlers that clear a name the typed code no longer matches,
// the key filter of the document number, and the wiring of all of them.

#include <cmath>

#include "Cli_pag16000/screen/emprestimo.hpp"
#include "Cli_pag16000/screen/inputs.hpp"
#include "framework/consiste.hpp"
#include "framework/showavi.hpp"
#include "toolkit/core/abort.hpp"

namespace pag16000 {

using framework::Consiste::Ajusta;
using framework::Consiste::CheckResultServ;
using framework::Consiste::EmptyString;
using framework::Consiste::MensErro;
using toolkit::DataSetState;

namespace {

std::string valor(const toolkit::RecordSet& set, const char* field) {
  return set.fieldByName(field).asString();
}

// Runs a check; whatever ends it, the focus goes to `field` once the message has been shown.
template <class F>
void focusOnFailure(toolkit::Control& field, F&& check) {
  try {
    check();
  } catch (...) {
    field.setFocus();
    throw;
  }
}

}  // namespace

// --- shared helpers -------------------------------------------------------------------------

void TfrmEmprestimo::recusaCampo(toolkit::Control& campo, const char* chave) {
  // In its own exit handler the field still holds the focus, which is where it must stay.
  if (activeControl() != &campo) campo.setFocus();
  MensErro(msgEmprestimo.Msg(chave), true);
  toolkit::Abort();  // not reached: the refusal above ends the event
}

void TfrmEmprestimo::gravaContrato(const char* campo, const std::string& valor) {
  // The contract takes values only while it is edited; an edit of its movements or accounts
  // alone leaves it browsed.
  if (editing(cdsEmpLeasing)) cdsEmpLeasing.fieldByName(campo).setAsString(valor);
}

// --- branch -----------------------------------------------------------------------------------

void TfrmEmprestimo::medFilialChange() {
  if (!editing(cdsEmpLeasing)) return;
  edtNmfilial.clear();
  medDocumento.clear();
}

void TfrmEmprestimo::medFilialExit() {
  if (!editing(cdsEmpLeasing) || EmptyString(medFilial.text())) return;
  const std::string codigo = Ajusta(medFilial.text(), 4);
  medFilial.setText(codigo);
  {
    framework::Showavi::Guard busy;
    cdsFilial.setData(
        CheckResultServ(netEmprestimoLeas.call("GetFilial", {medCdEmpresa.text(), codigo}))
            .packet());
  }
  if (cdsFilial.isEmpty()) recusaCampo(medFilial, "filiOrig_nc");
  gravaContrato("CDFILIORIGEM", codigo);
  edtNmfilial.setText(valor(cdsFilial, "NMFILIAL"));
  // The branch may print longer document numbers than the usual seven digits.
  const double tamanho =
      framework::Consiste::RoundDec(cdsFilial.fieldByName("NRTAMNUMNFUTDFE").asFloat(), 2);
  medDocumento.setMaxLength(tamanho != 0 ? static_cast<int>(std::trunc(tamanho)) : 7);
}

// --- supplier ---------------------------------------------------------------------------------

void TfrmEmprestimo::medInscFornEnter() {
  // The number is typed as digits; the picture of its person kind comes back on leaving.
  medInscForn.setEditMask("");
  medInscForn.setMaxLength(20);
}

void TfrmEmprestimo::medInscFornChange() {
  if (editing(cdsEmpLeasing)) edtNmFornecedor.clear();
}

void TfrmEmprestimo::medInscFornExit() {
  Vd_NrInsJurForn();
  if (editing(cdsEmpLeasing) || !cdsEmpLeasing.active()) return;
  // Browsing: the field shows the contract's supplier again, through its picture.
  const std::string inscricao = valor(cdsEmpLeasing, "NRINSJURFORN");
  std::string normalizada = inscricao;
  tpPessoaForn_ = framework::Consiste::Ajusta_Inscricao(normalizada);
  medInscForn.setEditMask(framework::Consiste::PictPess(tpPessoaForn_));
  medInscForn.setText(inscricao);
}

void TfrmEmprestimo::Vd_NrInsJurForn() {
  if (!confirmEnabled() || EmptyString(medInscForn.text())) return;
  focusOnFailure(medInscForn, [this] {
    const std::string numero = medInscForn.text();
    std::string normalizado = numero;
    tpPessoaForn_ = framework::Consiste::Ajusta_Inscricao(normalizado);

    qryFornecedor.ParamByName("P_NRINSJURFORN").AsString(numero);
    qryFornecedor.ParamByName("P_TNRINSJURFORN").AsString("N");
    qryFornecedor.Open();
    if (qryFornecedor.isEmpty()) MensErro(msgEmprestimo.Msg("CDFORN_NC"), true);
    if (valor(qryFornecedor, "IDSITUCADA") == "I") MensErro(msgEmprestimo.Msg("FORN_INA"), true);

    medInscForn.setEditMask(framework::Consiste::PictPess(tpPessoaForn_));
    edtNmFornecedor.setText(valor(qryFornecedor, "NMRAZSOCFORN"));

    // The supplier's usual write-off type, unless the operator already chose one.
    if (editing(cdsEmpLeasing) && EmptyString(valor(cdsEmpLeasing, "CDTPBAIXAPAG"))) {
      qryPesqTbBaixa.ParamByName("CDTPBAIXAPAG").AsString(valor(qryFornecedor, "CDTPBAIXAPAG"));
      qryPesqTbBaixa.ParamByName("TCDTPBAIXAPAG").AsString("");
      qryPesqTbBaixa.Open();
      const bool achou = !qryPesqTbBaixa.isEmpty();
      gravaContrato("CDTPBAIXAPAG", achou ? valor(qryPesqTbBaixa, "CDTPBAIXAPAG") : "");
      dbeDsBaixa.setText(achou ? valor(qryPesqTbBaixa, "NMTPBAIXAPAG") : "");
    }

    // The supplier's usual account type stays the current row of the account-type query, for
    // the save, until the account-type check runs again; the field keeps what was typed.
    qryNmTipoCont.ParamByName("P_CDTPCTPAGAR").AsString(valor(qryFornecedor, "CDTPCTPAGAR"));
    qryNmTipoCont.Open();
  });
}

// --- operation type ---------------------------------------------------------------------------

void TfrmEmprestimo::medTipoOperChange() {
  if (editing(cdsEmpLeasing)) edtNmTipoOper.clear();
}

void TfrmEmprestimo::medTipoOperExit() {
  if (!editing(cdsEmpLeasing) || EmptyString(medTipoOper.text())) return;
  const std::string codigo = Ajusta(medTipoOper.text(), 2);
  medTipoOper.setText(codigo);
  qryTipoOper.ParamByName("P_CDTIPOOPER").AsString(codigo);
  qryTipoOper.ParamByName("P_TCDTIPOOPER").AsString("");
  qryTipoOper.Open();
  if (qryTipoOper.isEmpty()) recusaCampo(medTipoOper, "TipoOper");
  edtNmTipoOper.setText(valor(qryTipoOper, "NMTIPOOPER"));
}

// --- document number and series ---------------------------------------------------------------

void TfrmEmprestimo::medDocumentoKeyPress(toolkit::KeyChar& key) {
  if (key == U'\b') return;
  if (key < U'0' || key > U'9') {
    key = 0;
    return;
  }
  if (EmptyString(medFilial.text())) {
    // The number's length depends on the branch: it must come first.
    key = 0;
    MensErro(msgEmprestimo.Msg("filiOrig_inf"), false);
  }
}

void TfrmEmprestimo::medDocumentoExit() {
  if (!editing(cdsEmpLeasing) || EmptyString(medFilial.text())) return;
  const int tamanho = medDocumento.maxLength() > 0 ? medDocumento.maxLength() : 7;
  if (EmptyString(medDocumento.text())) {
    wire::Reply reply;
    {
      framework::Showavi::Guard busy;
      reply = netEmprestimoLeas.call("GetPrxNFPag", {});
    }
    if (reply.fault) MensErro(*reply.fault, true);
    // No number in the answer must not pass for an empty proposal the save would then send.
    if (!reply.result.isValue() || reply.result.value().type() != wire::Type::Text)
      MensErro("Resposta inválida do servidor de aplicação (GetPrxNFPag).", true);
    nrDocumento_ = framework::Consiste::Right(reply.result.value().text().str(), tamanho);
    gravaContrato("NRDOCUMENTOEMP", nrDocumento_);
  }
  nrDocumento_ = Ajusta(medDocumento.text(), tamanho);
  medDocumento.setText(nrDocumento_);
}

void TfrmEmprestimo::edtSerieExit() {
  if (editing(cdsEmpLeasing)) Vd_Serie(false);
}

void TfrmEmprestimo::Vd_Serie(bool required) {
  if (!confirmEnabled() || activePage() != Page::DataEntry || !medDocumento.enabled()) return;
  const std::string serie = edtSerie.text();
  if (EmptyString(serie)) {
    if (required) recusaCampo(edtSerie, "Serie_ni");
    return;
  }
  qrySerie.ParamByName("CDSERIE").AsString(serie);
  qrySerie.ParamByName("TCDSERIE").AsString("");
  qrySerie.Open();
  if (qrySerie.isEmpty()) recusaCampo(edtSerie, "Serie_nc");
}

// --- account and guarantee types --------------------------------------------------------------

void TfrmEmprestimo::medTipoContaChange() {
  // Shared by the account-type and guarantee-type fields. The account-type name is refilled
  // by its own check.
  if (editing(cdsEmpLeasing)) edtDsTipoGarantia.clear();
}

void TfrmEmprestimo::medTipoContaExit() {
  Vd_TipoConta();
}

void TfrmEmprestimo::Vd_TipoConta() {
  focusOnFailure(medTipoConta, [this] {
    const std::string codigo = Ajusta(medTipoConta.text(), 6);
    medTipoConta.setText(codigo);
    if (codigo.empty()) return;
    qryNmTipoCont.ParamByName("P_CDTPCTPAGAR").AsString(codigo);
    qryNmTipoCont.Open();
    if (qryNmTipoCont.isEmpty()) MensErro(msgEmprestimo.Msg("TpCont_inv"), true);
    medTipoConta.setText(valor(qryNmTipoCont, "CDTPCTPAGAR"));
    edtDsTipoConta.setText(valor(qryNmTipoCont, "DSTPCTPAGAR"));
  });
}

void TfrmEmprestimo::medTipoGarantiaExit() {
  if (!editing(cdsEmpLeasing) || EmptyString(medTipoGarantia.text())) return;
  const std::string codigo = Ajusta(medTipoGarantia.text(), 2);
  medTipoGarantia.setText(codigo);
  {
    framework::Showavi::Guard busy;
    cdsTipoGarantia.setData(
        CheckResultServ(netEmprestimoLeas.call("GetTipoGarantia", {codigo, std::string()}))
            .packet());
  }
  if (cdsTipoGarantia.isEmpty()) recusaCampo(medTipoGarantia, "tipoGarantia_nc");
  gravaContrato("CDTPGARANTIAEMP", codigo);
  edtDsTipoGarantia.setText(valor(cdsTipoGarantia, "DSTPGARANTIAEMP"));
}

// --- adjustment and write-off types -----------------------------------------------------------

void TfrmEmprestimo::dbeCdTpAjusteChange() {
  if (editing(cdsEmpLeasing)) dbeDsTpAjuste.clear();
}

void TfrmEmprestimo::dbeCdTpAjusteExit() {
  Vd_CdAjuctPag(false);
}

void TfrmEmprestimo::Vd_CdAjuctPag(bool required) {
  if (!editing(cdsEmpLeasing)) return;
  try {
    if (!EmptyString(dbeCdTpAjuste.text())) {
      const std::string codigo = Ajusta(dbeCdTpAjuste.text(), 4);
      dbeCdTpAjuste.setText(codigo);
      qryTipoAjPagar.ParamByName("P_CDAJUCTPAG").AsString(codigo);
      qryTipoAjPagar.ParamByName("P_TCDAJUCTPAG").AsString("");
      qryTipoAjPagar.Open();
      if (qryTipoAjPagar.isEmpty()) MensErro(msgEmprestimo.Msg("CdAj_Nao_cad"), true);
      gravaContrato("CDAJUCTPAG", dbeCdTpAjuste.text());
      dbeCdTpAjuste.setText(valor(qryTipoAjPagar, "CDAJUCTPAG"));
      dbeDsTpAjuste.setText(valor(qryTipoAjPagar, "DSAJUCTPAG"));
    } else if (required) {
      MensErro(msgEmprestimo.Msg("CdAjDeve"), true);
    }
  } catch (...) {
    showPage(tshFormulario);
    dbeCdTpAjuste.setFocus();
    throw;
  }
}

void TfrmEmprestimo::dbeTpBaixaChange() {
  dbeDsBaixa.clear();
}

void TfrmEmprestimo::dbeTpBaixaExit() {
  vdTpBaixa();
}

void TfrmEmprestimo::vdTpBaixa() {
  const std::string codigo = Ajusta(dbeTpBaixa.text(), 2);
  dbeTpBaixa.setText(codigo);
  if (codigo.empty()) return;
  qryPesqTbBaixa.ParamByName("CDTPBAIXAPAG").AsString(codigo);
  qryPesqTbBaixa.ParamByName("TCDTPBAIXAPAG").AsString("");
  qryPesqTbBaixa.Open();
  if (qryPesqTbBaixa.isEmpty()) recusaCampo(dbeTpBaixa, "TPBX_N_CAD");
  const std::string achado = valor(qryPesqTbBaixa, "CDTPBAIXAPAG");
  dbeTpBaixa.setText(achado);
  gravaContrato("CDTPBAIXAPAG", achado);
  dbeDsBaixa.setText(valor(qryPesqTbBaixa, "NMTPBAIXAPAG"));
}

// --- wiring -----------------------------------------------------------------------------------

void TfrmEmprestimo::wireHeaderChecks() {
  using toolkit::Control;
  medFilial.OnChange = [this](Control&) { medFilialChange(); };
  medFilial.OnExit = [this](Control&) { medFilialExit(); };
  medInscForn.OnEnter = [this](Control&) { medInscFornEnter(); };
  medInscForn.OnChange = [this](Control&) { medInscFornChange(); };
  medInscForn.OnExit = [this](Control&) { medInscFornExit(); };
  medTipoOper.OnChange = [this](Control&) { medTipoOperChange(); };
  medTipoOper.OnExit = [this](Control&) { medTipoOperExit(); };
  medDocumento.OnKeyPress = [this](Control&, toolkit::KeyChar& k) { medDocumentoKeyPress(k); };
  medDocumento.OnExit = [this](Control&) { medDocumentoExit(); };
  edtSerie.OnExit = [this](Control&) { edtSerieExit(); };
  medTipoConta.OnChange = [this](Control&) { medTipoContaChange(); };
  medTipoConta.OnExit = [this](Control&) { medTipoContaExit(); };
  medTipoGarantia.OnChange = [this](Control&) { medTipoContaChange(); };
  medTipoGarantia.OnExit = [this](Control&) { medTipoGarantiaExit(); };
  dbeCdTpAjuste.OnChange = [this](Control&) { dbeCdTpAjusteChange(); };
  dbeCdTpAjuste.OnExit = [this](Control&) { dbeCdTpAjusteExit(); };
  dbeTpBaixa.OnChange = [this](Control&) { dbeTpBaixaChange(); };
  dbeTpBaixa.OnExit = [this](Control&) { dbeTpBaixaExit(); };
}

}  // namespace pag16000
