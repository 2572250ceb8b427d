// qlread itself against less, in one run: both read the same long text (for qlread a textbase
// of one frame built by qlbase, for less the same lines in a file), each in its own pseudo
// terminal of 80 x 25 fed into libvterm. Measured:
// - a one-line scroll (Ctrl+Down, and Down with the cursor on the last row, against less's j)
//   and a page (PgDn against less's space):
//   the bytes each writes, and the time from the key to the last byte of the answer; the keys
//   go round-robin, one to each program in turn, and the time ratio is the median of the
//   per-pair ratios; beside the times, the CPU time each process spent on a key (the
//   scheduler's own account of the process, so what the machine's load does to the wake-up
//   is left out) and, where the processor's counters can be read, its instructions and cycles
//   a key, each as the median of the keys and the median of the per-pair ratios;
// - after the keys, qlread's screen is compared cell by cell with what a full repaint of the
//   same screen shows (the terminal grows by a row, which makes the reader clear and paint
//   everything without laying anything out again: its screen stays 80 x 25), and its text
//   rows with the text's lines and with less's rows;
// - an idle stretch: the times each process was switched to (voluntary and involuntary
//   context switches, from /proc) and the system calls qlread's terminal session counts itself
//   (QUILLON_CALL_COUNT), both per second.
// QUILLON_BENCH_DUMP set prints the bytes of every answer, escaped, on standard error.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <linux/perf_event.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/ptyrun.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int rows = 25, cols = 80;
constexpr int textLines = 3000;
const std::string binDir = QUILLON_BIN_DIR;
const std::string dataDir = QUILLON_SHIPPED_DATA;

// Lines of words, at most 76 characters so that each fits qlread's text window whole (the
// elevator takes the last columns), with an empty line now and then as between paragraphs.
std::vector<std::string> makeLines(int count = textLines) {
  std::vector<std::string> lines;
  std::mt19937 rng(17);
  static const char* words[] = {"the",   "frame", "shows", "a",      "button", "that",  "leads", "to",
                                "other", "pages", "of",    "text",   "with",   "marks", "and",   "words",
                                "found", "under", "their", "titles", "in",     "this",  "base",  "reader"};
  for (int i = 0; i < count; ++i) {
    std::string s;
    std::size_t len = 10 + rng() % 66;
    while (s.size() < len) {
      if (!s.empty()) s += ' ';
      s += words[rng() % 24];
    }
    if (s.size() > 76) s.resize(76);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    if (rng() % 7 == 0 && i + 1 < count) s.clear();
    lines.push_back(s);
  }
  return lines;
}

struct Texts {
  std::string dir;                 // scratch directory holding both
  std::string lessFile;            // the lines for less
  std::vector<std::string> lines;  // the lines themselves
  bool ok = false;                 // the textbase was built
};

// The textbase "long" of one frame of count lines, and the same lines for less.
Texts makeTexts(int count) {
  Texts t;
  std::vector<std::string> lines = makeLines(count);
  t.lines = lines;
  t.lessFile = ptyrun::writeTextFile(lines);
  if (t.lessFile.empty()) return t;
  t.dir = t.lessFile.substr(0, t.lessFile.rfind('/'));
  std::string src = "#O Bench\n#F Long\n\n";
  for (const std::string& l : lines) src += l + "\n";
  std::ofstream(t.dir + "/long.src") << src;
  std::string cmd = "cd '" + t.dir + "' && '" + binDir + "/qlbase' build long.src long >/dev/null";
  t.ok = std::system(cmd.c_str()) == 0;
  return t;
}

const Texts& texts() {
  static Texts t = makeTexts(textLines);
  return t;
}

std::string callFile() { return texts().dir + "/calls.txt"; }

// The child of the qlread side: the reader on the textbase, with the shipped preferences.
[[noreturn]] void runQlread(const Texts& t) {
  if (chdir(t.dir.c_str()) != 0) _exit(126);
  setenv("QUILLON_NO_PAUSE", "1", 1);
  setenv("QUILLON_DATA_DIR", dataDir.c_str(), 1);
  setenv("QUILLON_CALL_COUNT", (t.dir + "/calls.txt").c_str(), 1);
  unsetenv("LC_ALL");
  unsetenv("LC_CTYPE");
  std::string program = binDir + "/qlread";
  execl(program.c_str(), program.c_str(), "long", static_cast<char*>(nullptr));
  _exit(127);
}

