// The import of a large file: N suppliers in one CSV, into a database holding the example set,
// on SQLite (and PostgreSQL with PAG_TEST_PG_URL). Each run checks that every row came in; the
// counters give the rows a second, the most the import's own allocations held at once
// (heap_peak_kb, the program's operator new), which does not grow with the file, and how far the
// process's resident memory rose while it ran (rss_rise_kb, sampled every 2 ms; on SQLite that
// is the connection's page cache and mapped pages, up to their set sizes).
//
//   build/bench/admin/admin_import_bench

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>

#include "bench/common/heap_counter.hpp"
#include "server/admin/transfer.hpp"
#include "server/testing/test_db.hpp"

namespace {

using server::storage::Dialect;

std::int64_t residentKb() {
  long pages = 0, resident = 0;
  FILE* f = std::fopen("/proc/self/statm", "r");
  if (!f) return 0;
  if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
  std::fclose(f);
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// Suppliers 1..n with distinct CNPJ-like numbers, half with the example's account type.
std::filesystem::path writeSuppliers(const std::filesystem::path& dir, int n) {
  auto file = dir / ("FORNECEDOR_" + std::to_string(n) + ".csv");
  std::ofstream out(file, std::ios::binary);
  out << "CDFORNECED;NRINSJURFORN;IDTPIJURFORN;NMRAZSOCFORN;NMFANTFORN;CDTPCTPAGAR;IDSITUCADA\r\n";
  char line[256];
  for (int i = 1; i <= n; ++i) {
    std::snprintf(line, sizeof line, "%d;%014d;J;Financeira Número %d S.A.;Financeira %d;%s;A\r\n",
                  i + 100, 50000000 + i, i, i, i % 2 ? "000010" : "");
    out << line;
  }
  return file;
}

void BM_ImportSuppliers(benchmark::State& state, Dialect dialect) {
  const int n = static_cast<int>(state.range(0));
  auto dir =
      std::filesystem::temp_directory_path() / ("pag-import-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const auto file = writeSuppliers(dir, n);
  std::int64_t peak = 0;
  std::size_t heap = 0;
  for (auto _ : state) {
    state.PauseTiming();
    server::testkit::TestDb db(dialect);
    auto example = server::admin::importPaths(
        db.db(), {std::filesystem::path(PAG_SOURCE_DIR) / "docs" / "example"}, false,
        [](const std::string&) {});
    if (!example.written) throw std::runtime_error("the example set did not import");
    std::ifstream in(file, std::ios::binary);
    const std::int64_t base = residentKb();
    std::atomic<bool> done{false};
    std::atomic<std::int64_t> high{base};
    std::thread sampler([&] {
      while (!done) {
        std::int64_t now = residentKb();
        if (now > high) high = now;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    });
    const std::size_t heapBase = bench::heapLive();
    bench::resetHeapPeak(heapBase);
    state.ResumeTiming();

    auto r =
        server::admin::importSources(db.db(), {{"FORNECEDOR", "FORNECEDOR.csv", &in}}, false,
                                     [](const std::string& p) { throw std::runtime_error(p); });

    state.PauseTiming();
    done = true;
    sampler.join();
    if (!r.written || r.tables.at(0).added != n)
      throw std::runtime_error("the suppliers did not all come in");
    peak = std::max(peak, high - base);
    heap = std::max(heap, bench::heapPeak() - heapBase);
    state.ResumeTiming();
  }
  std::filesystem::remove_all(dir);
  state.counters["rows_per_s"] =
      benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["rss_rise_kb"] = static_cast<double>(peak);
  state.counters["heap_peak_kb"] = static_cast<double>(heap) / 1024;
}

const bool registered = [] {
  for (Dialect d : server::testkit::dialects()) {
    std::string name = std::string("BM_ImportSuppliers/") + std::string(dialectName(d));
    benchmark::RegisterBenchmark(name.c_str(), BM_ImportSuppliers, d)
        ->Arg(10000)
        ->Arg(100000)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
  }
  return true;
}();

}  // namespace

BENCHMARK_MAIN();
