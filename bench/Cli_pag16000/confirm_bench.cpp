// Confirming a new contract of 359 installments through the contract screen, against the
// application server in the same process on SQLite: the confirmation's checks (the header's
// exit checks ask the server and the reference queries again), the 359 accounts walked into the
// save packets, the call encoded and decoded, GeraContas with its commit, and the codes read.
// The contract is typed before each run with the clock stopped.
//
// BM_Confirm359 leaves out the silent re-read of the list that ends the command (the filter
// dialog's part, measured on its own by the filter benchmarks); BM_Confirm359WithReread keeps
// it, over a list that grows by one 359-installment contract a run.

#include <benchmark/benchmark.h>

#include <string>

#include "Cli_pag16000/screen/emprestimo.hpp"
#include "tests/Cli_pag16000/screen/open_list.hpp"
#include "tests/support/client_session.hpp"

namespace {

using toolkit::Outcome;

struct Bench {
  explicit Bench(bool reread) {
    screen = std::make_unique<pag16000::TfrmEmprestimo>();
    screen->SetFilterEntry([this, reread](const std::string& empresa, const std::string&) {
      if (reread) load(empresa);
    });
    screen->FormCreate();
    screen->show();
    screen->activate();
    auto& f = *screen;
    f.type(f.medCdEmpresa, "1");
    f.focus(f.dbgPadrao);
    load("01");
  }

  // The list as the filter dialog loads it with every criterion open.
  void load(const std::string& empresa) {
    screentest::loadOpenList(screen->filterTarget(), empresa);
  }

  // A new contract typed as the operator types it, its 359 accounts generated, credit and IOF
  // debit filled. False when the screen refused any of it.
  bool typeContract(int n) {
    auto& f = *screen;
    const std::string document = std::to_string(8800000 + n);
    // The save leaves the screen on the page it was confirmed from.
    bool ok = f.selectPage(f.tshFolhaDados) == Outcome::Done;
    ok = ok && f.click(f.sbtIncluir) == Outcome::Done;
    auto typed = [&](toolkit::Control& c, const std::string& text) {
      ok = ok && f.type(c, text) == Outcome::Done;
    };
    typed(f.medFilial, "0001");
    typed(f.medInscForn, supplier);
    typed(f.medTipoOper, "01");
    typed(f.medDocumento, document);
    typed(f.edtSerie, "1");
    typed(f.depDtContrato, "14122026");
    typed(f.DtPrimVen, "14012027");
    typed(f.dbeQuant, "359");
    typed(f.medTipoConta, "000010");
    typed(f.nedVrTotal, "1234567,89");
    typed(f.nedVrTotAjust, "98765,43");
    typed(f.dbeCdTpAjuste, "0001");
    typed(f.dbeTpBaixa, "01");
    ok = ok && f.focus(f.dbgContas) == Outcome::Done;
    ok = ok && f.cdsContasFormulario.recordCount() == 359;
    ok = ok && f.chooseMenu(f.mnuCredito) == Outcome::Done;
    typed(f.dbeCdCCor, "001");
    typed(f.medTpLancDeb, "0001");
    typed(f.nedValorDeb, "4691,35");
    typed(f.medTpLanc, "0001");
    ok = ok && f.focus(f.edtDocumento) == Outcome::Done;
    return ok && session.ui.errors().empty();
  }

  // The accounts stored under the document of run n.
  std::int64_t storedAccounts(int n) {
    return session.server.count(
        "SELECT COUNT(*) FROM CONTAPAGAR C JOIN DOCUMENTOPAG D ON D.CDFILIAL = C.CDFILIAL AND "
        "D.NRLANCTONF = C.NRLANCTONF WHERE D.NRDOCUMENTO = ?",
        {server::storage::Param("000" + std::to_string(8800000 + n))});
  }

  testsupport::ClientSession session;
  std::unique_ptr<pag16000::TfrmEmprestimo> screen;
  // The registration number of demo supplier 7, as the operator types it.
  std::string supplier = [this] {
    auto tx = session.server.db().begin(server::storage::Mode::Read);
    return tx
        .query("SELECT NRINSJURFORN FROM FORNECEDOR WHERE CDFORNECED = ?",
               {server::storage::Param(std::string("000000000000000000007"))})[0]
        .text(0);
  }();
};

void Confirm(benchmark::State& state, bool reread) {
  Bench b(reread);
  int n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    if (!b.typeContract(++n)) {
      state.SkipWithError(b.session.ui.errors().empty() ? "not typed"
                                                        : b.session.ui.errors().back().c_str());
      break;
    }
    const int before = b.session.calls("GeraContas");
    state.ResumeTiming();
    const Outcome o = b.screen->click(b.screen->sbtConfirmar);
    state.PauseTiming();
    // A refused save ends the command too, with the refusal shown: what counts is the contract
    // stored with all its accounts.
    if (o != Outcome::Done || b.session.calls("GeraContas") != before + 1 ||
        !b.session.ui.errors().empty() || b.storedAccounts(n) != 359) {
      state.SkipWithError(b.session.ui.errors().empty() ? "not saved"
                                                        : b.session.ui.errors().back().c_str());
      break;
    }
    state.ResumeTiming();
  }
}

BENCHMARK_CAPTURE(Confirm, Confirm359, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Confirm, Confirm359WithReread, true)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(20);

}  // namespace
