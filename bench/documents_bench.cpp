// qlread on an info manual of the machine (coreutils.info.gz) against less on the same
// manual's text, each in its own pseudo terminal of 80 x 25 fed into libvterm: the time from
// the start of the program to the last byte of its first screen. qlread's first open of the
// manual imports it into a fresh user's folder (parsing, building the textbase and its search
// index, the import record); a later open finds it in step and opens it at once. less is
// given the manual already decompressed. The three go round-robin, and the ratios are the
// medians of the per-round ratios.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/ptyrun.h"
#include "bench/scratch.h"

namespace {

using Clock = std::chrono::steady_clock;
using ptyrun::Pty;

constexpr int rows = 25, cols = 80;
const std::string binDir = QUILLON_BIN_DIR;
const std::string dataDir = QUILLON_SHIPPED_DATA;
const std::string manual = "/usr/share/info/coreutils.info.gz";

// The user's folder the next qlread child is given.
std::string userData;

[[noreturn]] void qlreadChild() {
  setenv("QUILLON_NO_PAUSE", "1", 1);
  setenv("QUILLON_DATA_DIR", dataDir.c_str(), 1);
  setenv("XDG_DATA_HOME", userData.c_str(), 1);
  unsetenv("LC_ALL");
  unsetenv("LC_CTYPE");
  std::string program = binDir + "/qlread";
  execl(program.c_str(), program.c_str(), manual.c_str(), static_cast<char*>(nullptr));
  _exit(127);
}

bool screenHolds(Pty& p, const std::string& text) {
  for (int r = 0; r < p.rows; ++r) {
    if (ptyrun::rowOf(p, r).find(text) != std::string::npos) return true;
  }
  return false;
}

// Starts the program and reads until text is on the screen and the terminal has then been
// quiet for 150 ms: microseconds from the start to the last byte, or -1.
double firstScreen(Pty& p, const char* lessFile, void (*child)(), const std::string& text) {
  auto start = Clock::now();
  if (!ptyrun::startPty(p, rows, cols, lessFile, child, 50)) return -1;
  while (!screenHolds(p, text)) {
    if (std::chrono::duration<double>(Clock::now() - start).count() > 20) return -1;
    ptyrun::readQuiet(p, 50);
  }
  ptyrun::readQuiet(p, 150);
  return std::chrono::duration<double, std::micro>(p.lastByte - start).count();
}

// Ends the program with its quit key and waits for it.
void quit(Pty& p, const std::string& key) {
  if (write(p.fd, key.data(), key.size()) != static_cast<ssize_t>(key.size())) {
  }
  for (int i = 0; i < 40 && waitpid(p.pid, nullptr, WNOHANG) != p.pid; ++i) ptyrun::readQuiet(p, 50);
  kill(p.pid, SIGKILL);
  waitpid(p.pid, nullptr, 0);
  close(p.fd);
  vterm_free(p.vt);
}

double median(std::vector<double> v) {
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void BM_OpenInfoManual(benchmark::State& state) {
  constexpr int rounds = 9;
  std::string dir = scratch::directory();
  const std::string text = dir + "/coreutils.info";
  if (dir.empty() || access(manual.c_str(), R_OK) != 0 ||
      std::system(("gzip -dc '" + manual + "' > '" + text + "'").c_str()) != 0) {
    state.SkipWithError("no coreutils manual to read");
    return;
  }
  std::vector<double> lessOpen, firstOpen, laterOpen, firstRatios, laterRatios;
  for (auto _ : state) {
    for (int i = 0; i < rounds; ++i) {
      userData = dir + "/user" + std::to_string(i);
      Pty less, first, later;
      double lo = firstScreen(less, text.c_str(), nullptr, "This is coreutils.info");
      quit(less, "q");
      double fo = firstScreen(first, nullptr, qlreadChild, "coreutils.Top");
      quit(first, "\033[1;3P");  // Alt+F1
      double oo = firstScreen(later, nullptr, qlreadChild, "coreutils.Top");
      quit(later, "\033[1;3P");
      if (lo < 0 || fo < 0 || oo < 0) {
        state.SkipWithError("a program did not show the manual");
        return;
      }
      lessOpen.push_back(lo);
      firstOpen.push_back(fo);
      laterOpen.push_back(oo);
      firstRatios.push_back(fo / lo);
      laterRatios.push_back(oo / lo);
    }
  }
  state.counters["lessOpenUs"] = median(lessOpen);
  state.counters["qlreadFirstOpenUs"] = median(firstOpen);
  state.counters["qlreadLaterOpenUs"] = median(laterOpen);
  state.counters["firstRatio"] = median(firstRatios);
  state.counters["laterRatio"] = median(laterRatios);
}
BENCHMARK(BM_OpenInfoManual)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return scratch::runAndClean(argc, argv); }