[[noreturn]] void qlreadChild() { runQlread(texts()); }

using ptyrun::Pty;

bool startBoth(Pty& less, Pty& ours) {
  if (!texts().ok) return false;
  unsetenv("LC_ALL");
  unsetenv("LC_CTYPE");
  return ptyrun::startPty(less, rows, cols, texts().lessFile.c_str(), nullptr, 500) &&
         ptyrun::startPty(ours, rows, cols, nullptr, qlreadChild, 500);
}

void quitQlread(Pty& p) {
  const char altF1[] = "\033[1;3P";
  if (write(p.fd, altF1, sizeof altF1 - 1) < 0) {
  }
  ptyrun::readQuiet(p, 300);
  kill(p.pid, SIGKILL);
  waitpid(p.pid, nullptr, 0);
  close(p.fd);
  vterm_free(p.vt);
}

void dump(const char* who, const std::string& bytes) {
  std::string s;
  for (unsigned char c : bytes) {
    if (c == 0x1B) s += "\\e";
    else if (c < 0x20) s += "^" + std::string(1, static_cast<char>(c + 64));
    else s += static_cast<char>(c);
  }
  std::fprintf(stderr, "%s %zu: %s\n", who, bytes.size(), s.c_str());
}

// The CPU time a process has had so far, in nanoseconds, summed over its threads from the
// scheduler's account (/proc/PID/task/*/schedstat); -1 when it cannot be read.
double cpuNanos(pid_t pid) {
  std::string dir = "/proc/" + std::to_string(pid) + "/task";
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return -1;
  double total = 0;
  while (dirent* e = readdir(d)) {
    if (e->d_name[0] == '.') continue;
    std::ifstream in(dir + "/" + e->d_name + "/schedstat");
    double ns = 0;
    if (in >> ns) total += ns;
  }
  closedir(d);
  return total;
}

// The processor's instruction and cycle counters of a process (user and kernel), where the
// machine has them: a virtual machine often does not, and then both stay closed.
struct HardwareCounters {
  int instructions = -1, cycles = -1;  // perf event descriptors, -1 when not open
};

int openCounter(pid_t pid, unsigned long long config) {
  perf_event_attr attr{};
  attr.size = sizeof attr;
  attr.type = PERF_TYPE_HARDWARE;
  attr.config = config;
  attr.exclude_hv = 1;
  attr.inherit = 1;
  return static_cast<int>(syscall(SYS_perf_event_open, &attr, pid, -1, -1, 0));
}

HardwareCounters openCounters(pid_t pid) {
  HardwareCounters c;
  c.instructions = openCounter(pid, PERF_COUNT_HW_INSTRUCTIONS);
  c.cycles = openCounter(pid, PERF_COUNT_HW_CPU_CYCLES);
  if (c.instructions < 0 || c.cycles < 0) {
    if (c.instructions >= 0) close(c.instructions);
    if (c.cycles >= 0) close(c.cycles);
    c = HardwareCounters{};
  }
  return c;
}

void closeCounters(HardwareCounters& c) {
  if (c.instructions >= 0) close(c.instructions);
  if (c.cycles >= 0) close(c.cycles);
  c = HardwareCounters{};
}

double readCounter(int fd) {
  unsigned long long v = 0;
  if (fd < 0 || read(fd, &v, sizeof v) != static_cast<ssize_t>(sizeof v)) return -1;
  return static_cast<double>(v);
}

struct Answer {
  std::size_t bytes = 0;
  double micros = 0;        // from the key to the last byte of the answer
  double cpuMicros = -1;    // the program's CPU time for the key and its answer
  double instructions = -1; // its instructions and cycles for them, where the counters open
  double cycles = -1;
};

