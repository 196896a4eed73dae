#include "Pkg_pag16000/pkg_pag16000.hpp"

#include "Cli_pag16000/services/clock.hpp"
#include "toolkit/data/text_util.hpp"

namespace pag16000 {

std::unique_ptr<TfrmEmprestimo> frmEmprestimo;
bool boIdCriado = false;
std::string FILTRO_CNT;

namespace {

HostJanela host;

// A screen whose window the host destroyed: it may still be inside its own close event, so it
// is destroyed at the next entry or at the unload.
std::unique_ptr<TfrmEmprestimo> liberada;

}  // namespace

void LiberaEmprestimo() {
  liberada = std::move(frmEmprestimo);
  boIdCriado = false;
  // The dialog must not keep record sets of a screen that is going away.
  if (frmFiltroLancContPagar) {
    frmFiltroLancContPagar->SetAlvo({});
    frmFiltroLancContPagar->cdsGeralPag = nullptr;
  }
}

namespace {

struct Ampulheta {
  Ampulheta() {
    if (host.Ampulheta) host.Ampulheta(true);
  }
  ~Ampulheta() {
    if (host.Ampulheta) host.Ampulheta(false);
  }
  Ampulheta(const Ampulheta&) = delete;
  Ampulheta& operator=(const Ampulheta&) = delete;
};

}  // namespace

void SetHostJanela(HostJanela h) {
  host = std::move(h);
}

void CarregaModulo() {
  frmFiltroLancContPagar.reset();
  liberada.reset();
  frmEmprestimo.reset();
  boIdCriado = false;
  FILTRO_CNT.clear();
  stEmpresa.clear();
  boInsert = false;
  boIncEmprestimo = false;
  boAltDescCred = false;
  boAltDescDeb = false;
  vrJurosAux = 0;
}

void DescarregaModulo() {
  // The dialog first: it refers to the screen's record sets.
  frmFiltroLancContPagar.reset();
  liberada.reset();
  frmEmprestimo.reset();
  boIdCriado = false;
  FILTRO_CNT.clear();
  FILTRO_CNT.shrink_to_fit();
  stEmpresa.clear();
}

void IniProc() {
  CriaEmprestimo();
}

void CriaEmprestimo() {
  Ampulheta ampulheta;
  liberada.reset();
  if (!boIdCriado) {
    auto tela = std::make_unique<TfrmEmprestimo>();
    tela->SetFilterEntry(CriaFiltroLancContPagar);
    tela->FormCreate();
    frmEmprestimo = std::move(tela);
    boIdCriado = true;
  }
  frmEmprestimo->show();
  frmEmprestimo->activate();
  if (host.AlturaTela && host.AlturaTela() == kAlturaTelaMaximiza && host.Maximiza)
    host.Maximiza(*frmEmprestimo);
}

void CriaFiltroLancContPagar(const std::string& empresa, const std::string& modo) {
  stEmpresa = std::string(toolkit::text::truncateChars(empresa, 2));
  if (!frmFiltroLancContPagar) {
    auto dialogo = std::make_unique<TfrmFiltroLancContPagar>(Hoje);
    dialogo->cdsGeralPag = frmEmprestimo ? &frmEmprestimo->cdsGeralPag : nullptr;
    dialogo->FormCreate();
    frmFiltroLancContPagar = std::move(dialogo);
  }
  frmFiltroLancContPagar->SetAlvo(frmEmprestimo ? frmEmprestimo->filterTarget() : FilterTarget{});
  frmFiltroLancContPagar->Executa(modo);
}

}  // namespace pag16000
