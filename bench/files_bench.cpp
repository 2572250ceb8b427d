// File utility costs: text lines read as records and as a text file, counted strings,
// a directory listing, and finding a name given in the wrong case.
#include "base/files.h"
#include "bench/scratch.h"

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

// Times reading and name lookup in the file layer over one shared scratch directory. scratchFiles
// builds it on the first call, before that benchmark's timed loop, and later calls return the same
// path. The three reading benchmarks open and close their file in each iteration, so that cost is
// spread over the 10000 lines counted as items. main runs base::initFiles before the benchmarks
// start.
constexpr int lineCount = 10000;

// A scratch directory with a text file of 10000 lines of 60 characters, a file of 10000
// counted strings, and 500 small files.
const std::string& scratchFiles() {
  static std::string dir = [] {
    std::string d = scratch::directory();
    std::ofstream text(d + "/Lines.TXT", std::ios::binary), counted(d + "/counted", std::ios::binary);
    for (int i = 0; i < lineCount; ++i) {
      std::string line(60, static_cast<char>('a' + i % 26));
      text << line << "\r\n";
      // The length goes first as a single byte, so a line of 60 takes 61 bytes here; a line over
      // 255 would not fit this form.
      counted << static_cast<char>(line.size()) << line;
    }
    // Each stream is a temporary that closes at the end of its statement, so the 500 files are
    // never open together.
    for (int i = 0; i < 500; ++i) std::ofstream(d + "/f" + std::to_string(i) + ".qtb") << "x";
    // Returning destroys text and counted, which flushes both files before a benchmark opens them.
    return d;
  }();
  return dir;
}

void recordLines(benchmark::State& state) {
  const std::string name = scratchFiles() + "/Lines.TXT";
  std::string s;
  for (auto _ : state) {
    int h = base::openFile(name);
    // The loop has no end test: it relies on the file holding exactly lineCount lines.
    for (int i = 0; i < lineCount; ++i) base::readRecord(h, 'T', s);
    base::closeFile(h, 0);
  }
  state.SetItemsProcessed(state.iterations() * lineCount);
}
BENCHMARK(recordLines)->Unit(benchmark::kMillisecond);

void countedStrings(benchmark::State& state) {
  const std::string name = scratchFiles() + "/counted";
  std::string s;
  for (auto _ : state) {
    int h = base::openFile(name);
    for (int i = 0; i < lineCount; ++i) base::readRecord(h, 'S', s);
    base::closeFile(h, 0);
  }
  state.SetItemsProcessed(state.iterations() * lineCount);
}
BENCHMARK(countedStrings)->Unit(benchmark::kMillisecond);

void textFileLines(benchmark::State& state) {
  const std::string name = scratchFiles() + "/Lines.TXT";
  std::string s;
  for (auto _ : state) {
    base::TextFile f;
    base::openText(f, name);
    while (base::readLine(f, s)) benchmark::DoNotOptimize(s.data());
    base::closeText(f);
  }
  state.SetItemsProcessed(state.iterations() * lineCount);
}
BENCHMARK(textFileLines)->Unit(benchmark::kMillisecond);

void listDirectory(benchmark::State& state) {
  const std::string pattern = scratchFiles() + "/*.QTB";
  for (auto _ : state) {
    // findNextEntry is given nothing but info, so each listing starts from a fresh copy of the
    // pattern.
    std::string info = pattern;
    int n = 0;
    for (bool more = base::findFirstEntry(info, true); more; more = base::findNextEntry(info)) ++n;
    benchmark::DoNotOptimize(n);
  }
}
BENCHMARK(listDirectory)->Unit(benchmark::kMicrosecond);

void wrongCaseName(benchmark::State& state) {
  // The file was created as Lines.TXT, so an exact match on a case-sensitive file system misses.
  const std::string name = scratchFiles() + "/LINES.txt";
  for (auto _ : state) benchmark::DoNotOptimize(base::fileExists(name));
}
BENCHMARK(wrongCaseName)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  base::initFiles();
  return scratch::runAndClean(argc, argv);
}