// Sends key and reads the answer until the program has been quiet for quietMs.
Answer press(Pty& p, const std::string& key, int quietMs, const char* who,
             const HardwareCounters& hw = HardwareCounters{}) {
  Answer a;
  std::string got;
  double cpu0 = cpuNanos(p.pid), ins0 = readCounter(hw.instructions), cyc0 = readCounter(hw.cycles);
  auto start = Clock::now(), last = start;
  if (write(p.fd, key.data(), key.size()) != static_cast<ssize_t>(key.size())) return a;
  char buf[16384];
  for (;;) {
    pollfd pfd{p.fd, POLLIN, 0};
    if (poll(&pfd, 1, quietMs) <= 0) break;
    ssize_t n = read(p.fd, buf, sizeof buf);
    if (n <= 0) break;
    last = Clock::now();
    vterm_input_write(p.vt, buf, static_cast<std::size_t>(n));
    got.append(buf, static_cast<std::size_t>(n));
  }
  p.bytes += got.size();
  a.bytes = got.size();
  a.micros = std::chrono::duration<double, std::micro>(last - start).count();
  // Read after the quiet time: the program has gone back to waiting for the next key.
  double cpu1 = cpuNanos(p.pid), ins1 = readCounter(hw.instructions), cyc1 = readCounter(hw.cycles);
  if (cpu0 >= 0 && cpu1 >= 0) a.cpuMicros = (cpu1 - cpu0) / 1000.0;
  if (ins0 >= 0 && ins1 >= 0) a.instructions = ins1 - ins0;
  if (cyc0 >= 0 && cyc1 >= 0) a.cycles = cyc1 - cyc0;
  if (std::getenv("QUILLON_BENCH_DUMP") != nullptr) dump(who, got);
  return a;
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Everything a cell shows: character, colours and renditions.
struct Look {
  uint32_t ch = 0;
  VTermColor fg{}, bg{};
  unsigned bold = 0, underline = 0, reverse = 0;
};

bool sameColour(const VTermColor& a, const VTermColor& b) {
  if (VTERM_COLOR_IS_DEFAULT_FG(&a) != VTERM_COLOR_IS_DEFAULT_FG(&b)) return false;
  if (VTERM_COLOR_IS_DEFAULT_BG(&a) != VTERM_COLOR_IS_DEFAULT_BG(&b)) return false;
  if (VTERM_COLOR_IS_INDEXED(&a) != VTERM_COLOR_IS_INDEXED(&b)) return false;
  if (VTERM_COLOR_IS_INDEXED(&a)) return a.indexed.idx == b.indexed.idx;
  return a.rgb.red == b.rgb.red && a.rgb.green == b.rgb.green && a.rgb.blue == b.rgb.blue;
}

// The cells of the first 25 rows.
std::vector<Look> looks(Pty& p) {
  std::vector<Look> out;
  VTermScreen* s = vterm_obtain_screen(p.vt);
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) {
      VTermScreenCell cell{};
      vterm_screen_get_cell(s, VTermPos{r, c}, &cell);
      Look l;
      l.ch = cell.chars[0] == 0 ? ' ' : cell.chars[0];
      l.fg = cell.fg;
      l.bg = cell.bg;
      l.bold = cell.attrs.bold;
      l.underline = cell.attrs.underline;
      l.reverse = cell.attrs.reverse;
      out.push_back(l);
    }
  return out;
}

// Cells that differ between two screens (a blank's foreground does not count).
int differences(const std::vector<Look>& a, const std::vector<Look>& b) {
  int n = 0;
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
    const Look &x = a[i], &y = b[i];
    bool same = x.ch == y.ch && sameColour(x.bg, y.bg) && x.reverse == y.reverse && x.underline == y.underline &&
                (x.ch == ' ' || (sameColour(x.fg, y.fg) && x.bold == y.bold));
    if (!same) {
      ++n;
      if (std::getenv("QUILLON_BENCH_DUMP") != nullptr)
        std::fprintf(stderr, "differs at row %zu column %zu\n", i / cols + 1, i % cols + 1);
    }
  }
  return n;
}

// A row of qlread's text window (rows 2-24, 1-based), without the elevator's columns.
std::string textRow(Pty& ours, int r) {
  std::string o = ptyrun::rowOf(ours, r - 1);
  // The elevator's columns start after column 77; its glyphs are several bytes each.
  std::size_t cut = 0, columns = 0;
  while (cut < o.size() && columns < 77) {
    unsigned char c = static_cast<unsigned char>(o[cut]);
    cut += c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    ++columns;
  }
  o = o.substr(0, std::min(cut, o.size()));
  while (!o.empty() && o.back() == ' ') o.pop_back();
  return o;
}

