// qlread through a pseudo terminal: the time from the first byte of a key (F9 on a button,
// F4 Backtrack) to the new frame fully on the emulated screen, on a two-frame textbase and on
// a 30,000-frame one built by qlbase; and the reader's resident memory with the large one
// open. Frames lie over a background frame. Each benchmark runs 100 key presses of each kind and reports their medians.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/fixture.h"
#include "tests/support/harness.h"

namespace {

const std::string binDir = QUILLON_BIN_DIR;

std::string buildBase(int frames) {
  std::string dir = fixture::tempDir();
  // Every frame over a background with corner markers, as the shipped guide has it.
  std::string src = "#O Bench\n#F Page\n\n== Bench ==\n\u00ab\n\n\n" + std::string(70, ' ') + "\u00bb\n";
  src += "#MARKUP ON\n#DEFAULT Background = Page\n";
  src += "#F Start\n\n#REF start\n[[Onward->Target]] leads on.\nStart frame text.\n";
  src += "#F Target\n\nTarget frame text.\n";
  for (int i = 1; i < frames - 1; ++i) {
    src += "#F Frame" + std::to_string(i) + "\n#REF word" + std::to_string(i % 500) + "\n\nFiller frame " +
           std::to_string(i) + " with a line of text.\nAnd a second line.\n";
  }
  fixture::writeFileBytes(dir + "/bench.src", src);
  std::string cmd = "cd '" + dir + "' && '" + binDir + "/qlbase' build bench.src bench >/dev/null";
  if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "qlbase build failed in %s\n", dir.c_str());
  return dir;
}

long residentKiB(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return -1;
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Microseconds from sending key to text being on the screen.
double timeKey(harness::Terminal& t, std::string_view key, std::string_view text) {
  auto start = std::chrono::steady_clock::now();
  harness::sendKey(t, key);
  if (!harness::waitForText(t, text, 5000)) return -1;
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
}

void followAndBacktrack(benchmark::State& state) {
  int frames = static_cast<int>(state.range(0));
  std::string dir = buildBase(frames);
  std::vector<double> follow, back;
  long rss = 0;
  for (auto _ : state) {
    harness::Terminal t;
    if (!harness::start(t, binDir + "/qlread", {"bench", "start"}, 25, 80,
                        {"QUILLON_NO_PAUSE=1", "XDG_DATA_HOME=" + dir + "/userdata"}, dir) ||
        !harness::waitForText(t, "Start frame text.", 5000)) {
      state.SkipWithError("qlread did not start");
      break;
    }
    harness::waitQuiet(t, 100);
    for (int i = 0; i < 100; ++i) {
      follow.push_back(timeKey(t, "F9", "Target frame text."));
      harness::waitQuiet(t, 20);
      back.push_back(timeKey(t, "F4", "Start frame text."));
      harness::waitQuiet(t, 20);
      if (follow.back() < 0 || back.back() < 0) {
        state.SkipWithError("a frame did not appear");
        break;
      }
    }
    rss = residentKiB(t.pid);
    harness::stop(t);
  }
  state.counters["follow_median_us"] = median(follow);
  state.counters["backtrack_median_us"] = median(back);
  state.counters["rss_kib"] = static_cast<double>(rss);
  std::string rm = "rm -rf '" + dir + "'";
  if (std::system(rm.c_str()) != 0) std::fprintf(stderr, "could not remove %s\n", dir.c_str());
}
BENCHMARK(followAndBacktrack)->Arg(2)->Arg(30000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
