// qlbase import of the info manuals on this machine into textbases: coreutils (bar: under
// 0.5 s) and every manual in /usr/share/info (bar: under 5 s together). The peer is gzip
// decompressing the same files, timed in the same iteration: the least any reader of the
// manuals must do, so the ratio says what the import costs beyond reading.
// The manuals come with the system's packages; where none are there the benchmarks say so
// and skip.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/errors.h"
#include "bench/scratch.h"
#include "qlbase/import.h"
#include "qlbase/tool.h"

namespace {

const std::string infoDir = "/usr/share/info";

std::string workDir() {
  static std::string dir;
  if (dir.empty()) dir = scratch::directory();
  return dir;
}

void setUp() {
  static bool done = false;
  if (done) return;
  done = true;
  qlbase::initModules();
  base::setHeapBudget(512u * 1024u * 1024u);
}

// The main file of every manual: NAME.info or NAME.info.gz, not the parts NAME.info-N.
std::vector<std::string> manuals() {
  std::vector<std::string> out;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(infoDir, ec)) {
    std::string name = e.path().filename().string();
    if (name.size() > 3 && name.compare(name.size() - 3, 3, ".gz") == 0) name.resize(name.size() - 3);
    if (name.size() > 5 && name.compare(name.size() - 5, 5, ".info") == 0) out.push_back(e.path().string());
  }
  std::sort(out.begin(), out.end());
  return out;
}

double seconds(std::chrono::steady_clock::time_point from) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

// Imports each manual into a textbase; false when one fails.
bool importAll(const std::vector<std::string>& files, int& frames) {
  frames = 0;
  for (const std::string& f : files) {
    qlbase::ImportResult r;
    qlbase::BuildReport report;
    std::vector<qlbase::Diagnostic> errors;
    if (!qlbase::importDocument(f, {}, r) || !qlbase::importTextbase(r, workDir() + "/manual", report, errors)) return false;
    frames += report.frames;
  }
  return true;
}

// gzip -dc over the same files and the parts of split ones, as the peer.
void gunzipAll(const std::vector<std::string>& files) {
  std::string cmd = "gzip -dcf";
  std::error_code ec;
  for (const std::string& f : files) {
    std::string stem = std::filesystem::path(f).filename().string();
    if (stem.size() > 3 && stem.compare(stem.size() - 3, 3, ".gz") == 0) stem.resize(stem.size() - 3);
    for (const auto& e : std::filesystem::directory_iterator(infoDir, ec)) {
      std::string name = e.path().filename().string();
      if (name == stem || name == stem + ".gz" || name.compare(0, stem.size() + 1, stem + "-") == 0) {
        cmd += " '" + e.path().string() + "'";
      }
    }
  }
  cmd += " > /dev/null";
  if (std::system(cmd.c_str()) != 0) std::abort();
}

void run(benchmark::State& state, const std::vector<std::string>& files) {
  setUp();
  if (files.empty()) {
    state.SkipWithError("no info manuals in /usr/share/info (install coreutils' documentation to measure)");
    return;
  }
  double importSeconds = 0, gzipSeconds = 0;
  int frames = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    if (!importAll(files, frames)) {
      state.SkipWithError("an import failed");
      return;
    }
    double took = seconds(t0);
    state.SetIterationTime(took);
    importSeconds += took;
    auto t1 = std::chrono::steady_clock::now();
    gunzipAll(files);
    gzipSeconds += seconds(t1);
  }
  auto n = static_cast<double>(state.iterations());
  state.counters["manuals"] = static_cast<double>(files.size());
  state.counters["frames"] = frames;
  state.counters["import_ms"] = 1000 * importSeconds / n;
  state.counters["gzip_ms"] = 1000 * gzipSeconds / n;
  state.counters["ratio"] = gzipSeconds > 0 ? importSeconds / gzipSeconds : 0;
}

void BM_ImportCoreutils(benchmark::State& state) {
  std::vector<std::string> files;
  for (const std::string& f : manuals()) {
    if (f.find("/coreutils.info") != std::string::npos) files.push_back(f);
  }
  run(state, files);
}
BENCHMARK(BM_ImportCoreutils)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

void BM_ImportEveryManual(benchmark::State& state) { run(state, manuals()); }
BENCHMARK(BM_ImportEveryManual)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

}  // namespace

int main(int argc, char** argv) { return scratch::runAndClean(argc, argv); }
