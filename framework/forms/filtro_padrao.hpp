#pragma once
// TfrmFiltroPadrao: the host's standard filter dialog. A filter screen derives from it, puts
// its criteria on tabs of pgcPadrao and overrides sbtConfirmaClick.
//
//   panBotoes   sbtConfirma (confirm), sbtAjuda (help), btfSaveOpc and btfLoadOpc (save and
//               load named option sets)
//   pgcPadrao   the page control for the criteria tabs
//   msgPadrao   the dialog's message table
//
// Option sets. Saving asks for a name and writes the values of the dialog's input controls
// (edits: text; tick boxes: state 0/1/2; radio buttons: 1/0; drop-down lists and radio groups:
// item index) together with any pairs already in Opcoes(), which is how a derived dialog adds
// values of its own before calling the inherited btfSaveOpcClick. Loading lets the operator
// pick a saved name, puts the values back into the controls of those names, and leaves every
// pair in Opcoes() for the derived dialog to read after the inherited btfLoadOpcClick. A
// cancelled question ends the event silently, so nothing after the inherited call runs.

#include <filesystem>
#include <string>

#include "framework/forms/opcoes.hpp"
#include "framework/messages.hpp"
#include "toolkit/ui/ui.hpp"

namespace framework {

class TfrmFiltroPadrao : public toolkit::Form {
 public:
  explicit TfrmFiltroPadrao(std::string name, const std::string& caption = {});

  toolkit::Panel& panBotoes;
  toolkit::SpeedButton& sbtConfirma;
  toolkit::SpeedButton& sbtAjuda;
  toolkit::SpeedButton& btfSaveOpc;
  toolkit::SpeedButton& btfLoadOpc;
  toolkit::PageControl& pgcPadrao;
  TMessages msgPadrao;

  virtual void FormCreate() {}
  virtual void FormActivate() {}
  virtual void FormShow() {}
  // Hides the dialog (it is kept for the next use).
  virtual void FormClose(toolkit::CloseAction& action);
  // Closes with mrOk; a filter dialog overrides it with its checks and query.
  virtual void sbtConfirmaClick();
  virtual void sbtAjudaClick() {}
  virtual void btfSaveOpcClick();
  virtual void btfLoadOpcClick();

  OptionList& Opcoes() { return opcoes_; }
  // The name last saved or loaded, offered again when saving.
  const std::string& OpcaoAtual() const { return opcaoAtual_; }
  // Where the option sets of this dialog live; tests point it at a folder of their own.
  void SetPastaOpcoes(std::filesystem::path folder) { pasta_ = std::move(folder); }
  OpcoesSalvas ArquivoOpcoes() const;

  // The values of the input controls, and the way back.
  virtual void ColetaOpcoes(OptionList& into) const;
  virtual void AplicaOpcoes(const OptionList& from);

  int ShowModal();

 private:
  OptionList opcoes_;
  std::string opcaoAtual_;
  std::filesystem::path pasta_;
};

}  // namespace framework
