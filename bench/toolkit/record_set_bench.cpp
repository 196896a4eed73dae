// The accounts record set at the size the filter query can answer: 100.000 accounts of the 28
// fields of cdsContasFormulario. Load, filter to one contract and walk it, save; with and
// without the JSON, and the heap the loaded set holds per byte of the packet's JSON.

#include <benchmark/benchmark.h>

#include "bench/common/accounts_packet.hpp"
#include "bench/common/heap_counter.hpp"
#include "toolkit/core/disposer.hpp"
#include "toolkit/data/record_set.hpp"
#include "wire/codec.hpp"

namespace {

constexpr std::size_t kRows = 100000;

const wire::Packet& packet() {
  static const wire::Packet p = wire::makeAccountsPacket(kRows);
  return p;
}

const std::string& json() {
  static const std::string j = wire::encodePacket(packet());
  return j;
}

std::string contractFilter(std::size_t contract) {
  return "CDFILIAL        = '" + wire::accountsBranch(contract) + "' AND NRSEQUENCIALEMP = '" +
         wire::accountsSequence(contract) + "'";
}

// Data := packet, the packet handed over (as a decoded reply is).
void BM_LoadPacket(benchmark::State& state) {
  std::size_t held = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const std::size_t before = bench::heapLive();
    auto copy = std::make_unique<wire::Packet>(packet());
    auto set = std::make_unique<toolkit::RecordSet>("cdsContasFormulario");
    state.ResumeTiming();
    set->setData(std::move(*copy));
    state.PauseTiming();
    copy.reset();
    // Everything still allocated since `before` is the set: the rows it took over and its own.
    held = bench::heapLive() - before;
    set.reset();
    state.ResumeTiming();
  }
  const double j = static_cast<double>(json().size());
  state.counters["json_MB"] = j / 1e6;
  state.counters["set_MB"] = static_cast<double>(held) / 1e6;
  state.counters["set_x_json"] = static_cast<double>(held) / j;
}

// Data := packet into a set that holds the previous load, as every filter after the first: the
// previous records are let go of as well (range(0) rows, each load). The disposer is drained
// outside the timing, as the operator's pause between two filters lets it finish.
void BM_LoadPacketAgain(benchmark::State& state) {
  const std::size_t rows = static_cast<std::size_t>(state.range(0));
  const wire::Packet p = rows == kRows ? packet() : wire::makeAccountsPacket(rows);
  toolkit::RecordSet set("cdsContasFormulario");
  set.setData(p);
  for (auto _ : state) {
    state.PauseTiming();
    auto copy = std::make_unique<wire::Packet>(p);
    toolkit::drainDisposer();
    state.ResumeTiming();
    set.setData(std::move(*copy));
    state.PauseTiming();
    copy.reset();
    state.ResumeTiming();
  }
  toolkit::drainDisposer();
}

// Data := a copy of the packet (the caller keeps its own).
void BM_LoadPacketCopy(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto set = std::make_unique<toolkit::RecordSet>("cdsContasFormulario");
    state.ResumeTiming();
    set->setData(packet());
    state.PauseTiming();
    set.reset();
    state.ResumeTiming();
  }
}

// The JSON reply decoded and loaded.
void BM_LoadJson(benchmark::State& state) {
  std::size_t peak = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto set = std::make_unique<toolkit::RecordSet>("cdsContasFormulario");
    const std::size_t before = bench::heapLive();
    bench::resetHeapPeak(before);
    state.ResumeTiming();
    set->setData(wire::decodePacket(json()));
    state.PauseTiming();
    peak = bench::heapPeak() - before;
    set.reset();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(json().size()) * state.iterations());
  state.counters["peak_x_json"] = static_cast<double>(peak) / static_cast<double>(json().size());
}

toolkit::RecordSet& loadedSet() {
  static toolkit::RecordSet set("cdsContasFormulario");
  if (!set.active()) set.setData(packet());
  return set;
}

// What selecting a contract does to the accounts: filter off, new text, filter on, then the
// grid reads each of the contract's accounts.
std::size_t filterAndWalk(toolkit::RecordSet& set, std::size_t contract) {
  set.setFiltered(false);
  set.setFilter(contractFilter(contract));
  set.setFiltered(true);
  std::size_t n = 0;
  toolkit::Field& amount = set.fieldByName("VRATUAPAG");
  double sum = 0;
  for (set.first(); !set.eof(); set.next()) {
    sum += amount.asFloat();
    ++n;
  }
  benchmark::DoNotOptimize(sum);
  return n;
}

void BM_FilterAndWalk(benchmark::State& state) {
  toolkit::RecordSet& set = loadedSet();
  const std::size_t contracts = kRows / wire::kAccountsPerContract;
  filterAndWalk(set, 0);  // the lookup index is built by the first filter after a load
  std::size_t c = 0, matches = 0;
  for (auto _ : state) {
    matches = filterAndWalk(set, c);
    c = (c + 7919) % contracts;
  }
  state.counters["matches"] = static_cast<double>(matches);
}

// The first filter after a load, which builds the lookup index on the filter's fields.
void BM_FirstFilterAfterLoad(benchmark::State& state) {
  std::size_t indexBytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto set = std::make_unique<toolkit::RecordSet>("cdsContasFormulario");
    set->setData(packet());
    const std::size_t before = bench::heapLive();
    state.ResumeTiming();
    filterAndWalk(*set, 4242);
    state.PauseTiming();
    indexBytes = bench::heapLive() - before;
    set.reset();
    state.ResumeTiming();
  }
  state.counters["index_MB"] = static_cast<double>(indexBytes) / 1e6;
}

void BM_SavePacket(benchmark::State& state) {
  toolkit::RecordSet& set = loadedSet();
  set.setFiltered(false);
  for (auto _ : state) {
    wire::Packet p = set.data();
    benchmark::DoNotOptimize(p);
  }
}

void BM_SaveJson(benchmark::State& state) {
  toolkit::RecordSet& set = loadedSet();
  set.setFiltered(false);
  for (auto _ : state) {
    std::string j = wire::encodePacket(set.data());
    benchmark::DoNotOptimize(j);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(json().size()) * state.iterations());
}

BENCHMARK(BM_LoadPacket)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadPacketAgain)->Arg(100)->Arg(kRows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadPacketCopy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadJson)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilterAndWalk)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FirstFilterAfterLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SavePacket)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveJson)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
