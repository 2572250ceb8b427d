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

// Feeds cell buffers to the presenter and counts the bytes it appends to a string. The in-process
// cases bracket their frames with initPresenter and resetPresenter, because the presenter is
// global and a case must not start from the screen another one left. The side-by-side cases
// instead fork two programs into pseudo terminals, send both the same keys and count what each
// writes back. Both programs take their text from textLines(), whose fixed seed makes the parent's
// file and the child's own copy identical.
struct Video {
  int rows = 25, cols = 80;
  // Two bytes a cell, the character and then its attribute, row by row. The size is written out
  // here and does not follow rows and cols, so the three must be changed together.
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
  // This first frame is presented outside the loop, so the cost of drawing the whole screen stays
  // out of the byte count.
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
    // Doubling the cell number gives the even offset of its character byte: the last cell, 1999,
    // starts at 3998.
    std::size_t i = (rng() % (25 * 80)) * 2;
    // Adding one guarantees that the cell differs from the frame before, even at 255, which wraps
    // to 0. The attribute below is random and may come out the same.
    v.cells[i] = static_cast<uint8_t>(v.cells[i] + 1);
    v.cells[i + 1] = static_cast<uint8_t>(rng());
    out.clear();
    platform::presentFrame(v.frame(), out);
    bytes += out.size();
    // The average hides the dearest cell, so the largest single update is kept as well.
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
    // The first round shows b, then a, and so on. The two are filled independently, so nearly
    // every cell differs between consecutive frames.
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
        // With k one higher, each row holds what the row below it held in the frame before,
        // letters and attribute alike: row 0 goes from "abc" in 0x07 to "bcd" in 0x17, which was
        // row 1. Every cell still differs from its own previous content.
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

// Composing a page of a text window as the reader shows it: a title row, 23 rows of words
// of different lengths in white on blue, an elevator in the last columns and a status row;
// each frame is the next page of the text.
void BM_ComposeTextPage(benchmark::State& state) {
  platform::PresenterTerminal terminal;
  terminal.eraseChars = true;
  platform::initPresenter(25, 80, true, false, true, terminal);
  std::mt19937 rng(17);
  static const char* words[] = {"the", "frame", "shows", "a", "button", "that", "leads", "to",
                                "other", "pages", "of", "text", "with", "marks", "and", "words"};
  std::vector<std::string> lines(2400);
  for (std::string& l : lines) {
    // About one line in seven is empty; the others aim at 10 to 75 characters. The last word may
    // overshoot that, hence the cut to 76 below, which leaves column 77 blank on every row.
    std::size_t len = rng() % 7 == 0 ? 0 : 10 + rng() % 66;
    while (l.size() < len) l += std::string(l.empty() ? "" : " ") + words[rng() % 16];
    if (l.size() > 76) l.resize(76);
  }
  Video v;
  // Takes 1-based rows and columns: row 2, column 3 is byte (80 + 2) * 2 = 164.
  auto put = [&](int r, int c, char ch, uint8_t attr) {
    std::size_t i = static_cast<std::size_t>(((r - 1) * 80 + (c - 1)) * 2);
    v.cells[i] = static_cast<uint8_t>(ch);
    v.cells[i + 1] = attr;
  };
  std::size_t top = 0;
  std::string out;
  double bytes = 0;
  for (auto _ : state) {
    for (int c = 1; c <= 80; ++c) put(1, c, c < 10 ? "Long text"[c - 1] : ' ', 0x70);
    for (int r = 2; r <= 24; ++r) {
      // top grows without limit, and the modulo wraps it round the 2,400 lines, also in the middle
      // of a page.
      const std::string& l = lines[(top + static_cast<std::size_t>(r - 2)) % lines.size()];
      for (int c = 1; c <= 77; ++c) put(r, c, c <= static_cast<int>(l.size()) ? l[static_cast<std::size_t>(c - 1)] : ' ', 0x1F);
      put(r, 78, ' ', 0x1F);
      // The elevator's block moves down a row for every 100 lines and starts over after 23 rows:
      // top 230 puts it on row 4.
      put(r, 79, r == 2 + static_cast<int>(top / 100 % 23) ? '\xDB' : '\xB1', 0x17);
      put(r, 80, ' ', 0x1F);
    }
    for (int c = 1; c <= 80; ++c) put(25, c, ' ', 0x30);
    top += 23;
    platform::PresenterFrame f = v.frame();
    out.clear();
    platform::presentFrame(f, out);
    bytes += static_cast<double>(out.size());
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes"] = bytes / static_cast<double>(state.iterations());
  platform::resetPresenter();
}
BENCHMARK(BM_ComposeTextPage);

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
    // One column short of the terminal's 80, so that no line can wrap in less and shift the rows
    // being compared.
    if (s.size() > 79) s.resize(79);
    lines.push_back(s);
  }
  return lines;
}

// The file is written on the first call and its path kept in a static, so the returned pointer
// stays valid for later runs. Null means that it could not be written.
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
  // Rows are 1-based, so row 1 shows lines[top]. The row is cleared first, or a shorter line would
  // leave the tail of the old one behind.
  auto show = [&](int row) {
    screen::clearArea(row, 1, 1, 80, 0x07);
    screen::writeText(row, 1, 0x07, lines[static_cast<std::size_t>(top + row - 1)]);
  };
  for (int r = 1; r <= 24; ++r) show(r);
  screen::writeText(25, 1, 0x07, ":");
  for (;;) {
    int k = screen::readKeyboard();
    if (k == 'q') base::exitProgram(0);
    // With 400 lines the last top is 376, where row 24 shows lines[399]; one step further would
    // read past the end.
    if (k == 'j' && top + 24 < static_cast<int>(lines.size())) {
      ++top;
      screen::scrollArea(1, 1, 23, 80, 0x07, 1);
      show(24);
    }
    // A page needs 24 more full rows after the current ones, so top can be at most 352 before the
    // step. A shorter remainder is not shown and the key does nothing.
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
  // Checked before any start, because a null file name makes ptyrun::startPty run the pager child,
  // and the pager would then be compared with itself.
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
      // readQuiet returns once 60 ms pass without output, so the case's time is mostly waiting and
      // the counters are its result. Only bytes read in this loop are summed, which leaves out the
      // start-up screen.
      lb += readQuiet(less, 60);
      ob += readQuiet(ours, 60);
      // QUILLON_BENCH_DUMP set: the bytes of each step, to see where they differ.
      if (std::getenv("QUILLON_BENCH_DUMP") != nullptr)
        std::fprintf(stderr, "op %d: less %zu ours %zu\n", i, less.bytes - l0, ours.bytes - o0);
    }
    // Row 24, the prompt, is left out. The rows are compared once, after the last key, so sameRows
    // speaks for the final screen only.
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

// Forty steps end at top 40, far from the end of the text, so every key really scrolls.
void BM_ScrollOneLineVsLess(benchmark::State& state) { sideBySide(state, 'j', 40); }
BENCHMARK(BM_ScrollOneLineVsLess)->Iterations(1)->Unit(benchmark::kMillisecond);

// Ten pages end at top 240, within the 376 limit, so no press is ignored by the pager.
void BM_PageVsLess(benchmark::State& state) { sideBySide(state, ' ', 10); }
BENCHMARK(BM_PageVsLess)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return scratch::runAndClean(argc, argv); }
