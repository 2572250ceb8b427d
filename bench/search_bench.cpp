// The full-text index at scale, in one program and one run with its peer.
//
//   Build/N/kind  qlbase build of N frames with the search index, against the same build
//                 without it (qlbase build -n): the share the index adds. kind 0 is the text
//                 bench_qlbase builds (20 short numbered lines a frame), kind 1 prose drawn
//                 from a vocabulary of 6,000 words
//   Query/N/q     the queries of a user on N frames of prose, through the index module as
//                 the reader calls it, against grep -c over the dumped text of the same
//                 textbase (started as a process, as a user would run it)
//   Reader/N/q    the same queries typed into qlread's Search Text in a pseudo terminal: from
//                 the Enter that ends the query to the first frame found drawn with its
//                 counter, against the same grep -c
//   Size/N        bytes of the index (all of its parts) against bytes of the frame file
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "bench/scratch.h"
#include "bench/spawn.h"
#include "search/fulltext.h"
#include "tests/support/harness.h"


namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

using spawnrun::runProgram;

double timed(const std::vector<std::string>& args, const std::string& out = "/dev/null") {
  const auto start = Clock::now();
  int status = runProgram(args, out);
  double t = seconds(start);
  // grep -c answers 1 when it counts nothing; that is an answer too.
  return status == 0 || (status == 1 && args[0] == "/usr/bin/grep") ? t : -1.0;
}

// A small deterministic generator, so that every run indexes the same text.
struct Random {
  uint64_t s = 0x2545F4914F6CDD1Dull;
  uint32_t next() {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return static_cast<uint32_t>(s >> 16);
  }
};

// A vocabulary of common English words and made-up rarer ones, drawn with falling frequency
// (the n-th word about 1/n as often as the first), as in ordinary prose.
struct Vocabulary {
  std::vector<std::string> words;
  std::vector<double> cumulative;
};

const Vocabulary& vocabulary() {
  static Vocabulary v = [] {
    Vocabulary out;
    const char* common[] = {"the", "of", "and", "to", "in", "a", "is", "that", "for", "it", "as", "was", "with",
                            "be", "by", "on", "not", "he", "this", "are", "or", "his", "from", "at", "which", "but",
                            "have", "an", "had", "they", "you", "were", "their", "one", "all", "we", "can", "her",
                            "has", "there", "been", "if", "more", "when", "will", "would", "who", "so", "no",
                            "frame", "text", "reader", "window", "button", "index", "search", "manual", "page",
                            "file", "line", "word", "program", "system", "data", "key", "screen", "menu", "list"};
    const char* syllables[] = {"ka", "to", "ri", "men", "sal", "or", "ve", "lin", "dra", "pe", "qu", "ist",
                               "ar", "no", "tel", "ba", "fi", "gon", "us", "ex", "mo", "ran", "di", "sem"};
    for (const char* w : common) out.words.push_back(w);
    Random r;
    while (out.words.size() < 6000) {
      std::string w;
      int parts = 2 + static_cast<int>(r.next() % 3);
      for (int i = 0; i < parts; ++i) w += syllables[r.next() % 24];
      out.words.push_back(w);
    }
    double sum = 0;
    for (std::size_t i = 0; i < out.words.size(); ++i) {
      sum += 1.0 / static_cast<double>(i + 1);
      out.cumulative.push_back(sum);
    }
    return out;
  }();
  return v;
}

const std::string& drawWord(Random& r) {
  const Vocabulary& v = vocabulary();
  double x = (r.next() / 4294967296.0) * v.cumulative.back();
  auto at = std::lower_bound(v.cumulative.begin(), v.cumulative.end(), x);
  return v.words[static_cast<std::size_t>(std::min<std::ptrdiff_t>(at - v.cumulative.begin(),
                                                                   static_cast<std::ptrdiff_t>(v.words.size() - 1)))];
}

