// The heaviest calls of the contract screen, on each database, through the application server
// (decoding, dispatch, transaction, encoding) as a client calls them:
//   GeraContas of a contract of 359 installments (with credit and IOF debit);
//   GetFiltroEmprestimo of a company with 10,000 contracts and 100,000 accounts.
// The *Codec benchmarks time the server's own share outside the database (decoding the call and
// encoding the reply of the same sizes). PostgreSQL runs when PAG_TEST_PG_URL is set.

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>

#include "server/app/app.hpp"
#include "server/demo/contracts.hpp"
#include "server/demo/contracts_builder.hpp"
#include "tests/support/demo_server.hpp"
#include "tests/support/open_criteria.hpp"
#include "wire/codec.hpp"

using namespace server;

namespace {

using World = testsupport::DemoServer;

// The demo server logged in as DEMO, with no budget limits and `contracts` stored contracts of
// ten installments each.
std::unique_ptr<World> makeWorld(storage::Dialect d, std::size_t contracts) {
  auto w = std::make_unique<World>(d);
  // No budget limits: the benchmark saves far more than a month's budget.
  w->exec("DELETE FROM ORCAMENTO");
  if (contracts) demo::loadScaleContracts(w->db(), contracts, 10);
  w->token("DEMO");  // the login is not measured
  return w;
}

storage::Dialect dialectOf(const benchmark::State& state) {
  return state.range(0) == 0 ? storage::Dialect::Sqlite : storage::Dialect::Postgresql;
}

bool available(benchmark::State& state) {
  if (dialectOf(state) == storage::Dialect::Postgresql && !std::getenv("PAG_TEST_PG_URL")) {
    state.SkipWithError("PAG_TEST_PG_URL not set");
    return false;
  }
  return true;
}

demo::ContractSpec longContract(int n) {
  demo::ContractSpec s;
  s.document = std::to_string(1000000 + n);
  s.installments = 359;
  s.total = 123456789;
  s.interest = 35900000;
  s.contractDate = wire::Date::fromCivil(2026, 12, 1);
  s.credit = demo::MovementSpec{};
  s.debit = demo::MovementSpec{"001", "0001", 469135, {}, "", "IOF"};
  return s;
}

// The company's list of contracts dated 01/11/2026 to 31/12/2026.
std::vector<wire::Node> filterArgs() {
  auto a = testsupport::openCriteria("01");
  a[testsupport::kCriterionContractFrom] = wire::Node(wire::Date::fromCivil(2026, 11, 1));
  a[testsupport::kCriterionContractTo] = wire::Node(wire::Date::fromCivil(2026, 12, 31));
  return a;
}

void BM_GeraContas359(benchmark::State& state) {
  if (!available(state)) return;
  auto w = makeWorld(dialectOf(state), 0);
  int n = 0;
  for (auto _ : state) {
    auto resp = w->post("GeraContas", demo::saveArgs(longContract(++n), "DEMO",
                                                     wire::Date::fromCivil(2026, 12, 14)));
    auto reply = wire::decodeReply(resp.body);
    if (reply.fault || !reply.result.isArray() ||
        reply.result.array().at(0).value().text() != "OK") {
      state.SkipWithError(resp.body.substr(0, 200).c_str());
      break;
    }
  }
}
BENCHMARK(BM_GeraContas359)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GeraContas359Codec(benchmark::State& state) {
  auto args = demo::saveArgs(longContract(1), "DEMO", wire::Date::fromCivil(2026, 12, 14));
  std::string body = wire::encodeCall(wire::Call{"pag16000.rdmEmprestimo", "GeraContas", args});
  wire::Reply ok;
  ok.result = wire::Node::Array{wire::Node("OK"), wire::Node(),     wire::Node("OK"),
                                wire::Node(),     wire::Node("OK"), wire::Node()};
  for (auto _ : state) {
    auto call = wire::decodeCall(body);
    benchmark::DoNotOptimize(call);
    benchmark::DoNotOptimize(wire::encodeReply(ok));
  }
}
BENCHMARK(BM_GeraContas359Codec)->Unit(benchmark::kMicrosecond);

// Eight clients saving contracts of 12 installments at once: contracts per second.
void BM_ConcurrentSaves(benchmark::State& state) {
  static std::map<int, std::unique_ptr<World>> worlds;
  static std::mutex m;
  static std::atomic<int> next{0};
  if (!available(state)) return;
  World* w;
  {
    std::lock_guard lock(m);
    auto& slot = worlds[static_cast<int>(state.range(0))];
    if (!slot) slot = makeWorld(dialectOf(state), 0);
    w = slot.get();
  }
  for (auto _ : state) {
    auto s = longContract(500000 + ++next);
    s.installments = 12;
    auto resp =
        w->post("GeraContas", demo::saveArgs(s, "DEMO", wire::Date::fromCivil(2026, 12, 14)));
    if (resp.status != 200) {
      state.SkipWithError(resp.body.substr(0, 200).c_str());
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ConcurrentSaves)->Arg(0)->Arg(1)->Threads(8)->UseRealTime()->MinTime(3.0);

// The filter benchmarks share one server of 10,000 contracts per database.
World& filterWorld(storage::Dialect d) {
  static std::map<storage::Dialect, std::unique_ptr<World>> worlds;
  auto& slot = worlds[d];
  if (!slot) slot = makeWorld(d, 10000);
  return *slot;
}

void BM_Filter10k(benchmark::State& state) {
  if (!available(state)) return;
  World& w = filterWorld(dialectOf(state));
  auto args = filterArgs();
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto resp = w.post("GetFiltroEmprestimo", args);
    bytes = resp.body.size();
    if (resp.status != 200) {
      state.SkipWithError(resp.body.c_str());
      break;
    }
  }
  state.counters["reply_MB"] = static_cast<double>(bytes) / 1e6;
}
BENCHMARK(BM_Filter10k)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(10);

// The method alone, inside its read transaction: the database's work and the packets.
void BM_Filter10kHandler(benchmark::State& state) {
  if (!available(state)) return;
  World& w = filterWorld(dialectOf(state));
  auto args = filterArgs();
  const app::Method* m = app::methods().find("GetFiltroEmprestimo");
  app::Operator op{"DEMO", "Demo"};
  for (auto _ : state) {
    auto tx = w.db().begin(storage::Mode::Read);
    benchmark::DoNotOptimize(m->handler(args, op, tx));
  }
}
BENCHMARK(BM_Filter10kHandler)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(10);

// The floor under the filter: the same 100.000 accounts read plainly (one table, no keys, no
// packet), which is what the storage layer costs by itself.
void BM_Filter10kRawAccounts(benchmark::State& state) {
  if (!available(state)) return;
  World& w = filterWorld(dialectOf(state));
  for (auto _ : state) {
    auto tx = w.db().begin(storage::Mode::Read);
    auto r = tx.query(
        "SELECT CDCLASSFINA, VRORIGPAG, CDEMPRESA, NRLANCTBDOC, DTMOVFLUXO, IDMOVFLUXO, "
        "NRLANCTONF, CDFILIAL, NRSEQVENPAG, DTATUAVENPAG, VRATUAPAG, DSCONTAPAG, VRAJUSTE, "
        "CDFIMOVFLPAG, IDSTATPAG, NRLANBOLPAG, CDFILIBPAG, VRAJUSTE, NRPARCELAPAG, CDTPCTPAGAR "
        "FROM CONTAPAGAR");
    benchmark::DoNotOptimize(r.size());
  }
}
BENCHMARK(BM_Filter10kRawAccounts)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(10);

void BM_Filter10kCodec(benchmark::State& state) {
  World& w = filterWorld(storage::Dialect::Sqlite);
  auto resp = w.post("GetFiltroEmprestimo", filterArgs());
  auto reply = wire::decodeReply(resp.body);
  std::string call =
      wire::encodeCall(wire::Call{"pag16000.rdmEmprestimo", "GetFiltroEmprestimo", filterArgs()});
  for (auto _ : state) {
    benchmark::DoNotOptimize(wire::decodeCall(call));
    benchmark::DoNotOptimize(wire::encodeReply(reply));
  }
}
BENCHMARK(BM_Filter10kCodec)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
