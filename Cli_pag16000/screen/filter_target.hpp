#pragma once
// How the contract screen and the loan filter dialog reach each other without either library
// including the other's form.
//
// - The dialog loads the four packets of its query into the screen through a FilterTarget: the
//   screen's sets cdsEmpLeasing, cdsCredito, cdsDebito and cdsContasFormulario (in that order),
//   calls GetFiltroEmprestimo on the screen's own connection netEmprestimoLeas, and then runs
//   the screen's cdsEmpLeasingAfterScroll once so that the current contract's movements and
//   accounts are filtered again. TfrmEmprestimo::filterTarget() hands one out; it stays valid
//   as long as the screen lives. A test of the dialog can fill one with sets of its own.
// - The screen asks for the dialog through a FilterEntry, which the module frame installs on
//   the screen right after creating it (TfrmEmprestimo::SetFilterEntry). The screen passes the
//   company code as typed and the mode "BOTAO_FILTRO" (show the dialog) or "ESCONDE_FILTRO"
//   (re-run the last confirmed criteria silently). Errors of the dialog (a refused criterion,
//   a server fault through CheckResultServ, which aborts) pass back through the entry to the
//   screen's command, which lets them go on to the entry point.

#include <functional>
#include <memory>
#include <string>

namespace toolkit {
class RecordSet;
}
namespace framework::remote {
class Connection;
class FrameStream;
}  // namespace framework::remote

namespace pag16000 {

struct FilterTarget {
  toolkit::RecordSet* cdsEmpLeasing = nullptr;
  toolkit::RecordSet* cdsCredito = nullptr;
  toolkit::RecordSet* cdsDebito = nullptr;
  toolkit::RecordSet* cdsContasFormulario = nullptr;
  framework::remote::Connection* netEmprestimoLeas = nullptr;
  // Re-filters the movements and accounts to the current contract and refreshes the header
  // inputs and the commands. Safe to call with the contract list empty.
  std::function<void()> cdsEmpLeasingAfterScroll;
  // Where the dialog leaves a list whose first page has landed and whose rest is still coming
  // (the screen waits for it or drops it); the dialog drops the one it finds there first.
  std::shared_ptr<framework::remote::FrameStream>* carregando = nullptr;
};

// CriaFiltroLancContPagar(company, mode) as the frame exports it.
using FilterEntry = std::function<void(const std::string& empresa, const std::string& modo)>;

inline constexpr const char* kBotaoFiltro = "BOTAO_FILTRO";
inline constexpr const char* kEscondeFiltro = "ESCONDE_FILTRO";

}  // namespace pag16000
