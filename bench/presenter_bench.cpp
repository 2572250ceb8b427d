// Presenter costs: bytes written for an unchanged screen, one changed cell, a full-screen
// change (and the time to compose it), and a text window scrolled by a line and paged, side by
// side with `less` showing the same text on the same pseudo terminal (libvterm checks that both
// show the same rows).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "base/errors.h"
#include "base/modules.h"
#include "bench/ptyrun.h"
#include "platform/presenter.h"
#include "screen/modules.h"
#include "screen/screen.h"

namespace {

struct Video {
  int rows = 25, cols = 80;
  std::vector<uint8_t> cells = std::vector<uint8_t>(25 * 80 * 2, 0);
  platform::PresenterFrame frame() const {
    platform::PresenterFrame f;
    f.cells = cells;
    f.rows = rows;
    f.cols = cols;
    return f;
  }
};

void randomise(Video& v, std::mt19937& rng) {
  for (auto& b : v.cells) b = static_cast<uint8_t>(rng());
}

void BM_UnchangedScreen(benchmark::State& state) {
  std::mt19937 rng(1);
  Video v;
  randomise(v, rng);
  platform::initPresenter(25, 80, true, false);
  std::string out;
  platform::presentFrame(v.frame(), out);
  std::size_t bytes = 0;
  for (auto _ : state) {
    out.clear();
    platform::presentFrame(v.frame(), out);
    bytes += out.size();
  }
  state.counters["bytes"] = benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kAvgIterations);
  platform::resetPresenter();
}
BENCHMARK(BM_UnchangedScreen);

void BM_OneCellChanged(benchmark::State& state) {
  std::mt19937 rng(2);
  Video v;
  randomise(v, rng);
  platform::initPresenter(25, 80, true, false);
  std::string out;
  platform::presentFrame(v.frame(), out);
  std::size_t bytes = 0, most = 0;
  for (auto _ : state) {
    std::size_t i = (rng() % (25 * 80)) * 2;
    v.cells[i] = static_cast<uint8_t>(v.cells[i] + 1);
    v.cells[i + 1] = static_cast<uint8_t>(rng());
    out.clear();
    platform::presentFrame(v.frame(), out);
    bytes += out.size();
    most = std::max(most, out.size());
  }
  state.counters["bytes"] = benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kAvgIterations);
  state.counters["mostBytes"] = static_cast<double>(most);
  platform::resetPresenter();
}
BENCHMARK(BM_OneCellChanged);

