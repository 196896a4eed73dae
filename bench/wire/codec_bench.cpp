// Encode and decode speed of the wire codecs on the accounts packet, with the heap they use.

#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

#include "bench/common/accounts_packet.hpp"
#include "bench/common/heap_counter.hpp"
#include "wire/codec.hpp"

namespace {

// Resident memory, in bytes: the high-water mark since the last reset, and the current size.
// Linux only: resetting the mark writes "5" to /proc/self/clear_refs.
std::size_t statusField(const char* name) {
  std::ifstream in("/proc/self/status");
  std::string key;
  while (in >> key) {
    std::size_t kb = 0;
    if (key == name && in >> kb) return kb * 1024;
    in.ignore(4096, '\n');
  }
  return 0;
}
void resetRssPeak() {
  std::ofstream("/proc/self/clear_refs") << "5";
}

const wire::Packet& packetOf(std::size_t rows) {
  static std::size_t cachedRows = 0;
  static wire::Packet cached;
  if (cachedRows != rows) {
    cached = wire::makeAccountsPacket(rows);
    cachedRows = rows;
  }
  return cached;
}

void BM_EncodeAccounts(benchmark::State& state) {
  const wire::Packet& p = packetOf(static_cast<std::size_t>(state.range(0)));
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string json = wire::encodePacket(p);
    bytes = json.size();
    benchmark::DoNotOptimize(json);
    state.PauseTiming();
    json = std::string();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes) * state.iterations());
  state.counters["json_MB"] = static_cast<double>(bytes) / 1e6;
}

void BM_DecodeAccounts(benchmark::State& state) {
  const std::string json = wire::encodePacket(packetOf(static_cast<std::size_t>(state.range(0))));
  std::size_t peak = 0, kept = 0, rssPeak = 0;
  for (auto _ : state) {
    const std::size_t before = bench::heapLive();
    bench::resetHeapPeak(before);
    state.PauseTiming();
    resetRssPeak();
    const std::size_t rssBefore = statusField("VmRSS:");
    state.ResumeTiming();
    wire::Packet p = wire::decodePacket(json);
    state.PauseTiming();
    rssPeak = statusField("VmHWM:") - rssBefore;
    state.ResumeTiming();
    peak = bench::heapPeak() - before;
    kept = bench::heapLive() - before;
    benchmark::DoNotOptimize(p);
    // Freeing the packet is the record set's business, not the decoder's.
    state.PauseTiming();
    p = wire::Packet();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(json.size()) * state.iterations());
  state.counters["json_MB"] = static_cast<double>(json.size()) / 1e6;
  // Heap held by the decoded packet, and the most in use while decoding, per byte of JSON.
  state.counters["packet_x_json"] = static_cast<double>(kept) / static_cast<double>(json.size());
  // Allocated counts the parser's buffers whole; resident counts only the pages it touched.
  state.counters["peak_x_json"] = static_cast<double>(peak) / static_cast<double>(json.size());
  state.counters["rss_peak_x_json"] =
      static_cast<double>(rssPeak) / static_cast<double>(json.size());
}

void BM_CallRoundTrip(benchmark::State& state) {
  const wire::Call call{
      "pag16000.rdmEmprestimo",
      "GetContasParcelas",
      {wire::Node(packetOf(10)), wire::Node("0001"), wire::Node("0000100000"), wire::Node("01")}};
  for (auto _ : state) {
    wire::Call back = wire::decodeCall(wire::encodeCall(call));
    benchmark::DoNotOptimize(back);
  }
}

BENCHMARK(BM_EncodeAccounts)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeAccounts)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CallRoundTrip)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
