// The commands of the windows beside the screen: what the payoff and the projection need is
// checked here, the windows themselves are the host's (summary/summary.hpp gives their figures).

#include "Cli_pag16000/screen/emprestimo.hpp"
#include "Cli_pag16000/summary/summary.hpp"
#include "framework/consiste.hpp"
#include "framework/showavi.hpp"

namespace pag16000 {

// Only texts and handlers are set here; whether each item can be used is decided by
// HabilitaFerramentas. The click handlers check their conditions again, so they do not rely on the
// enabled state being up to date.
void TfrmEmprestimo::wireTools() {
  mnuQuitacao.setCaption("&Quitação");
  mnuQuitacao.setShortcut("Ctrl+Q");
  mnuQuitacao.setHint("Valor para quitar o contrato em uma data (Ctrl+Q)");
  mnuProjecao.setCaption("&Projeção de pagamentos");
  mnuProjecao.setShortcut("Ctrl+J");
  mnuProjecao.setHint("Vencimentos dos contratos da lista, mês a mês (Ctrl+J)");
  mnuHistorico.setCaption("&Histórico");
  mnuHistorico.setShortcut("Ctrl+H");
  mnuHistorico.setHint("O que foi gravado no contrato, por quem e quando (Ctrl+H)");
  mnuHistorico.OnClick = [this](Control&) { mnuHistoricoClick(); };
  mnuQuitacao.OnClick = [this](Control&) { mnuQuitacaoClick(); };
  mnuProjecao.OnClick = [this](Control&) { mnuProjecaoClick(); };
}

// Each item gets its condition together with the reason shown while it is off. With `mask` true,
// no edit open and both sets active but empty, the payoff is off with "Quit_SemContrato" while the
// projection stays on, since it needs the sets loaded and not a current row.
void TfrmEmprestimo::HabilitaFerramentas(bool mask) {
  const bool editing = confirmEnabled();
  const bool listed = cdsEmpLeasing.active() && cdsContasFormulario.active();
  // A stored contract shown: what the payoff reads is what the server holds.
  const bool stored = listed && !cdsEmpLeasing.isEmpty() &&
                      cdsEmpLeasing.state() != toolkit::DataSetState::Insert &&
                      !cdsEmpLeasing.fieldByName("NRSEQUENCIALEMP").asString().empty();
  // The order ranks the reasons: no company comes before an open edit, and the item's own message
  // is used only when neither applies.
  const auto why = [&](const char* key) -> std::string {
    if (!mask) return kMotivoEmpresa;
    if (editing) return kMotivoEdicao;
    return msgEmprestimo.Msg(key);
  };
  mnuQuitacao.enableOr(mask && !editing && stored, why("Quit_SemContrato"));
  mnuProjecao.enableOr(mask && !editing && listed, why("Proj_SemLista"));
  mnuHistorico.enableOr(mask && !editing && cdsEmpLeasing.active(), why("Hist_SemEmpresa"));
}

void TfrmEmprestimo::mnuQuitacaoClick() {
  // An edit in progress is not a stored contract yet: the payoff reads what the server holds.
  if (mnuConfirmar.enabled()) return;
  // The payoff is worked out on the default date only to learn whether there is one; the figures
  // are dropped. The refusal ends the event, so the host is not called without a stored contract.
  if (!QuitacaoContrato(*this, DataQuitacaoPadrao()))
    framework::Consiste::MensErro(msgEmprestimo.Msg("Quit_SemContrato"), true);
  if (OnQuitacao) OnQuitacao();
}

void TfrmEmprestimo::mnuProjecaoClick() {
  if (mnuConfirmar.enabled()) return;
  if (!cdsEmpLeasing.active() || !cdsContasFormulario.active())
    framework::Consiste::MensErro(msgEmprestimo.Msg("Proj_SemLista"), true);
  // The window belongs to the host: with no handler assigned, the command ends here without
  // effect.
  if (OnProjecao) OnProjecao();
}

void TfrmEmprestimo::mnuHistoricoClick() {
  if (mnuConfirmar.enabled()) return;
  // Without a company there is nothing the history could be asked of.
  if (!cdsEmpLeasing.active())
    framework::Consiste::MensErro(msgEmprestimo.Msg("Hist_SemEmpresa"), true);
  if (OnHistorico) OnHistorico();
}

namespace {

// Takes the answer only as an array of exactly two packets, records first and changes second. For
// any other shape neither is filled, and the result stays as constructed.
TfrmEmprestimo::Historico HistoricoDe(const wire::Node& reply) {
  TfrmEmprestimo::Historico h;
  if (reply.isArray() && reply.array().size() == 2 && reply.array()[0].isPacket() &&
      reply.array()[1].isPacket()) {
    h.registros = reply.array()[0].packet();
    h.alteracoes = reply.array()[1].packet();
  }
  return h;
}

}  // namespace

std::optional<TfrmEmprestimo::Historico> TfrmEmprestimo::HistoricoContrato() {
  // No stored contract means nullopt and no server call, which callers can tell apart from a
  // history that came back empty.
  if (!cdsEmpLeasing.active() || cdsEmpLeasing.isEmpty() ||
      cdsEmpLeasing.state() == toolkit::DataSetState::Insert)
    return std::nullopt;
  const std::string sequence = cdsEmpLeasing.fieldByName("NRSEQUENCIALEMP").asString();
  if (sequence.empty()) return std::nullopt;
  // Held until the return, so it covers the server call and is released even if the check of the
  // answer throws.
  framework::Showavi::Guard busy;
  return HistoricoDe(framework::Consiste::CheckResultServ(netEmprestimoLeas.call(
      "GetHistorico", {cdsEmpLeasing.fieldByName("CDEMPRESA").asString(),
                       cdsEmpLeasing.fieldByName("CDFILIPROC").asString(), sequence})));
}

// Unlike HistoricoContrato, this needs no current row: the company comes from the panel's field,
// brought to two characters, and the document number is sent as given.
std::optional<TfrmEmprestimo::Historico> TfrmEmprestimo::HistoricoDocumento(
    const std::string& documento) {
  if (framework::Consiste::EmptyString(documento) ||
      framework::Consiste::EmptyString(medCdEmpresa.text()))
    return std::nullopt;
  framework::Showavi::Guard busy;
  return HistoricoDe(framework::Consiste::CheckResultServ(netEmprestimoLeas.call(
      "GetHistoricoDocumento", {framework::Consiste::Ajusta(medCdEmpresa.text(), 2), documento})));
}

}  // namespace pag16000
