// Encode and decode speed of the wire codecs on the accounts packet, with the heap they use.

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <fstream>
#include <string>

#include "bench/common/accounts_packet.hpp"
#include "bench/common/heap_counter.hpp"
#include "wire/binary.hpp"
#include "wire/codec.hpp"
#include "wire/reply_decoder.hpp"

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

// A reply as the contract list's: the accounts packet as the result, in either form.
const std::string& replyOf(std::size_t rows, bool binary) {
  static std::size_t cachedRows = 0;
  static std::string json, msgpack;
  if (cachedRows != rows) {
    wire::Reply r;
    r.result = wire::Node(wire::Node::Array{wire::Node(packetOf(rows))});
    json = wire::encodeReply(r);
    json.reserve(json.size() + 64);  // as the connection receives it: the parser reads it in place
    msgpack = wire::encodeReplyBinary(r);
    cachedRows = rows;
  }
  return binary ? msgpack : json;
}

// Bytes malloc has handed out and not taken back (operator new and the binary reader's zone,
// which allocates with malloc).
std::size_t mallocInUse() {
  const struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
}

// A large reply decoded as the client's connection decodes one after another: by the free
// decoder (range(1) == 0: a parser or zone of its own, freed when the reply is decoded) or by
// one ReplyDecoder kept across the iterations (range(1) == 1: sized by the first reply).
// range(2) == 1: the binary form.
void BM_DecodeReply(benchmark::State& state) {
  const bool kept = state.range(1) != 0, binary = state.range(2) != 0;
  const std::string& body = replyOf(static_cast<std::size_t>(state.range(0)), binary);
  const std::size_t before = mallocInUse();
  malloc_trim(0);
  const std::size_t rssBefore = statusField("VmRSS:");
  wire::ReplyDecoder decoder;
  auto decode = [&] {
    if (kept) return binary ? decoder.decodeBinary(body) : decoder.decodeJson(body);
    return binary ? wire::decodeReplyBinary(body) : wire::decodeReply(body);
  };
  decode();  // the kept decoder's first reply, which sizes it
  for (auto _ : state) {
    wire::Reply r = decode();
    benchmark::DoNotOptimize(r);
    state.PauseTiming();
    r = wire::Reply();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(body.size()) * state.iterations());
  state.counters["reply_MB"] = static_cast<double>(body.size()) / 1e6;
  // What stays between replies, per byte of the reply: allocated, and resident (the pages
  // touched; freed memory given back to the system first).
  state.counters["held_x_reply"] =
      static_cast<double>(mallocInUse() - std::min(before, mallocInUse())) /
      static_cast<double>(body.size());
  malloc_trim(0);
  const std::size_t rss = statusField("VmRSS:");
  state.counters["held_rss_x_reply"] =
      static_cast<double>(rss - std::min(rss, rssBefore)) / static_cast<double>(body.size());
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
BENCHMARK(BM_DecodeReply)
    ->ArgNames({"rows", "kept", "binary"})
    ->ArgsProduct({{100000}, {0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CallRoundTrip)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