// Frame source of n frames of 20 lines. Prose frames carry a few planted words: "zeppelin"
// in one frame of 1,000, the phrase "red lantern" in one of 500, words starting "quillo" in
// one of 200.
std::string source(int n, bool prose) {
  std::string out = "#O Bench\n";
  Random r;
  for (int f = 0; f < n; ++f) {
    out += "#F Frame " + std::to_string(f) + "\n\n";
    for (int l = 1; l <= 20; ++l) {
      if (!prose) {
        out += "Line " + std::to_string(l) + " of frame " + std::to_string(f) + ": some ordinary text to fill the line out.\n";
        continue;
      }
      std::string line;
      int words = 7 + static_cast<int>(r.next() % 5);
      for (int w = 0; w < words; ++w) {
        if (w > 0) line += ' ';
        line += drawWord(r);
      }
      if (l == 7 && f % 1000 == 3) line += " zeppelin";
      if (l == 12 && f % 500 == 7) line += " red lantern";
      if (l == 15 && f % 200 == 11) line += " quillo" + std::to_string(f % 7);
      out += line + "\n";
    }
  }
  return out;
}

struct Data {
  std::string base;    // textbase path without extension
  std::string dump;    // qlbase dump of it
  bool ready = false;
};

// Each textbase is written and built once.
Data& dataFor(int n, bool prose) {
  static std::map<std::pair<int, bool>, Data> all;
  Data& d = all[{n, prose}];
  if (!d.ready) {
    std::string dir = scratch::directory();
    d.base = dir + "/tb";
    std::ofstream(dir + "/tb.src", std::ios::binary) << source(n, prose);
    d.dump = dir + "/dump.txt";
    d.ready = timed({QLBASE_PROGRAM, "build", dir + "/tb.src", d.base}) >= 0 &&
              timed({QLBASE_PROGRAM, "dump", d.base}, d.dump) >= 0;
  }
  return d;
}

void BM_Build(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const bool prose = state.range(1) != 0;
  Data& d = dataFor(n, prose);
  if (!d.ready) {
    state.SkipWithError("the textbase could not be built");
    return;
  }
  const std::string src = d.base + ".src";
  double with = 1e9, without = 1e9;
  std::vector<double> added;  // each build with the index against the build -n just before it
  for (auto _ : state) {
    double a = timed({QLBASE_PROGRAM, "build", "-n", src, d.base});
    double b = timed({QLBASE_PROGRAM, "build", src, d.base});
    if (a < 0 || b < 0) {
      state.SkipWithError("a build failed");
      return;
    }
    without = std::min(without, a);
    with = std::min(with, b);
    added.push_back(b / a - 1.0);
    state.SetIterationTime(b);
  }
  std::sort(added.begin(), added.end());
  state.counters["build_s"] = without;
  state.counters["indexed_s"] = with;
  state.counters["added"] = with / without - 1.0;
  state.counters["added_median"] = added.empty() ? 0.0 : added[added.size() / 2];
}
BENCHMARK(BM_Build)->Args({30000, 0})->Args({30000, 1})->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(7);

struct Query {
  const char* fts;   // as typed into Search Text
  const char* grep;  // the word grep -c looks for
};
const Query queries[] = {
    {"zeppelin", "zeppelin"},            // a rare word
    {"\"red lantern\"", "red lantern"},  // a phrase
    {"quillo*", "quillo"},               // a prefix
    {"reader AND window", "reader"},     // two common words
    {"manual", "manual"},                // a common word: thousands of frames
};

// grep -c over the dump, the peer of every query: GNU grep stops at the first match when its
// output is /dev/null, so it writes its count to a file. The best of five runs.
double grepMs(const Data& d, const char* word) {
  double best = 1e9;
  for (int i = 0; i < 5; ++i) best = std::min(best, timed({"/usr/bin/grep", "-c", "-i", word, d.dump}, d.dump + ".count"));
  return best * 1000.0;
}

// The index of d open in the module, as the reader opens it; 0 (the module reset) when it is
// not there and in step.
int openedIndex(const Data& d) {
  search::initSearch();
  std::string problem;
  int slot = d.ready ? search::openIndex(d.base, false, problem) : 0;
  if (slot != 0 && search::standing(slot) == search::Standing::inStep) return slot;
  search::resetSearch();
  return 0;
}

void BM_Query(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const Query& q = queries[state.range(1)];
  Data& d = dataFor(n, true);
  int slot = openedIndex(d);
  if (slot == 0) {
    state.SkipWithError("no index in step");
    return;
  }
  std::string problem;
  std::vector<int32_t> offsets;
  std::vector<double> times;
  for (auto _ : state) {
    const auto start = Clock::now();
    search::Found f = search::searchIndex(slot, q.fts, 32767, offsets, problem);
    double t = seconds(start);
    if (f != search::Found::hits) {
      state.SkipWithError("the query failed");
      break;
    }
    times.push_back(t);
    state.SetIterationTime(t);
  }
  double grep = grepMs(d, q.grep) / 1000.0;
  std::sort(times.begin(), times.end());
  double median = times.empty() ? 0 : times[times.size() / 2];
  state.counters["hits"] = static_cast<double>(offsets.size());
  state.counters["query_ms"] = median * 1000.0;
  state.counters["grep_ms"] = grep * 1000.0;
  state.counters["ratio"] = grep > 0 ? median / grep : 0.0;
  search::resetSearch();
}
BENCHMARK(BM_Query)->ArgsProduct({{100000}, {0, 1, 2, 3, 4}})->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

