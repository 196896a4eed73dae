// The commands of the windows beside the screen: what the payoff and the projection need is
// checked here, the windows themselves are the host's (summary/summary.hpp gives their figures).

#include "Cli_pag16000/screen/emprestimo.hpp"
#include "Cli_pag16000/summary/summary.hpp"
#include "framework/consiste.hpp"

namespace pag16000 {

void TfrmEmprestimo::wireTools() {
  mnuQuitacao.setCaption("&Quitação");
  mnuQuitacao.setShortcut("Ctrl+Q");
  mnuQuitacao.setHint("Valor para quitar o contrato em uma data (Ctrl+Q)");
  mnuProjecao.setCaption("&Projeção de pagamentos");
  mnuProjecao.setShortcut("Ctrl+J");
  mnuProjecao.setHint("Vencimentos dos contratos da lista, mês a mês (Ctrl+J)");
  mnuQuitacao.OnClick = [this](Control&) { mnuQuitacaoClick(); };
  mnuProjecao.OnClick = [this](Control&) { mnuProjecaoClick(); };
}

void TfrmEmprestimo::mnuQuitacaoClick() {
  // An edit in progress is not a stored contract yet: the payoff reads what the server holds.
  if (mnuConfirmar.enabled()) return;
  if (!QuitacaoContrato(*this, DataQuitacaoPadrao()))
    framework::Consiste::MensErro(msgEmprestimo.Msg("Quit_SemContrato"), true);
  if (OnQuitacao) OnQuitacao();
}

void TfrmEmprestimo::mnuProjecaoClick() {
  if (mnuConfirmar.enabled()) return;
  if (!cdsEmpLeasing.active() || !cdsContasFormulario.active())
    framework::Consiste::MensErro(msgEmprestimo.Msg("Proj_SemLista"), true);
  if (OnProjecao) OnProjecao();
}

}  // namespace pag16000
