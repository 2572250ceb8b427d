// Paging through a 32,000-line frame text with the text engine and the editor's page-down
// command: the time per page in-process (detached screen), and the bytes written per page to
// a terminal through the presenter, side by side with `less` paging through the same text on
// the same kind of pseudo terminal in the same run.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "base/errors.h"
#include "bench/ptyrun.h"
#include "base/lists.h"
#include "base/modules.h"
#include "base/strings.h"
#include "base/translate.h"
#include "display/editor.h"
#include "display/engine.h"
#include "display/modules.h"
#include "display/prefs.h"
#include "screen/keycodes.h"
#include "screen/modules.h"
#include "screen/screen.h"
#include "screen/windows.h"

namespace {

constexpr int textLineCount = 32000;
constexpr int rows = 25, cols = 80;
constexpr int pageRows = rows - 1;  // less keeps the last row for its prompt; so do we
const char pageDown = static_cast<char>(screen::keyPageDown);

std::vector<std::string> textLines() {
  std::vector<std::string> lines;
  std::mt19937 rng(7);
  static const char* words[] = {"the",   "frame", "shows", "a",      "button", "that",  "leads", "to",
                                "other", "pages", "of",    "text",   "with",   "marks", "and",   "words",
                                "found", "under", "their", "titles", "in",     "this",  "base",  "reader"};
  for (int i = 0; i < textLineCount; ++i) {
    std::string s;
    std::size_t len = 10 + rng() % 68;
    while (s.size() < len) {
      if (!s.empty()) s += ' ';
      s += words[rng() % 24];
    }
    if (s.size() > 79) s.resize(79);
    if (rng() % 7 == 0) s.clear();  // paragraphs
    lines.push_back(s);
  }
  return lines;
}

// The modules the text view needs, on a screen of rows by cols without a terminal, or on the
// terminal.
constexpr uint32_t viewBase = base::modErrors | base::modParts | base::modTranslate | base::modStrings | base::modLists;
constexpr uint32_t viewDisplay = display::modPrefs | display::modEditor;
constexpr base::ModuleSet detachedView[] = {
    {base::modules, viewBase},
    {screen::modules, screen::modDetachedScreen | screen::modWindows},
    {display::modules, viewDisplay},
};
constexpr base::ModuleSet terminalView[] = {
    {base::modules, viewBase},
    {screen::modules, screen::modScreen | screen::modWindows},
    {display::modules, viewDisplay},
};
static_assert(rows == 25 && cols == 80, "the detached screen is 25 by 80");

// Those modules, the text in a list, a window of pageRows rows showing it.
void setUpView(bool detached) {
  if (detached)
    base::startModules(detachedView);
  else
    base::startModules(terminalView);
  base::newList();
  for (const std::string& s : textLines()) {
    base::tailLine();
    base::newLine(s);
  }
  base::headLine();
  screen::openWindow(1, 1, pageRows, cols, 0x07, 0x07, 0);
  screen::setWindowTag(base::whichList());
  screen::setMargins(1, 1);
  display::redrawView(true);
}

void BM_PageDownInProcess(benchmark::State& state) {
  setUpView(true);
  long pages = 0;
  for (auto _ : state) {
    if (base::whichLine() >= base::nrLines()) {
      state.PauseTiming();
      display::runCommands(std::string(1, static_cast<char>(screen::keyCtrlPageUp)));  // back to the first line
      state.ResumeTiming();
    }
    display::runCommands(std::string(1, pageDown));
    ++pages;
  }
  state.counters["pages"] = static_cast<double>(pages);
  state.SetItemsProcessed(pages);
  base::stopModules(detachedView);
}
BENCHMARK(BM_PageDownInProcess)->Unit(benchmark::kMicrosecond);

// ---- side by side with less, through a pseudo terminal ----

const char* textFile() {
  static std::string path;
  if (path.empty()) path = ptyrun::writeTextFile(textLines());
  return path.empty() ? nullptr : path.c_str();
}

// The child: the text view on the terminal, a space pages down, q ends.
[[noreturn]] void viewChild() {
  setUpView(false);
  screen::setCursorShape(0);
  screen::writeText(rows, 1, 0x07, ":");
  for (;;) {
    int k = screen::readKeyboard();
    if (k == 'q') base::exitProgram(0);
    if (k == ' ') display::runCommands(std::string(1, pageDown));
  }
}

using ptyrun::Pty;
using ptyrun::readQuiet;
using ptyrun::rowOf;
using ptyrun::stopPty;

bool startPty(Pty& p, bool useLess) {
  return ptyrun::startPty(p, rows, cols, useLess ? textFile() : nullptr, viewChild, 500);
}

// Pages both down to the end of the text, one space at a time; bytes per page.
void BM_PageToTheEndVsLess(benchmark::State& state) {
  if (textFile() == nullptr) {
    state.SkipWithError("no temporary file");
    return;
  }
  const int pages = (textLineCount + pageRows - 1) / pageRows;
  double lessBytes = 0, ourBytes = 0;
  int sameRows = 0;
  for (auto _ : state) {
    Pty less, ours;
    if (!startPty(less, true) || !startPty(ours, false)) {
      state.SkipWithError("no pseudo terminal");
      return;
    }
    std::size_t l0 = less.bytes, o0 = ours.bytes;
    for (int i = 0; i < pages; ++i) {
      if (write(less.fd, " ", 1) != 1 || write(ours.fd, " ", 1) != 1) break;
      readQuiet(less, 4);
      readQuiet(ours, 4);
    }
    readQuiet(less, 300);
    readQuiet(ours, 300);
    lessBytes = static_cast<double>(less.bytes - l0) / pages;
    ourBytes = static_cast<double>(ours.bytes - o0) / pages;
    sameRows = 0;
    for (int r = 0; r < pageRows; ++r) sameRows += rowOf(less, r) == rowOf(ours, r) ? 1 : 0;
    stopPty(less);
    stopPty(ours);
  }
  state.counters["pages"] = pages;
  state.counters["lessBytesPerPage"] = lessBytes;
  state.counters["ourBytesPerPage"] = ourBytes;
  state.counters["ratio"] = lessBytes > 0 ? ourBytes / lessBytes : 0;
  state.counters["sameRowsAtEnd"] = sameRows;
}
BENCHMARK(BM_PageToTheEndVsLess)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return scratch::runAndClean(argc, argv); }
