// Hash index lookups of present keys with a warm page cache, side by side with tinycdb's
// memory-mapped lookup on the same 100,000 keys and values, probed in the same shuffled
// order. Two key sets: frame names of 4 to 24 random letters (most lookups visit one
// bucket), and names that differ only in a number, which the index's hash (a shifted byte
// sum) spreads over few buckets, so that lookups walk overflow chains: the worst case the
// file format allows. The indexes are built once per run in a temporary directory.
#include <benchmark/benchmark.h>

#include <cdb.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "base/files.h"
#include "base/modules.h"
#include "base/strings.h"
#include "bench/scratch.h"
#include "store/address.h"
#include "store/hashindex.h"
#include "store/modules.h"
#include "textbase/modules.h"

namespace {

constexpr int keyCount = 100000;

struct KeySet {
  std::vector<std::string> keys;  // the keys in probe order
  int slot = -1;                  // the open index holding them
  struct cdb db{};                // the same keys and values in a constant database
};

struct Fixture {
  KeySet names;                    // random letters
  KeySet numbered;                 // one text and a number
  std::vector<std::string> absent; // keys stored in neither
  bool ready = false;
};

void build(KeySet& set, const std::filesystem::path& dir, const std::string& name) {
  const std::string ndx = (dir / (name + ".ndx")).string();
  const std::string cdbPath = (dir / (name + ".cdb")).string();
  if (!store::createHash(ndx, keyCount)) std::abort();
  set.slot = store::openHash(ndx);
  if (set.slot < 0) std::abort();
  const int out = base::createFile(cdbPath);
  struct cdb_make maker;
  cdb_make_start(&maker, out);
  for (std::size_t i = 0; i < set.keys.size(); ++i) {
    const store::FrameAddress a{static_cast<int32_t>(32 + i * 100), static_cast<int16_t>(i % 30)};
    const std::string& k = set.keys[i];
    store::insertHash(set.slot, k, a);
    if (store::hashStatus(set.slot) != 0) std::abort();
    uint8_t value[store::addressBytes];
    store::packAddress(a, value);
    cdb_make_add(&maker, k.data(), static_cast<unsigned>(k.size()), value, sizeof value);
  }
  cdb_make_finish(&maker);
  base::closeFile(out, 0);
  if (cdb_init(&set.db, base::openFile(cdbPath)) != 0) std::abort();
  std::shuffle(set.keys.begin(), set.keys.end(), std::mt19937(12345));
}

// The hash index over the files it stands on.
constexpr base::ModuleSet indexModules[] = {
    {base::modules, base::modStrings | base::modFiles},
    {store::modules, store::modHash},
};

Fixture& fixture() {
  static Fixture f;
  if (f.ready) return f;
  base::startModules(indexModules);
  base::setCommitOn(false);
  const std::filesystem::path dir = scratch::directory();

  std::mt19937 random(1);
  std::vector<std::string> seen;
  while (f.names.keys.size() < keyCount) {
    std::string k = "F";
    const int length = 4 + static_cast<int>(random() % 21);
    for (int i = 0; i < length; ++i) k += static_cast<char>('A' + random() % 26);
    f.names.keys.push_back(k);
    if (f.names.keys.size() == keyCount) {  // drop the rare repeats and top up
      std::sort(f.names.keys.begin(), f.names.keys.end());
      f.names.keys.erase(std::unique(f.names.keys.begin(), f.names.keys.end()), f.names.keys.end());
    }
  }
  for (int i = 0; i < keyCount; ++i) {
    f.numbered.keys.push_back("FFRAMENUMBER" + std::to_string(i * 7919 % 1000003));
    f.absent.push_back("RMISSINGWORD" + std::to_string(i) + "0000");
  }
  build(f.names, dir, "names");
  build(f.numbered, dir, "numbered");
  f.ready = true;
  return f;
}

// tinycdb's lookup of k: the offset of its value, 0 when absent.
int32_t cdbOffset(KeySet& set, const std::string& k) {
  if (cdb_find(&set.db, k.data(), static_cast<unsigned>(k.size())) <= 0) return 0;
  return store::unpackAddress(static_cast<const uint8_t*>(cdb_getdata(&set.db))).offset;
}

// The per-turn times of both sides and their ratios, reported as medians.
struct Turns {
  std::vector<double> ours, theirs, ratios;
  void add(double a, double b) {
    ours.push_back(a);
    theirs.push_back(b);
    ratios.push_back(a / b);
  }
  void report(benchmark::State& state) const {
    auto median = [](std::vector<double> v) {
      std::sort(v.begin(), v.end());
      return v.empty() ? 0.0 : v[v.size() / 2];
    };
    state.counters["indexNs"] = median(ours);
    state.counters["cdbNs"] = median(theirs);
    state.counters["ratio"] = median(ratios);
  }
};

void lookupIndex(benchmark::State& state, KeySet Fixture::*which) {
  KeySet& set = fixture().*which;
  std::size_t i = 0;
  int32_t sum = 0;
  for (auto _ : state) {
    sum += store::lookupHash(set.slot, set.keys[i]).offset;
    if (++i == set.keys.size()) i = 0;
  }
  if (store::hashStatus(set.slot) != 0) state.SkipWithError("a key was missing");
  benchmark::DoNotOptimize(sum);
}

void lookupCdb(benchmark::State& state, KeySet Fixture::*which) {
  KeySet& set = fixture().*which;
  std::size_t i = 0;
  int32_t sum = 0;
  for (auto _ : state) {
    sum += cdbOffset(set, set.keys[i]);
    if (++i == set.keys.size()) i = 0;
  }
  benchmark::DoNotOptimize(sum);
}

void lookupIndexAbsent(benchmark::State& state) {
  Fixture& f = fixture();
  std::size_t i = 0;
  int32_t sum = 0;
  for (auto _ : state) {
    sum += store::lookupHash(f.names.slot, f.absent[i]).offset;
    if (++i == f.absent.size()) i = 0;
  }
  benchmark::DoNotOptimize(sum);
}

// Both lookups on the same keys in turns (of the argument's number of keys), timed turn by
// turn, so that a machine loaded by other work slows both alike: the median time of a lookup
// of each and the median of the per-turn ratios. Here each turn finds the processor's caches
// full of the other's data, unlike the warm lookups above, where each runs alone.
void lookupRatio(benchmark::State& state, KeySet Fixture::*which) {
  using Clock = std::chrono::steady_clock;
  KeySet& set = fixture().*which;
  const auto turn = static_cast<std::size_t>(state.range(0));
  Turns turns;
  std::size_t i = 0;
  int32_t sum = 0;
  for (auto _ : state) {
    const std::size_t from = i;
    auto t0 = Clock::now();
    for (std::size_t n = 0; n < turn; ++n) sum += store::lookupHash(set.slot, set.keys[(from + n) % set.keys.size()]).offset;
    auto t1 = Clock::now();
    for (std::size_t n = 0; n < turn; ++n) sum += cdbOffset(set, set.keys[(from + n) % set.keys.size()]);
    auto t2 = Clock::now();
    i = (from + turn) % set.keys.size();
    turns.add(std::chrono::duration<double, std::nano>(t1 - t0).count() / turn,
              std::chrono::duration<double, std::nano>(t2 - t1).count() / turn);
  }
  if (store::hashStatus(set.slot) != 0) state.SkipWithError("a key was missing");
  benchmark::DoNotOptimize(sum);
  turns.report(state);
}

// As lookupRatio, but each side runs its turn twice and only the second is timed: each timed
// turn finds its own data in the caches, as a lookup run alone does, while the pairing in
// time keeps a loaded machine from favouring one side.
void lookupWarmRatio(benchmark::State& state, KeySet Fixture::*which) {
  using Clock = std::chrono::steady_clock;
  KeySet& set = fixture().*which;
  Turns turns;
  int32_t sum = 0;
  auto index = [&] {
    for (const std::string& k : set.keys) sum += store::lookupHash(set.slot, k).offset;
  };
  auto cdb = [&] {
    for (const std::string& k : set.keys) sum += cdbOffset(set, k);
  };
  for (auto _ : state) {
    index();
    auto t0 = Clock::now();
    index();
    auto t1 = Clock::now();
    cdb();
    auto t2 = Clock::now();
    cdb();
    auto t3 = Clock::now();
    const double n = static_cast<double>(set.keys.size());
    turns.add(std::chrono::duration<double, std::nano>(t1 - t0).count() / n,
              std::chrono::duration<double, std::nano>(t3 - t2).count() / n);
  }
  if (store::hashStatus(set.slot) != 0) state.SkipWithError("a key was missing");
  benchmark::DoNotOptimize(sum);
  turns.report(state);
}

BENCHMARK_CAPTURE(lookupWarmRatio, names, &Fixture::names)->Iterations(31);
BENCHMARK_CAPTURE(lookupWarmRatio, numbered, &Fixture::numbered)->Iterations(11);
BENCHMARK_CAPTURE(lookupRatio, names, &Fixture::names)->Arg(2048)->Arg(100000)->Iterations(100);
BENCHMARK_CAPTURE(lookupRatio, numbered, &Fixture::numbered)->Arg(2048)->Arg(100000)->Iterations(50);
BENCHMARK_CAPTURE(lookupIndex, names, &Fixture::names);
BENCHMARK_CAPTURE(lookupCdb, names, &Fixture::names);
BENCHMARK_CAPTURE(lookupIndex, numbered, &Fixture::numbered);
BENCHMARK_CAPTURE(lookupCdb, numbered, &Fixture::numbered);
BENCHMARK(lookupIndexAbsent);

}  // namespace

int main(int argc, char** argv) { return scratch::runAndClean(argc, argv); }
