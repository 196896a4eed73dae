// The accounting entries of the contract: the "Contabilização" command, which opens the entries
// of the current account or of a bank movement, and the save's accounting maintenance.

#include "Cli_pag16000/screen/emprestimo.hpp"
#include "framework/consiste.hpp"
#include "framework/popup.hpp"
#include "lib00101/lib00101.hpp"

namespace pag16000 {

namespace {

std::string atual(const toolkit::RecordSet& set, const char* field) {
  if (!set.active() || set.isEmpty()) return {};
  const toolkit::Field* f = set.findField(field);
  return f ? f->asString() : std::string();
}

// The library may leave its maintenance window behind; whoever called it lets it go, on every
// way out.
struct ReleaseLibraryWindow {
  ReleaseLibraryWindow() = default;
  ReleaseLibraryWindow(const ReleaseLibraryWindow&) = delete;
  ReleaseLibraryWindow& operator=(const ReleaseLibraryWindow&) = delete;
  ~ReleaseLibraryWindow() {
    if (Lib00101::frmManutIntegra) Lib00101::LiberaManutIntegra();
  }
};

}  // namespace

void TfrmEmprestimo::AbreLancamentos(const std::string& lancamento) {
  ReleaseLibraryWindow release;
  Lib00101::GetLancCont(netEmprestimoLeas, medCdEmpresa.text(), lancamento);
}

void TfrmEmprestimo::sbtContabClick() {
  ReleaseLibraryWindow release;
  if (activePage() == Page::Credit) {
    // The page holds two movements: the operator says which one's entries to open.
    framework::AbrePopup(ppmContabiliza, &sbtContab);
    return;
  }
  AbreLancamentos(atual(cdsContasFormulario, "NRLANCTBDOC"));
}

void TfrmEmprestimo::itCreditoClick() {
  AbreLancamentos(atual(cdsCredito, "LANCCONT"));
}

void TfrmEmprestimo::itDebitoClick() {
  AbreLancamentos(atual(cdsDebito, "LANCCONT"));
}

wire::Node TfrmEmprestimo::ManutencaoContabil(const wire::Node& pacote) {
  // The entries live in a record set of their own for the call, gone on every way out, also
  // after a refusal.
  toolkit::RecordSet lancamentos("cdsLancCont");
  wire::Node resultado;
  if (pacote.isNull()) return resultado;

  bool semLancamentos = true;
  {
    ReleaseLibraryWindow release;
    lancamentos.setData(pacote.packet());
    wire::Node corrigido = Lib00101::CriaManutencao(wire::Node(lancamentos.data()));
    // A correction without a line would be taken by the server as no correction at all, so it
    // cannot be posted either.
    semLancamentos = corrigido.isNull() || !corrigido.isPacket() || corrigido.packet().rows.empty();
    if (semLancamentos)
      lancamentos.close();
    else
      lancamentos.setData(corrigido.packet());
  }
  if (semLancamentos) framework::Consiste::MensErro(msgEmprestimo.Msg("LANCCTB_INV"), true);
  resultado = wire::Node(lancamentos.data());
  return resultado;
}

}  // namespace pag16000
