// Start-up of the embedded default to a usable window, in the process (offscreen unless a
// platform is chosen):
//   Warm   the data folder exists (demo data and password there): open the database, serve
//          on loopback, log the demo operator in, show the main window and the contract
//          screen ready for the company.
//   First  a fresh data folder: the same, with the database created and the demo data loaded.
// The process's own start (loading Qt and the program) is measured by startup.sh beside it.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <random>

#include "desktop/host/application.hpp"

namespace {

std::filesystem::path tempDir() {
  std::random_device rd;
  auto p = std::filesystem::temp_directory_path() / ("pag16000-bench-" + std::to_string(rd()));
  std::filesystem::create_directories(p);
  return p;
}

void startOnce(const std::filesystem::path& dir, benchmark::State& state) {
  desktop::StartOptions o;
  o.dataDir = dir;
  o.useSettings = false;
  o.openScreen = true;
  auto app = desktop::Application::start(o);
  if (!app || !app->window().emprestimoView()) {
    state.SkipWithError("the window did not come up");
    return;
  }
  app->window().show();
  if (!QTest::qWaitForWindowExposed(&app->window())) state.SkipWithError("not exposed");
  QApplication::processEvents();
}

void BM_StartupWarm(benchmark::State& state) {
  auto dir = tempDir();
  {
    desktop::StartOptions o;
    o.dataDir = dir;
    o.useSettings = false;
    auto first = desktop::Application::start(o);  // creates the database once
  }
  for (auto _ : state) startOnce(dir, state);
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_StartupWarm)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_StartupFirstRun(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto dir = tempDir();
    state.ResumeTiming();
    startOnce(dir, state);
    state.PauseTiming();
    std::filesystem::remove_all(dir);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_StartupFirstRun)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  if (!std::getenv("PAG16000_DEMO_PASSWORD"))
    ::setenv("PAG16000_DEMO_PASSWORD", "bench-startup", 1);
  QApplication qt(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
