// Line list costs at the largest list size: append and walk, sort, find.
#include "base/errors.h"
#include "base/lists.h"
#include "base/modules.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr base::ModuleSet listModules[] = {{base::modules, base::modErrors | base::modParts | base::modLists}};

void setUp() { base::startModules(listModules); }

void tearDown() { base::stopModules(listModules); }

// 32767 lines of one of two shapes: 20 to 60 random letters, with a key planted in the last
// line; or quilmix's name list (DEL, kind, DEL, name, DEL, count) of package-like names,
// where a quarter begin "lib" and the first eight bytes often tie.
std::vector<std::string> sampleLines(int shape) {
  std::mt19937 rng(1);
  std::vector<std::string> lines;
  std::string s;
  for (int i = 0; i < base::maxListLines; ++i) {
    if (shape == 0) {
      s.assign(20 + rng() % 41, ' ');
      for (char& c : s) c = static_cast<char>('a' + rng() % 26);
      if (i == base::maxListLines - 1) s += "NEEDLE";
    } else {
      s = rng() % 4 == 0 ? "lib" : "";
      for (std::size_t k = 4 + rng() % 12; k > 0; --k) s += static_cast<char>('a' + rng() % 26);
      s = "\x7f" "1\x7f" + s + "\x7f" "1";
    }
    lines.push_back(s);
  }
  return lines;
}

int makeList(const std::vector<std::string>& lines) {
  base::newList();
  for (const std::string& s : lines) {
    base::newLine(s);
    base::nextLine();
  }
  return base::whichList();
}

int randomList() { return makeList(sampleLines(0)); }

// sortList as it was before issue 17: the selection sort's order through a tournament tree
// over the positions (about 30 comparisons a line), here on the texts without the ring.
void tournamentSort(std::vector<std::string_view>& texts) {
  const std::size_t n = texts.size();
  std::size_t leaves = 1;
  while (leaves < n) leaves *= 2;
  constexpr std::size_t none = SIZE_MAX;
  std::vector<std::size_t> tree(2 * leaves, none);
  auto better = [&](std::size_t a, std::size_t b) {
    if (a == none) return b;
    if (b == none) return a;
    const int c = base::compareLines(texts[a], texts[b]);
    return (c < 0 || (c == 0 && a < b)) ? a : b;
  };
  auto update = [&](std::size_t pos, bool retired) {
    std::size_t k = leaves + pos;
    tree[k] = retired ? none : pos;
    for (k /= 2; k >= 1; k /= 2) tree[k] = better(tree[2 * k], tree[2 * k + 1]);
  };
  for (std::size_t i = 0; i < n; ++i) tree[leaves + i] = i;
  for (std::size_t k = leaves - 1; k >= 1; --k) tree[k] = better(tree[2 * k], tree[2 * k + 1]);
  for (std::size_t i = 0; i + 1 < n; ++i) {
    const std::size_t j = tree[1];
    if (j != i) {
      std::swap(texts[i], texts[j]);
      update(j, false);
    }
    update(i, true);
  }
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

// The three sorts of one run on the same lines (range(0) the shape): sortList itself, the
// tournament it replaced, and std::stable_sort with the same comparison as the peer.
void BM_SortList(benchmark::State& state) {
  setUp();
  const std::vector<std::string> lines = sampleLines(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    const int h = makeList(lines);
    state.ResumeTiming();
    base::sortList(h);
    state.PauseTiming();
    base::removeList(h);
    state.ResumeTiming();
  }
  tearDown();
}
BENCHMARK(BM_SortList)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// One sort of the sample's texts per iteration, on a fresh copy.
void sortTexts(benchmark::State& state, void (*sort)(std::vector<std::string_view>&)) {
  const std::vector<std::string> lines = sampleLines(static_cast<int>(state.range(0)));
  const std::vector<std::string_view> texts(lines.begin(), lines.end());
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<std::string_view> v = texts;
    state.ResumeTiming();
    sort(v);
    benchmark::DoNotOptimize(v.data());
  }
}

void BM_SortTournamentBefore(benchmark::State& state) { sortTexts(state, tournamentSort); }
BENCHMARK(BM_SortTournamentBefore)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void stableSort(std::vector<std::string_view>& v) {
  std::stable_sort(v.begin(), v.end(), [](std::string_view a, std::string_view b) { return base::compareLines(a, b) < 0; });
}
void BM_SortStdStableSort(benchmark::State& state) { sortTexts(state, stableSort); }
BENCHMARK(BM_SortStdStableSort)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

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
