// Index keys of a word with 5,000 references, in an index that also holds a catalog's worth
// of other keys (30,000 frame names, 40,000 references to 2,000 other words):
// - addKey of the 5,000th value, against the peers of the same run: the walk over every
//   suffix that adding used to take, and a single insert of a new key (the floor);
// - dropKey of the value in the middle, which moves the 2,500 after it down one suffix,
//   against the same drop made as it used to be (a delete and an insert a move).
// - the renumbering of a frame's ten marked words when its first mark is deleted (the values
//   held, then settled: each one found by a walk over the whole index), against the one
//   dropKey that the deletion used to cost the index.
// Each comes with the index's commits off (as a build runs) and on (as the reader saves).
// The index is built once per run in a temporary directory.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "base/files.h"
#include "base/modules.h"
#include "base/strings.h"
#include "store/hashindex.h"
#include "store/keys.h"
#include "store/modules.h"
#include "textbase/modules.h"

namespace {

constexpr int values = 4999;  // the word's values before the one each benchmark adds

struct Fixture {
  std::filesystem::path dir;
  int slot = -1;
  bool ready = false;
};

store::FrameAddress frameAt(int n) { return store::FrameAddress{n * 64 + 32, 1}; }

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
  f.dir = std::filesystem::temp_directory_path() / ("quillon-bench-keys-" + std::to_string(std::random_device{}()));
  std::filesystem::create_directories(f.dir);
  std::atexit([] {
    base::stopModules(indexModules);
    std::filesystem::remove_all(fixture().dir);
  });
  const std::string path = (f.dir / "catalog.ndx").string();
  if (!store::createHash(path, 120000)) std::abort();
  f.slot = store::openHash(path);
  if (f.slot < 0) std::abort();
  auto add = [&](const std::string& key, store::FrameAddress a) {
    if (store::addKey(f.slot, key, a) != 0) std::abort();
  };
  for (int i = 0; i < 30000; ++i) add("FTitle of entry " + std::to_string(i), frameAt(i));
  for (int i = 0; i < 40000; ++i) add("RKEYWORD" + std::to_string(i % 2000), frameAt(i % 30000));
  for (int i = 0; i < values; ++i) add("RLIBRARY", frameAt(i));
  f.ready = true;
  return f;
}

// The key of suffix n of the word.
std::string libraryKey(int n) { return store::suffixedKey("RLIBRARY", n); }

// Takes the value just added at suffix `values` out again, untimed.
void takeBack(benchmark::State& state, int slot) {
  state.PauseTiming();
  store::deleteHash(slot, libraryKey(values));
  if (store::hashStatus(slot) != 0) std::abort();
  state.ResumeTiming();
}

void BM_AddKey5000th(benchmark::State& state) {
  Fixture& f = fixture();
  base::setCommitOn(state.range(0) != 0);
  for (auto _ : state) {
    if (store::addKey(f.slot, "RLIBRARY", frameAt(values)) != 0) std::abort();
    takeBack(state, f.slot);
  }
  base::setCommitOn(false);
}
BENCHMARK(BM_AddKey5000th)->ArgName("commit")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The peer: the suffixes probed one after another up to the first free one, then the insert.
void BM_AddKey5000thByWalking(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    int n = 0;
    while (n < store::keySuffixes) {
      store::lookupHash(f.slot, libraryKey(n));
      if (store::hashStatus(f.slot) != 0) break;
      ++n;
    }
    store::insertHash(f.slot, libraryKey(n), frameAt(values));
    if (store::hashStatus(f.slot) != 0 || n != values) std::abort();
    takeBack(state, f.slot);
  }
}
BENCHMARK(BM_AddKey5000thByWalking)->Unit(benchmark::kMicrosecond);

// The floor: one insert of a key known to be new.
void BM_InsertOneKey(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    store::insertHash(f.slot, libraryKey(values), frameAt(values));
    if (store::hashStatus(f.slot) != 0) std::abort();
    takeBack(state, f.slot);
  }
}
BENCHMARK(BM_InsertOneKey)->Unit(benchmark::kMicrosecond);

