// Line list costs at the largest list size: append and walk, sort, find.
#include "base/errors.h"
#include "base/lists.h"

#include <benchmark/benchmark.h>

#include <random>
#include <string>

namespace {

void setUp() {
  base::initErrors();
  base::initParts();
  base::initLists();
}

void tearDown() {
  base::resetLists();
  base::resetParts();
  base::resetErrors();
}

// A list of 32767 lines of 20 to 60 random letters, with a key planted in the last line.
int randomList() {
  std::mt19937 rng(1);
  base::newList();
  std::string s;
  for (int i = 0; i < base::maxListLines; ++i) {
    s.assign(20 + rng() % 41, ' ');
    for (char& c : s) c = static_cast<char>('a' + rng() % 26);
    if (i == base::maxListLines - 1) s += "NEEDLE";
    base::newLine(s);
    base::nextLine();
  }
  return base::whichList();
}

void BM_AppendAndWalk(benchmark::State& state) {
  setUp();
  const std::string line(40, 'x');
  for (auto _ : state) {
    base::newList();
    for (int i = 0; i < base::maxListLines; ++i) {
      base::newLine(line);
      base::nextLine();
    }
    base::headLine();
    std::string s;
    while (base::aNextLine()) {
      base::getLine(s);
      base::nextLine();
    }
    benchmark::DoNotOptimize(s);
    base::removeList(base::whichList());
  }
  tearDown();
}
BENCHMARK(BM_AppendAndWalk)->Unit(benchmark::kMillisecond);

void BM_SortList(benchmark::State& state) {
  setUp();
  for (auto _ : state) {
    state.PauseTiming();
    const int h = randomList();
    state.ResumeTiming();
    base::sortList(h);
    state.PauseTiming();
    base::removeList(h);
    state.ResumeTiming();
  }
  tearDown();
}
BENCHMARK(BM_SortList)->Unit(benchmark::kMillisecond);

void BM_FindInList(benchmark::State& state) {
  setUp();
  randomList();
  for (auto _ : state) {
    base::headLine();
    int column = 1;
    benchmark::DoNotOptimize(base::findInList("needle", 1, column, base::FindOptions().set(base::findIgnoreCase)));
  }
  tearDown();
}
BENCHMARK(BM_FindInList)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
