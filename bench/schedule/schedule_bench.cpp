// The longest contract the header accepts, 359 installments, under each schedule.

#include <benchmark/benchmark.h>

#include "Cli_pag16000/schedule/schedule.hpp"

namespace {

using pag16000::schedule::Amortization;

// The input is built before the loop, so the timing covers GenerateSchedule and the check of its
// result.
void Generate(benchmark::State& state, Amortization amortization) {
  pag16000::schedule::ScheduleInput in;
  in.loanAmount = 1234567.89;
  in.count = pag16000::schedule::kMaxInstallments;
  // Outros is given its interest as a total; the other two get 0 here. The rate is set for all
  // three.
  in.totalInterest = amortization == Amortization::Outros ? 98765.43 : 0;
  in.rate = 1.25;
  in.firstDueDate = wire::Date::fromCivil(2024, 1, 31);
  in.accountType = "EMPRESTIMO CAPITAL DE GIRO";
  in.amortization = amortization;
  for (auto _ : state) {
    auto result = pag16000::schedule::GenerateSchedule(in);
    if (!result.ok()) {
      state.SkipWithError("refused");
      break;
    }
    benchmark::DoNotOptimize(result);
  }
  // Counts installments, not schedules, so the reported rate is installments per second.
  state.SetItemsProcessed(state.iterations() * in.count);
}

BENCHMARK_CAPTURE(Generate, Outros, Amortization::Outros)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Generate, SAC, Amortization::SAC)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Generate, PRICE, Amortization::PRICE)->Unit(benchmark::kMicrosecond);

}  // namespace