// Rows 2-24 of qlread's text window against less's rows 1-23.
int rowsLikeLess(Pty& less, Pty& ours) {
  int same = 0;
  for (int r = 2; r <= rows - 1; ++r) same += textRow(ours, r) == ptyrun::rowOf(less, r - 2) ? 1 : 0;
  return same;
}

// The most of qlread's text rows that show consecutive lines of the text, and the index of
// the line in the first of them.
int rowsLikeText(Pty& ours, int* first = nullptr) {
  const std::vector<std::string>& lines = texts().lines;
  int best = 0;
  for (std::size_t k = 0; k + rows - 2 <= lines.size(); ++k) {
    int same = 0;
    for (int r = 2; r <= rows - 1; ++r) same += textRow(ours, r) == lines[k + static_cast<std::size_t>(r - 2)] ? 1 : 0;
    if (same > best && first != nullptr) *first = static_cast<int>(k);
    best = std::max(best, same);
  }
  return best;
}

// The cells that differ between qlread's screen and a full repaint of it. The terminal grows
// by one row: the reader's screen stays 80 x 25, so the resize only makes it clear the
// terminal and paint every cell again.
int unlikeRepaint(Pty& ours) {
  std::vector<Look> before = looks(ours);
  winsize ws{};
  ws.ws_row = static_cast<unsigned short>(rows + 1);
  ws.ws_col = static_cast<unsigned short>(cols);
  vterm_set_size(ours.vt, rows + 1, cols);
  if (ioctl(ours.fd, TIOCSWINSZ, &ws) != 0) return -1;
  ptyrun::readQuiet(ours, 300);
  return differences(before, looks(ours));
}

// One measure of a key on both sides: each side's values and the per-pair ratios.
struct Pairs {
  std::vector<double> less, ours, ratios;
};

void addPair(Pairs& p, double lessValue, double ourValue) {
  if (lessValue < 0 || ourValue < 0) return;
  p.less.push_back(lessValue);
  p.ours.push_back(ourValue);
  if (lessValue > 0) p.ratios.push_back(ourValue / lessValue);
}

// The medians of a measure as counters NAME + "Less", NAME + "Qlread" and NAME + "Ratio";
// none when it was not measured (no processor counters).
void report(benchmark::State& state, const std::string& name, const Pairs& p) {
  if (p.ratios.empty()) return;
  state.counters[name + "Less"] = median(p.less);
  state.counters[name + "Qlread"] = median(p.ours);
  state.counters[name + "Ratio"] = median(p.ratios);
}

// n presses of each side's key, round-robin; bytes and time per press, and the screen checks.
// qlread is sent `before` first (not counted), and less as many of its key as qlread's text
// moved meanwhile, so that both show the same lines from the top.
void sideBySide(benchmark::State& state, const std::string& lessKey, const std::string& ourKey, int n,
                const std::string& before = "") {
  double lessBytes = 0, ourBytes = 0;
  Pairs times, cpu, instructions, cycles;
  int repaintDiffers = -1, likeLess = -1, likeText = -1;
  for (auto _ : state) {
    Pty less, ours;
    if (!startBoth(less, ours)) {
      state.SkipWithError("no pseudo terminal or no textbase");
      return;
    }
    for (std::size_t i = 0; i < before.size();) {
      std::size_t next = before.find('\033', i + 1);
      press(ours, before.substr(i, next == std::string::npos ? std::string::npos : next - i), 40, "qlread before");
      i = next == std::string::npos ? before.size() : next;
    }
    int moved = 0;
    if (!before.empty()) rowsLikeText(ours, &moved);
    for (int i = 0; i < moved; ++i) press(less, lessKey, 40, "less before");
    HardwareCounters lessHw = openCounters(less.pid), ourHw = openCounters(ours.pid);
    std::size_t lb = 0, ob = 0;
    for (int i = 0; i < n; ++i) {
      Answer l = press(less, lessKey, 40, "less", lessHw);
      Answer o = press(ours, ourKey, 40, "qlread", ourHw);
      lb += l.bytes;
      ob += o.bytes;
      addPair(times, l.micros, o.micros);
      addPair(cpu, l.cpuMicros, o.cpuMicros);
      addPair(instructions, l.instructions, o.instructions);
      addPair(cycles, l.cycles, o.cycles);
    }
    closeCounters(lessHw);
    closeCounters(ourHw);
    likeLess = rowsLikeLess(less, ours);
    likeText = rowsLikeText(ours);
    repaintDiffers = unlikeRepaint(ours);
    ptyrun::stopPty(less);
    quitQlread(ours);
    lessBytes = static_cast<double>(lb) / n;
    ourBytes = static_cast<double>(ob) / n;
  }
  state.counters["lessBytes"] = lessBytes;
  state.counters["qlreadBytes"] = ourBytes;
  state.counters["bytesRatio"] = lessBytes > 0 ? ourBytes / lessBytes : 0;
  state.counters["lessUs"] = median(times.less);
  state.counters["qlreadUs"] = median(times.ours);
  state.counters["timeRatio"] = median(times.ratios);
  report(state, "cpuUs", cpu);
  report(state, "instructions", instructions);
  report(state, "cycles", cycles);
  state.counters["cellsUnlikeRepaint"] = repaintDiffers;
  state.counters["rowsLikeLess"] = likeLess;
  state.counters["rowsLikeText"] = likeText;
}