// dropKey of the middle value of 5,000; the value goes back at the end untimed, so every
// round drops from a run of 5,000.
void BM_DropKeyMiddleOf5000(benchmark::State& state) {
  Fixture& f = fixture();
  if (store::addKey(f.slot, "RLIBRARY", frameAt(values)) != 0) std::abort();
  base::setCommitOn(state.range(0) != 0);
  for (auto _ : state) {
    state.PauseTiming();
    const store::FrameAddress middle = store::lookupHash(f.slot, libraryKey(2500));
    if (store::hashStatus(f.slot) != 0) std::abort();
    state.ResumeTiming();
    if (store::dropKey(f.slot, "RLIBRARY", middle) != 0) std::abort();
    state.PauseTiming();
    if (store::addKey(f.slot, "RLIBRARY", middle) != 0) std::abort();
    state.ResumeTiming();
  }
  base::setCommitOn(false);
  store::deleteHash(f.slot, libraryKey(values));
}
BENCHMARK(BM_DropKeyMiddleOf5000)->ArgName("commit")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The peer: the same drop as it used to be made, the middle value deleted and each later one
// inserted under the suffix below and deleted from its own (two writes a move, not one).
void BM_DropKeyByDeleteAndInsert(benchmark::State& state) {
  Fixture& f = fixture();
  if (store::addKey(f.slot, "RLIBRARY", frameAt(values)) != 0) std::abort();
  base::setCommitOn(state.range(0) != 0);
  for (auto _ : state) {
    state.PauseTiming();
    const store::FrameAddress middle = store::lookupHash(f.slot, libraryKey(2500));
    state.ResumeTiming();
    store::deleteHash(f.slot, libraryKey(2500));
    for (int m = 2501;; ++m) {
      const store::FrameAddress a = store::lookupHash(f.slot, libraryKey(m));
      if (store::hashStatus(f.slot) != 0) break;
      store::insertHash(f.slot, libraryKey(m - 1), a);
      store::deleteHash(f.slot, libraryKey(m));
    }
    state.PauseTiming();
    if (store::addKey(f.slot, "RLIBRARY", middle) != 0) std::abort();
    state.ResumeTiming();
  }
  base::setCommitOn(false);
  store::deleteHash(f.slot, libraryKey(values));
}
BENCHMARK(BM_DropKeyByDeleteAndInsert)->ArgName("commit")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A frame's ten marks, each an XRef of a word of its own; the first is deleted and the nine
// after it move down one number. Put back untimed after each round.
void BM_RenumberTenMarksAfterTheFirst(benchmark::State& state) {
  Fixture& f = fixture();
  const int32_t frame = frameAt(40000).offset;
  auto word = [](int i) { return "RMARKED" + std::to_string(i); };
  for (int i = 1; i <= 10; ++i)
    if (store::addKey(f.slot, word(i), store::FrameAddress{frame, static_cast<int16_t>(i)}) != 0) std::abort();
  const std::vector<store::MarkRun> runs = {{1, 1, 0}, {2, 10, 1}};
  base::setCommitOn(state.range(0) != 0);
  for (auto _ : state) {
    if (store::holdMarks(f.slot, frame, runs, true) != 0) std::abort();
    if (store::settleMarks(f.slot, frame, runs) != 0) std::abort();
    state.PauseTiming();
    if (store::addKey(f.slot, word(1), store::FrameAddress{frame, 1}) != 0) std::abort();
    for (int i = 2; i <= 10; ++i) {
      store::replaceHash(f.slot, store::suffixedKey(word(i), 0), store::FrameAddress{frame, static_cast<int16_t>(i)});
      if (store::hashStatus(f.slot) != 0) std::abort();
    }
    state.ResumeTiming();
  }
  base::setCommitOn(false);
  for (int i = 1; i <= 10; ++i)
    if (store::dropKey(f.slot, word(i), store::FrameAddress{frame, static_cast<int16_t>(i)}) != 0) std::abort();
}
BENCHMARK(BM_RenumberTenMarksAfterTheFirst)->ArgName("commit")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The peer: the one value of the deleted mark dropped, as Delete Mark did.
void BM_DropTheDeletedMarksValue(benchmark::State& state) {
  Fixture& f = fixture();
  const store::FrameAddress value{frameAt(40001).offset, 1};
  base::setCommitOn(state.range(0) != 0);
  for (auto _ : state) {
    state.PauseTiming();
    if (store::addKey(f.slot, "RMARKED1", value) != 0) std::abort();
    state.ResumeTiming();
    if (store::dropKey(f.slot, "RMARKED1", value) != 0) std::abort();
  }
  base::setCommitOn(false);
}
BENCHMARK(BM_DropTheDeletedMarksValue)->ArgName("commit")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
