// Calc_Vencimentos for the longest contract the header accepts (359 installments) under each
// schedule: the checks, the calculation and the 359 rows inserted and posted into
// cdsContasFormulario with the grid attached to it, as leaving the header panel runs it.
// The screen runs headless and without a server: generation makes no call.

#include <benchmark/benchmark.h>

#include "Cli_pag16000/screen/emprestimo.hpp"
#include "framework/quivora.hpp"

namespace {

void Generate(benchmark::State& state, int amortizacao) {
  framework::LoginContext login;
  login.operador = "DEMO";
  login.filiProc = "0001";
  framework::Quivora::SetLogin(login);
  {
    pag16000::TfrmEmprestimo form;
    form.cdsEmpLeasing.createDataSet();
    // A new contract, with the starting state its insert hooks give it.
    form.cdsEmpLeasing.insert();
    form.cdsEmpLeasing.fieldByName("DSTPCTPAGAR").setAsString("EMPRESTIMO CAPITAL DE GIRO");
    form.depDtContrato.setText("02/01/2024");
    form.DtPrimVen.setText("31/01/2024");
    form.dbeQuant.setText("359");
    form.nedVrTotal.setValue(1234567.89);
    form.cbbAmortiza.setItemIndex(amortizacao);
    form.nedVRTXJUROSEMP.setValue(1.25);
    const bool outros = amortizacao == 0;
    form.nedVrTotAjust.setValue(outros ? 98765.43 : 0);

    for (auto _ : state) {
      // "SAC" and "PRICE" write their total interest back; each run starts from none.
      if (!outros) form.nedVrTotAjust.setValue(0);
      form.contasGeradas = 0;
      form.Calc_Vencimentos();
      if (form.contasGeradas != 1 || form.cdsContasFormulario.recordCount() != 359) {
        state.SkipWithError("not generated");
        break;
      }
    }
    state.SetItemsProcessed(state.iterations() * 359);
  }
  framework::Quivora::ClearLogin();
}

BENCHMARK_CAPTURE(Generate, Outros, 0)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Generate, SAC, 1)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Generate, PRICE, 2)->Unit(benchmark::kMicrosecond);

}  // namespace
