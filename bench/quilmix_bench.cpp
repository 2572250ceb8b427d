// Catalog conversion of a generated catalog of 30,000 entries (near the name list's limit):
// in-process, reading the catalog and writing the frame and contents files, and the quilmix
// program itself, started once per iteration.
#include "base/switches.h"
#include "quilmix/convert.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

constexpr int entries = 30000;

// Entries of eight lines with two keyword lines; every tenth repeats an earlier title, so
// the run also numbers repeats. 27,000 distinct names.
std::string makeCatalog() {
  std::string text = "Catalog of the benchmark library.\n\n";
  for (int i = 0; i < entries; ++i) {
    const int title = i % 10 == 9 ? i - 9 : i;
    text += i % 3 == 0 ? "[VIDEO]\n" : "[]\n";
    text += "Title:   Programme number " + std::to_string(title) + " of the series\n";
    text += "A description of the programme, long enough to be a real line of text.\n";
    text += "Format: VHS, " + std::to_string(i % 7 + 1) + " tapes; shelf " + std::to_string(i % 97) + ".\n";
    text += "Keywords: programme, series" + std::to_string(i % 50) + "; tape\n";
    text += "video archive x\n";
    text += "\n";
    text += "Lent out " + std::to_string(i % 13) + " times.\n\n";
  }
  return text;
}

struct Scratch {
  std::filesystem::path dir;
  std::filesystem::path home;
  Scratch() {
    home = std::filesystem::current_path();
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    dir = std::filesystem::temp_directory_path() / ("quilmix_bench_" + std::to_string(stamp));
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "cat.txt", std::ios::binary) << makeCatalog();
  }
  ~Scratch() {
    std::filesystem::current_path(home);
    std::filesystem::remove_all(dir);
  }
};

void BM_ConvertInProcess(benchmark::State& state) {
  Scratch scratch;
  std::filesystem::current_path(scratch.dir);
  quilmix::initProgram();
  std::FILE* console = std::fopen("/dev/null", "w");
  quilmix::setConsole(console);
  for (auto _ : state) {
    base::parseCommandLine("quilmix cat.txt lib me video");
    if (quilmix::runQuilmix() != 0) state.SkipWithError("conversion failed");
  }
  state.SetItemsProcessed(state.iterations() * entries);
  quilmix::resetProgram();
  std::fclose(console);
}
BENCHMARK(BM_ConvertInProcess)->Unit(benchmark::kMillisecond);

void BM_ProgramEndToEnd(benchmark::State& state) {
  Scratch scratch;
  const std::string command = "cd '" + scratch.dir.string() + "' && '" QUILMIX_PROGRAM "' cat.txt lib me video > /dev/null";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) state.SkipWithError("quilmix failed");
  }
  state.SetItemsProcessed(state.iterations() * entries);
}
BENCHMARK(BM_ProgramEndToEnd)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