void BM_ScrollOneLine(benchmark::State& state) { sideBySide(state, "j", "\033[1;5B", 60); }
BENCHMARK(BM_ScrollOneLine)->Iterations(1)->Unit(benchmark::kMillisecond);

// Down with the cursor on the text window's last row: the text moves under the cursor.
void BM_DownOnTheLastRow(benchmark::State& state) {
  std::string down = "\033[B";
  std::string toLastRow;
  for (int i = 0; i < rows - 3; ++i) toLastRow += down;
  sideBySide(state, "j", down, 60, toLastRow);
}
BENCHMARK(BM_DownOnTheLastRow)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_PageDown(benchmark::State& state) { sideBySide(state, " ", "\033[6~", 40); }
BENCHMARK(BM_PageDown)->Iterations(1)->Unit(benchmark::kMillisecond);

// Voluntary plus involuntary context switches of a process so far.
long switches(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  long total = 0;
  while (std::getline(in, line)) {
    if (line.rfind("voluntary_ctxt_switches:", 0) == 0 || line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
      total += std::atol(line.c_str() + line.find(':') + 1);
  }
  return total;
}

// The system calls qlread's terminal session reported when it gave the terminal back.
long reportedCalls() {
  std::ifstream in(callFile());
  long n = -1;
  in >> n;
  return n;
}

// qlread's calls for a run that sits idle for idleMs between start-up and Alt+F1.
long callsOfRun(int idleMs, double& qlreadSwitches, double& lessSwitches) {
  Pty less, ours;
  if (!startBoth(less, ours)) return -1;
  std::remove(callFile().c_str());
  long l0 = switches(less.pid), o0 = switches(ours.pid);
  std::this_thread::sleep_for(std::chrono::milliseconds(idleMs));
  long l1 = switches(less.pid), o1 = switches(ours.pid);
  lessSwitches = static_cast<double>(l1 - l0) * 1000.0 / idleMs;
  qlreadSwitches = static_cast<double>(o1 - o0) * 1000.0 / idleMs;
  ptyrun::stopPty(less);
  quitQlread(ours);
  return reportedCalls();
}

void BM_Idle(benchmark::State& state) {
  double ourSwitches = 0, lessSwitches = 0, calls = -1;
  for (auto _ : state) {
    double s1 = 0, l1 = 0;
    long shortRun = callsOfRun(1000, s1, l1);
    long longRun = callsOfRun(4000, ourSwitches, lessSwitches);
    if (shortRun >= 0 && longRun >= 0) calls = static_cast<double>(longRun - shortRun) / 3.0;
  }
  state.counters["qlreadCallsPerSecond"] = calls;
  state.counters["qlreadSwitchesPerSecond"] = ourSwitches;
  state.counters["lessSwitchesPerSecond"] = lessSwitches;
}
BENCHMARK(BM_Idle)->Iterations(1)->Unit(benchmark::kMillisecond);

// A frame of 32,000 lines: the time from the start of each program to the last byte of its
// first screen, and from the quit key to the end of the process, round-robin, with the
// median of the per-pair ratios. qlread's time includes its own start-up (the preferences
// from homeBase, the textbase opened); a frame of 30 lines gives that part alone.
constexpr int bigLines = 32000;

const Texts& bigTexts() {
  static Texts t = makeTexts(bigLines);
  return t;
}
const Texts& smallTexts() {
  static Texts t = makeTexts(30);
  return t;
}
[[noreturn]] void bigChild() { runQlread(bigTexts()); }
[[noreturn]] void smallChild() { runQlread(smallTexts()); }

double microsSince(Clock::time_point start, Clock::time_point end) {
  return std::chrono::duration<double, std::micro>(end - start).count();
}

// Starts the program and reads until it has been quiet for 150 ms: the time to its last byte.
double firstScreen(Pty& p, const char* lessFile, void (*child)()) {
  auto start = Clock::now();
  if (!ptyrun::startPty(p, rows, cols, lessFile, child, 150)) return -1;
  return p.bytes > 0 ? microsSince(start, p.lastByte) : -1;
}

// Sends the quit key and drains the terminal until the process has ended: the time to its end
// (-1 when it is still there after two seconds, and then it is killed).
double quitTime(Pty& p, const std::string& key) {
  auto start = Clock::now();
  double took = -1;
  if (write(p.fd, key.data(), key.size()) == static_cast<ssize_t>(key.size())) {
    char buf[16384];
    for (;;) {
      if (waitpid(p.pid, nullptr, WNOHANG) == p.pid) {
        took = microsSince(start, Clock::now());
        break;
      }
      if (microsSince(start, Clock::now()) > 2e6) break;
      pollfd pfd{p.fd, POLLIN, 0};
      if (poll(&pfd, 1, 0) > 0 && read(p.fd, buf, sizeof buf) <= 0) {
        // The terminal's other side is closed: the process is ending.
        waitpid(p.pid, nullptr, 0);
        took = microsSince(start, Clock::now());
        p.pid = -1;
        break;
      }
    }
  }
  if (took < 0 && p.pid > 0) {
    kill(p.pid, SIGKILL);
    waitpid(p.pid, nullptr, 0);
  }
  close(p.fd);
  vterm_free(p.vt);
  return took;
}

void BM_BigFrame(benchmark::State& state) {
  constexpr int rounds = 15;
  std::vector<double> lessOpen, ourOpen, smallOpen, lessQuit, ourQuit, smallQuit, openRatios, quitRatios;
  int likeLess = -1;
  for (auto _ : state) {
    if (!bigTexts().ok || !smallTexts().ok) {
      state.SkipWithError("no textbase");
      return;
    }
    unsetenv("LC_ALL");
    unsetenv("LC_CTYPE");
    for (int i = 0; i < rounds; ++i) {
      Pty less, ours, small;
      double lo = firstScreen(less, bigTexts().lessFile.c_str(), nullptr);
      double oo = firstScreen(ours, nullptr, bigChild);
      double so = firstScreen(small, nullptr, smallChild);
      if (lo < 0 || oo < 0 || so < 0) {
        state.SkipWithError("a program did not start");
        return;
      }
      likeLess = rowsLikeLess(less, ours);
      double lq = quitTime(less, "q");
      double oq = quitTime(ours, "\033[1;3P");  // Alt+F1
      double sq = quitTime(small, "\033[1;3P");
      lessOpen.push_back(lo);
      ourOpen.push_back(oo);
      smallOpen.push_back(so);
      openRatios.push_back(oo / lo);
      if (lq > 0 && oq > 0 && sq > 0) {
        lessQuit.push_back(lq);
        ourQuit.push_back(oq);
        smallQuit.push_back(sq);
        quitRatios.push_back(oq / lq);
      }
    }
  }
  state.counters["lessOpenUs"] = median(lessOpen);
  state.counters["qlreadOpenUs"] = median(ourOpen);
  state.counters["qlread30LinesOpenUs"] = median(smallOpen);
  state.counters["openRatio"] = median(openRatios);
  state.counters["lessQuitUs"] = median(lessQuit);
  state.counters["qlreadQuitUs"] = median(ourQuit);
  state.counters["qlread30LinesQuitUs"] = median(smallQuit);
  state.counters["quitRatio"] = median(quitRatios);
  state.counters["rowsLikeLess"] = likeLess;
}
BENCHMARK(BM_BigFrame)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return scratch::runAndClean(argc, argv); }
