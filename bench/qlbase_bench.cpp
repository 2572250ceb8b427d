// qlbase on a generated source of 30,000 frames of 20 lines with 3 references each: the
// build (bar: under 3 s) and the check of its result (bar: under 1 s).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "base/errors.h"
#include "qlbase/build.h"
#include "qlbase/tool.h"

namespace {

constexpr int frameCount = 30000;

std::string workDir() {
  static std::string dir;
  if (dir.empty()) {
    char pattern[] = "/tmp/qlbase-benchXXXXXX";
    dir = mkdtemp(pattern);
  }
  return dir;
}

void setUp() {
  static bool done = false;
  if (done) return;
  done = true;
  qlbase::initModules();
  base::setHeapBudget(512u * 1024u * 1024u);
  std::ofstream out(workDir() + "/big.src");
  out << "#O Bench\n";
  for (int f = 0; f < frameCount; ++f) {
    out << "#F Frame " << f << "\n\n";
    for (int l = 1; l <= 20; ++l) {
      out << "Line " << l << " of frame " << f << ": some ordinary text to fill the line out.\n";
    }
    for (int r = 0; r < 3; ++r) out << "#R " << (r + 1) << " 0 0 0 topic" << ((f * 7 + r * 13) % 5000) << "\n";
  }
}

void BM_Build(benchmark::State& state) {
  setUp();
  for (auto _ : state) {
    std::vector<qlbase::Diagnostic> errors;
    qlbase::BuildReport report;
    if (!qlbase::buildTextbase(workDir() + "/big.src", workDir() + "/big", report, errors)) {
      state.SkipWithError("build failed");
      break;
    }
    state.counters["frames"] = report.frames;
    state.counters["keys"] = report.keys;
  }
}
BENCHMARK(BM_Build)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_Check(benchmark::State& state) {
  setUp();
  for (auto _ : state) {
    std::vector<qlbase::Diagnostic> errors;
    if (qlbase::checkCommand(workDir() + "/big", errors) != 0) {
      state.SkipWithError("check found problems");
      break;
    }
  }
}
BENCHMARK(BM_Check)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
