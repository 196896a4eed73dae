#pragma once
// The module's frame: what the host loads, calls and unloads. It creates the contract screen
// once (IniProc, CriaEmprestimo), hands the screen its way to the filter dialog, and creates
// the dialog on first use (CriaFiltroLancContPagar).
//
//   pag16000::CarregaModulo();                  // when the host loads the module
//   pag16000::IniProc();                        // the host's menu opens the screen
//   ...
//   pag16000::DescarregaModulo();               // when the host unloads it
//
// The variables of the screen's unit that only the frame touches live here: frmEmprestimo,
// boIdCriado and FILTRO_CNT. The screen's own flags are in Cli_pag16000/screen/unit_vars.hpp,
// the dialog's stEmpresa and frmFiltroLancContPagar in Cli_pag16010.

#include <functional>
#include <memory>
#include <string>

#include "Cli_pag16000/screen/emprestimo.hpp"
#include "Cli_pag16000/screen/unit_vars.hpp"
#include "Cli_pag16010/filtro_lanc_cont_pagar.hpp"

namespace pag16000 {

// The screen; none until CriaEmprestimo creates it.
extern std::unique_ptr<TfrmEmprestimo> frmEmprestimo;
// The screen exists: later entries only show it.
extern bool boIdCriado;
// Exported for the host; nothing in the module reads or writes it.
extern std::string FILTRO_CNT;

// What the frame needs of the host's main window. Every member may be left empty.
struct HostJanela {
  // Height of the display in pixels.
  std::function<int()> AlturaTela;
  // Shows the screen maximised.
  std::function<void(toolkit::Form&)> Maximiza;
  // The hourglass cursor on (true) or back to the default (false).
  std::function<void(bool)> Ampulheta;
};
void SetHostJanela(HostJanela host);

// Design size of the screen, for the view.
inline constexpr int kLarguraEmprestimo = 836;
inline constexpr int kAlturaEmprestimo = 611;
// A display of exactly this height shows the screen maximised.
inline constexpr int kAlturaTelaMaximiza = 480;

// Loading: every exported variable takes its start value.
void CarregaModulo();
// Unloading: the dialog and the screen are destroyed and FILTRO_CNT is released.
void DescarregaModulo();

// The host's entry: CriaEmprestimo.
void IniProc();
// Creates the screen on the first call (a failure of its creation passes on and leaves no
// screen behind, so the next call tries again) and shows it.
void CriaEmprestimo();
// The host destroys the screen's window: the screen is released (once its own events are over)
// and boIdCriado cleared with frmEmprestimo, so that the next IniProc creates a new screen.
// Safe to call from inside the screen's close event.
void LiberaEmprestimo();
// The company code (its first 2 characters are kept in stEmpresa) and the mode:
// "BOTAO_FILTRO" shows the dialog, "ESCONDE_FILTRO" re-runs the last confirmed criteria
// without showing it, anything else does nothing beyond creating the dialog.
void CriaFiltroLancContPagar(const std::string& empresa, const std::string& modo);

}  // namespace pag16000