void BM_FullScreenChange(benchmark::State& state) {
  std::mt19937 rng(3);
  Video a, b;
  randomise(a, rng);
  randomise(b, rng);
  platform::initPresenter(25, 80, true, false);
  std::string out;
  std::size_t bytes = 0;
  bool flip = false;
  for (auto _ : state) {
    out.clear();
    platform::presentFrame((flip ? a : b).frame(), out);
    flip = !flip;
    bytes += out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes"] = benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kAvgIterations);
  platform::resetPresenter();
}
BENCHMARK(BM_FullScreenChange);

// Composing and flushing a full screen of text through the screen module (detached, so the
// flush is the composition alone).
void BM_ComposeTextScreen(benchmark::State& state) {
  platform::initPresenter(25, 80, true, false);
  std::vector<uint8_t> cells(25 * 80 * 2);
  int k = 0;
  std::string out;
  for (auto _ : state) {
    for (int r = 0; r < 25; ++r)
      for (int c = 0; c < 80; ++c) {
        std::size_t i = static_cast<std::size_t>((r * 80 + c) * 2);
        cells[i] = static_cast<uint8_t>('a' + (r + c + k) % 26);
        cells[i + 1] = static_cast<uint8_t>(0x07 + ((r + k) % 2) * 0x10);
      }
    ++k;
    platform::PresenterFrame f;
    f.cells = cells;
    f.rows = 25;
    f.cols = 80;
    out.clear();
    platform::presentFrame(f, out);
    benchmark::DoNotOptimize(out.data());
  }
  platform::resetPresenter();
}
BENCHMARK(BM_ComposeTextScreen);

// ---- side by side with less ----

std::vector<std::string> textLines() {
  std::vector<std::string> lines;
  std::mt19937 rng(4);
  static const char* words[] = {"the",   "frame", "shows", "a",      "button", "that",  "leads", "to",
                                "other", "pages", "of",    "text",   "with",   "marks", "and",   "words",
                                "found", "under", "their", "titles", "in",     "this",  "base",  "reader"};
  for (int i = 0; i < 400; ++i) {
    std::string s;
    std::size_t len = 20 + rng() % 58;
    while (s.size() < len) {
      if (!s.empty()) s += ' ';
      s += words[rng() % 24];
    }
    if (s.size() > 79) s.resize(79);
    lines.push_back(s);
  }
  return lines;
}

const char* textFile() {
  static std::string path;
  if (path.empty()) path = ptyrun::writeTextFile(textLines());
  return path.empty() ? nullptr : path.c_str();
}

// The pager run in the child: 24 rows of text over a ":" prompt row, as less shows them.
[[noreturn]] void pagerChild() {
  std::vector<std::string> lines = textLines();
  constexpr base::ModuleSet pagerModules[] = {{base::modules, base::modErrors}, {screen::modules, screen::modScreen}};
  base::startModules(pagerModules);
  screen::setCursorShape(0);
  int top = 0;
  auto show = [&](int row) {
    screen::clearArea(row, 1, 1, 80, 0x07);
    screen::writeText(row, 1, 0x07, lines[static_cast<std::size_t>(top + row - 1)]);
  };
  for (int r = 1; r <= 24; ++r) show(r);
  screen::writeText(25, 1, 0x07, ":");
  for (;;) {
    int k = screen::readKeyboard();
    if (k == 'q') base::exitProgram(0);
    if (k == 'j' && top + 24 < static_cast<int>(lines.size())) {
      ++top;
      screen::scrollArea(1, 1, 23, 80, 0x07, 1);
      show(24);
    }
    if (k == ' ' && top + 48 <= static_cast<int>(lines.size())) {
      top += 24;
      for (int r = 1; r <= 24; ++r) show(r);
    }
  }
}

using ptyrun::Pty;
using ptyrun::readQuiet;
using ptyrun::rowOf;
using ptyrun::stopPty;

bool startPty(Pty& p, bool useLess) {
  return ptyrun::startPty(p, 25, 80, useLess ? textFile() : nullptr, pagerChild, 300);
}

// Bytes per key for n presses of key, in less and in the pager.
void sideBySide(benchmark::State& state, char key, int n) {
  if (textFile() == nullptr) {
    state.SkipWithError("no temporary file");
    return;
  }
  double lessBytes = 0, ourBytes = 0;
  bool same = true;
  for (auto _ : state) {
    Pty less, ours;
    if (!startPty(less, true) || !startPty(ours, false)) {
      state.SkipWithError("no pseudo terminal");
      return;
    }
    std::size_t lb = 0, ob = 0;
    for (int i = 0; i < n; ++i) {
      if (write(less.fd, &key, 1) != 1 || write(ours.fd, &key, 1) != 1) break;
      std::size_t l0 = less.bytes, o0 = ours.bytes;
      lb += readQuiet(less, 60);
      ob += readQuiet(ours, 60);
      // QUILLON_BENCH_DUMP set: the bytes of each step, to see where they differ.
      if (std::getenv("QUILLON_BENCH_DUMP") != nullptr)
        std::fprintf(stderr, "op %d: less %zu ours %zu\n", i, less.bytes - l0, ours.bytes - o0);
    }
    for (int r = 0; r < 24; ++r) same = same && rowOf(less, r) == rowOf(ours, r);
    stopPty(less);
    stopPty(ours);
    lessBytes = static_cast<double>(lb) / n;
    ourBytes = static_cast<double>(ob) / n;
  }
  state.counters["lessBytes"] = lessBytes;
  state.counters["ourBytes"] = ourBytes;
  state.counters["ratio"] = lessBytes > 0 ? ourBytes / lessBytes : 0;
  state.counters["sameRows"] = same ? 1 : 0;
}

void BM_ScrollOneLineVsLess(benchmark::State& state) { sideBySide(state, 'j', 40); }
BENCHMARK(BM_ScrollOneLineVsLess)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_PageVsLess(benchmark::State& state) { sideBySide(state, ' ', 10); }
BENCHMARK(BM_PageVsLess)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return scratch::runAndClean(argc, argv); }