void BM_Reader(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const Query& q = queries[state.range(1)];
  Data& d = dataFor(n, true);
  // The count of frames found, as the counter will show it.
  int slot = openedIndex(d);
  std::string problem;
  std::vector<int32_t> offsets;
  if (slot == 0 || search::searchIndex(slot, q.fts, 32767, offsets, problem) != search::Found::hits ||
      offsets.size() < 2) {
    state.SkipWithError("the query finds fewer than two frames");
    search::resetSearch();
    return;
  }
  search::resetSearch();
  const std::string counter = "1 of " + std::to_string(offsets.size());
  std::string dir = d.base.substr(0, d.base.rfind('/'));
  harness::Terminal t;
  if (!harness::start(t, QLREAD_PROGRAM, {"tb"}, 25, 80, {"QUILLON_NO_PAUSE=1", "QUILLON_DATA_DIR=" + dir + "/none"}, dir) ||
      !harness::waitForText(t, "tb.Frame", 20000)) {
    state.SkipWithError("qlread did not start");
    return;
  }
  std::vector<double> times;
  for (auto _ : state) {
    // From one frame found by its name, as a user comes to a search; the list it leaves in
    // the history is that one frame.
    harness::sendKey(t, "F10");
    harness::waitQuiet(t, 30);
    harness::sendText(t, "Frame5\r");
    if (!harness::waitForText(t, "tb.Frame 5 ", 5000)) {
      state.SkipWithError("Find Frames did not find Frame 5");
      break;
    }
    harness::waitQuiet(t, 30);
    harness::sendKey(t, "s");
    if (!harness::waitForText(t, "Search Text", 5000)) {
      state.SkipWithError("no Search Text dialog");
      break;
    }
    harness::sendText(t, q.fts);
    harness::waitQuiet(t, 30);
    const auto start = Clock::now();
    harness::sendKey(t, "Enter");
    if (!harness::waitUntil(t, [&] { return harness::rowText(t, 1).find(counter) != std::string::npos; }, 5000)) {
      state.SkipWithError("the frame found was not drawn");
      break;
    }
    double s = seconds(start);
    times.push_back(s);
    state.SetIterationTime(s);
    harness::waitQuiet(t, 30);
  }
  harness::stop(t);
  std::sort(times.begin(), times.end());
  double median = times.empty() ? 0 : times[times.size() / 2] * 1000.0;
  double grep = grepMs(d, q.grep);
  state.counters["hits"] = static_cast<double>(offsets.size());
  state.counters["reader_ms"] = median;
  state.counters["grep_ms"] = grep;
  state.counters["ratio"] = grep > 0 ? median / grep : 0.0;
}
BENCHMARK(BM_Reader)->ArgsProduct({{100000}, {0, 1, 2, 3, 4}})->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_Size(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Data& d = dataFor(n, true);
  if (!d.ready) {
    state.SkipWithError("the textbase could not be built");
    return;
  }
  for (auto _ : state) {
  }
  double index = 0;
  int parts = 0;
  for (int k = 1; k <= search::maxParts; ++k) {
    std::error_code none;
    auto bytes = std::filesystem::file_size(search::partPath(d.base, k), none);
    if (none) continue;
    index += static_cast<double>(bytes);
    ++parts;
  }
  state.counters["parts"] = parts;
  double qtb = static_cast<double>(std::filesystem::file_size(d.base + ".qtb"));
  state.counters["index_MiB"] = index / (1024.0 * 1024.0);
  state.counters["qtb_MiB"] = qtb / (1024.0 * 1024.0);
  state.counters["ratio"] = index / qtb;
}
BENCHMARK(BM_Size)->Arg(30000)->Arg(100000)->Iterations(1);

}  // namespace

int main(int argc, char** argv) { return scratch::runAndClean(argc, argv); }
