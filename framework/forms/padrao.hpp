#pragma once
// TfrmPadrao: the host's standard maintenance form. A screen derives from it, adds its own
// controls to the data-entry page and overrides the handlers, calling the inherited ones
// where its rules say so.
//
//   pgcPadrao          outer page control: tshFolhaDados (list, grid dbgPadrao) and
//                      tshFormulario (data entry); a screen may add pages of its own
//   toolbar panBotoes  sbtIncluir, sbtAlterar, sbtExcluir, sbtProcurar, sbtVerificar,
//                      sbtConfirmar, sbtCancelar, sbtImprimir; each command has a menu item in
//                      mnuRegistro (mnuIncluir ...), and the button follows the item's Enabled
//                      through SincronizaBotoes()
//   mnuExibir          page items mnuFolhaDados and mnuFormulario (radio items, group 1)
//   mnuRelatorios      mnuListagem, mnuConfigImpressora (off: printing is not offered)
//   popNavegacao       record navigation pop-up of the list grid (off)
//   dtsPadrao          the data source of the screen's main record set
//   msgPadrao          the form's message table; "Canc" is the cancel question
//
// The creator calls FormCreate() once the object exists (a constructor cannot run the
// derived override); failures there reach the creator.

#include <functional>
#include <string>

#include "framework/messages.hpp"
#include "toolkit/data/data_source.hpp"
#include "toolkit/ui/ui.hpp"

namespace framework {

class TfrmPadrao : public toolkit::Form {
 public:
  explicit TfrmPadrao(std::string name, const std::string& caption = {});
  ~TfrmPadrao() override;

  toolkit::MainMenu& mnuPrincipal;
  toolkit::MenuItem& mnuRegistro;
  toolkit::MenuItem& mnuIncluir;
  toolkit::MenuItem& mnuAlterar;
  toolkit::MenuItem& mnuExcluir;
  toolkit::MenuItem& mnuProcurar;
  toolkit::MenuItem& mnuVerificar;
  toolkit::MenuItem& mnuConfirmar;
  toolkit::MenuItem& mnuCancelar;
  toolkit::MenuItem& mnuExibir;
  toolkit::MenuItem& mnuFolhaDados;
  toolkit::MenuItem& mnuFormulario;
  toolkit::MenuItem& mnuRelatorios;
  toolkit::MenuItem& mnuListagem;
  toolkit::MenuItem& mnuConfigImpressora;

  toolkit::Panel& panBotoes;
  toolkit::SpeedButton& sbtIncluir;
  toolkit::SpeedButton& sbtAlterar;
  toolkit::SpeedButton& sbtExcluir;
  toolkit::SpeedButton& sbtProcurar;
  toolkit::SpeedButton& sbtVerificar;
  toolkit::SpeedButton& sbtConfirmar;
  toolkit::SpeedButton& sbtCancelar;
  toolkit::SpeedButton& sbtImprimir;

  toolkit::PopupMenu& popNavegacao;
  toolkit::MenuItem& itPrimeiro;
  toolkit::MenuItem& itAnterior;
  toolkit::MenuItem& itProximo;
  toolkit::MenuItem& itUltimo;

  toolkit::PageControl& pgcPadrao;
  toolkit::TabSheet& tshFolhaDados;
  toolkit::TabSheet& tshFormulario;
  toolkit::DBGrid& dbgPadrao;

  toolkit::DataSource dtsPadrao;
  TMessages msgPadrao;

  // The form's handlers. The defaults are the standard form's own behaviour on dtsPadrao.
  virtual void FormCreate();
  virtual void FormActivate() {}
  virtual void FormShow() {}
  virtual void FormClose(toolkit::CloseAction& action);
  virtual void dtsPadraoStateChange();
  virtual void pgcPadraoChange();

  virtual void sbtIncluirClick();
  virtual void sbtAlterarClick();
  virtual void sbtExcluirClick();
  virtual void sbtProcurarClick();
  virtual void sbtVerificarClick() {}
  virtual void sbtConfirmarClick();
  virtual void sbtCancelarClick();
  virtual void sbtImprimirClick() {}
  virtual void mnuFolhaDadosClick();
  virtual void mnuFormularioClick();
  // The list's current record on the form page (a double-click or Enter on the list).
  void dbgPadraoAbre();

  // The standard cancel question ("Canc"): true only for Yes.
  bool PerguntaCancelar() const;
  // Each toolbar button takes its menu item's Enabled.
  void SincronizaBotoes();
  // Shows the form modally through the dialog service; its modal result.
  int ShowModal();

  // The status line: what the operator's last command did, in the screen's words ("Contrato
  // 0000101/1 gravado."); empty once a new edit starts. The host shows it in its status bar
  // and hears of each new text through OnStatus.
  const std::string& TextoStatus() const { return textoStatus_; }
  void MostraStatus(std::string texto);
  std::function<void(const std::string&)> OnStatus;
  // Asked before the form closes (OnCloseQuery); false keeps it open.
  virtual void FormCloseQuery(bool& canClose) { canClose = true; }

 private:
  void wire();
  std::string textoStatus_;
};

}  // namespace framework
