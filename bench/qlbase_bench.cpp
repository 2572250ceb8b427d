// qlbase at scale, side by side with what a user would pick instead, in one program and one
// run. The qlbase program itself is timed (started once per iteration, as a user runs it);
// the peer is SQLite through its library, given the same frames and references already in
// memory: a table of frames and a table of references with an index on the word, filled in
// one transaction. Each case reports the fastest run of qlbase and of the peer, and their ratio.
//
//   Build/N     generated source of N frames of 20 lines with 3 references each: qlbase
//               build -n (frames and index, what the peer makes too) against the bulk insert
//               of the same data, and the whole build with its search index beside it; at
//               100,000 also the growth from 10,000. With QLBASE_BASELINE naming another
//               qlbase program (the build before a change), it is timed in the same run.
//   Check/N     qlbase check of that textbase, against PRAGMA integrity_check
//   Compact/N   qlbase compact, against VACUUM
//   Dump/N      qlbase dump to /dev/null: its peak resident memory (MiB) and time
//   Catalog     a catalog shaped like a real one (30,000 entries, 80,000 keyword
//               references, one word in 5,000 entries, five in over 1,000): quilmix, then
//               qlbase build (with and without the search index) and check of what it
//               wrote, against the peer's insert
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "bench/spawn.h"

namespace {

using spawnrun::runProgram;

using Clock = std::chrono::steady_clock;

std::string& workDir() {
  static std::string dir;
  if (dir.empty()) {
    std::string pattern = (std::filesystem::temp_directory_path() / "qlbase-benchXXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) dir = pattern;
  }
  return dir;
}

// One frame of the generated data, as both sides receive it.
struct Frame {
  std::string name;
  std::vector<std::string> lines;
  std::vector<std::string> words;
};

std::vector<Frame> generated(int frames) {
  std::vector<Frame> out(static_cast<std::size_t>(frames));
  for (int f = 0; f < frames; ++f) {
    Frame& fr = out[static_cast<std::size_t>(f)];
    fr.name = "Frame " + std::to_string(f);
    for (int l = 1; l <= 20; ++l) {
      fr.lines.push_back("Line " + std::to_string(l) + " of frame " + std::to_string(f) +
                         ": some ordinary text to fill the line out.");
    }
    for (int r = 0; r < 3; ++r) fr.words.push_back("topic" + std::to_string((f * 7 + r * 13) % 5000));
  }
  return out;
}

// The frames as frame source: each reference an XRef over its own line.
void writeSource(const std::vector<Frame>& frames, const std::string& path) {
  std::ofstream out(path, std::ios::binary);
  out << "#O Bench\n";
  for (const Frame& f : frames) {
    out << "#F " << f.name << "\n\n";
    for (const std::string& l : f.lines) out << l << '\n';
    for (std::size_t r = 0; r < f.words.size(); ++r) out << "#R " << (r + 1) << " 0 0 0 " << f.words[r] << '\n';
  }
}

double seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// Times one run of qlbase (or of the program given) with the given arguments; negative when
// it failed.
double timeQlbase(const std::vector<std::string>& args, const char* program = QLBASE_PROGRAM) {
  std::vector<std::string> all{program};
  all.insert(all.end(), args.begin(), args.end());
  const auto start = Clock::now();
  const int status = runProgram(all, "/dev/null");
  const double t = seconds(start);
  return status == 0 ? t : -1.0;
}

// Removes a textbase's files, as the peer's database is removed before each of its builds.
void removeTextbase(const std::string& base) {
  for (const char* ext : {".qtb", ".ndx", ".fts", ".2.fts", ".3.fts", ".4.fts", ".5.fts", ".6.fts", ".7.fts", ".8.fts"})
    std::filesystem::remove(base + ext);
}

// Times a qlbase build (args end with the textbase) from nothing, as the peer builds: the
// textbase an earlier run left is removed first, outside the time.
double timeBuild(const std::vector<std::string>& args, const char* program = QLBASE_PROGRAM) {
  removeTextbase(args.back());
  return timeQlbase(args, program);
}

bool exec(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

// The peer's bulk insert: frames and references, the index made first as the textbase's is.
double sqliteBuild(const std::vector<Frame>& frames, const std::string& path) {
  std::filesystem::remove(path);
  const auto start = Clock::now();
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) return -1.0;
  bool ok = exec(db, "CREATE TABLE frames(id INTEGER PRIMARY KEY, name TEXT UNIQUE, body TEXT);"
                     "CREATE TABLE refs(word TEXT, frame INTEGER, mark INTEGER);"
                     "CREATE INDEX refs_word ON refs(word);") &&
            exec(db, "BEGIN");
  sqlite3_stmt* frame = nullptr;
  sqlite3_stmt* ref = nullptr;
  ok = ok && sqlite3_prepare_v2(db, "INSERT INTO frames(id, name, body) VALUES(?, ?, ?)", -1, &frame, nullptr) == SQLITE_OK &&
       sqlite3_prepare_v2(db, "INSERT INTO refs VALUES(?, ?, ?)", -1, &ref, nullptr) == SQLITE_OK;
  std::string body;
  for (std::size_t i = 0; ok && i < frames.size(); ++i) {
    const Frame& f = frames[i];
    body.clear();
    for (const std::string& l : f.lines) body += l + '\n';
    sqlite3_bind_int64(frame, 1, static_cast<sqlite3_int64>(i + 1));
    sqlite3_bind_text(frame, 2, f.name.c_str(), static_cast<int>(f.name.size()), SQLITE_STATIC);
    sqlite3_bind_text(frame, 3, body.c_str(), static_cast<int>(body.size()), SQLITE_STATIC);
    ok = sqlite3_step(frame) == SQLITE_DONE;
    sqlite3_reset(frame);
    for (std::size_t r = 0; ok && r < f.words.size(); ++r) {
      sqlite3_bind_text(ref, 1, f.words[r].c_str(), static_cast<int>(f.words[r].size()), SQLITE_STATIC);
      sqlite3_bind_int64(ref, 2, static_cast<sqlite3_int64>(i + 1));
      sqlite3_bind_int(ref, 3, static_cast<int>(r + 1));
      ok = sqlite3_step(ref) == SQLITE_DONE;
      sqlite3_reset(ref);
    }
  }
  sqlite3_finalize(frame);
  sqlite3_finalize(ref);
  ok = ok && exec(db, "COMMIT");
  sqlite3_close(db);
  const double t = seconds(start);
  return ok ? t : -1.0;
}

// The same data as the SQL script a user would hand the sqlite3 shell (the schema, then one
// INSERT a row, in one transaction).
std::string sqlScript(const std::vector<Frame>& frames) {
  std::string sql =
      "CREATE TABLE frames(id INTEGER PRIMARY KEY, name TEXT UNIQUE, body TEXT);\n"
      "CREATE TABLE refs(word TEXT, frame INTEGER, mark INTEGER);\n"
      "CREATE INDEX refs_word ON refs(word);\nBEGIN;\n";
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const Frame& f = frames[i];
    sql += "INSERT INTO frames VALUES(" + std::to_string(i + 1) + ",'" + f.name + "','";
    for (const std::string& l : f.lines) sql += l + '\n';
    sql += "');\n";
    for (std::size_t r = 0; r < f.words.size(); ++r) {
      sql += "INSERT INTO refs VALUES('" + f.words[r] + "'," + std::to_string(i + 1) + "," + std::to_string(r + 1) + ");\n";
    }
  }
  return sql + "COMMIT;\n";
}

// The peer running such a script.
double sqliteScript(const std::string& sql, const std::string& path) {
  std::filesystem::remove(path);
  const auto start = Clock::now();
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) return -1.0;
  const bool ok = exec(db, sql.c_str());
  sqlite3_close(db);
  const double t = seconds(start);
  return ok ? t : -1.0;
}

// The peer's whole-database statement (PRAGMA integrity_check, VACUUM), timed.
double sqliteRun(const std::string& path, const char* sql) {
  const auto start = Clock::now();
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) return -1.0;
  sqlite3_stmt* st = nullptr;
  bool ok = sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK;
  int rc = SQLITE_ROW;
  while (ok && (rc = sqlite3_step(st)) == SQLITE_ROW) {
  }
  ok = ok && rc == SQLITE_DONE;
  sqlite3_finalize(st);
  sqlite3_close(db);
  const double t = seconds(start);
  return ok ? t : -1.0;
}

// The data of each size, made once.
struct Data {
  std::vector<Frame> frames;
  std::string source;  // frame source
  std::string base;    // textbase path (without extension)
  std::string db;      // the peer's database
  bool built = false;  // both sides hold the data
};

Data& dataFor(int frames) {
  static std::map<int, Data> all;
  Data& d = all[frames];
  if (d.frames.empty()) {
    d.frames = generated(frames);
    const std::string stem = workDir() + "/n" + std::to_string(frames);
    d.source = stem + ".src";
    d.base = stem;
    d.db = stem + ".sqlite";
    writeSource(d.frames, d.source);
  }
  return d;
}

// Both sides built once, for the cases that work on what a build made.
Data& builtData(int frames) {
  Data& d = dataFor(frames);
  if (!d.built) d.built = timeQlbase({"build", d.source, d.base}) >= 0 && sqliteBuild(d.frames, d.db) >= 0;
  return d;
}

// The smaller of a time kept so far (0: none yet) and a new one: on a shared machine the
// fastest run of each side is the one least disturbed by the others.
double fastest(double kept, double now) { return kept == 0 || now < kept ? now : kept; }

// qlbase's time and the peer's (the fastest of each), and their ratio.
void report(benchmark::State& state, double ours, double peer) {
  state.counters["qlbase_s"] = ours;
  state.counters["sqlite_s"] = peer;
  state.counters["ratio"] = peer > 0 ? ours / peer : 0.0;
}

std::map<int, double> fastestBuild;  // the fastest qlbase build -n per frame count
std::map<int, double> fastestWhole;  // the same for the build with the search index

// The build against two forms of the peer's bulk insert: prepared statements fed from
// memory (sqlite_s, ratio), and the same rows as an SQL script (sqlite_sql_s, ratio_sql),
// which has its text to parse as qlbase has its source. Each side builds from nothing.
// qlbase_s is build -n, which makes what the peer makes; indexed_s the default build, which
// also writes the search index, and index_share the part of it the index takes; over_s
// build -n over the textbase a build left, which also pays for the system freeing the old files.
void BM_Build(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Data& d = dataFor(n);
  const std::string sql = sqlScript(d.frames);
  const char* baseline = std::getenv("QLBASE_BASELINE");
  double ours = 0, whole = 0, over = 0, before = 0, peer = 0, script = 0;  // the fastest run of each
  std::vector<double> added;  // what the search index adds to each build -n, run by run
  for (auto _ : state) {
    const double o = timeBuild({"build", "-n", d.source, d.base});
    const double v = timeQlbase({"build", "-n", d.source, d.base});
    const double w = timeBuild({"build", d.source, d.base});
    const double b = baseline != nullptr ? timeBuild({"build", "-n", d.source, d.base}, baseline) : 0.0;
    const double p = sqliteBuild(d.frames, d.db);
    const double q = sqliteScript(sql, d.db + "-script");
    if (o < 0 || v < 0 || w < 0 || b < 0 || p < 0 || q < 0) {
      state.SkipWithError("a build failed");
      return;
    }
    state.SetIterationTime(o);
    added.push_back(w / o - 1.0);
    ours = fastest(ours, o);
    over = fastest(over, v);
    whole = fastest(whole, w);
    before = fastest(before, b);
    peer = fastest(peer, p);
    script = fastest(script, q);
  }
  fastestBuild[n] = ours;
  fastestWhole[n] = whole;
  d.built = true;
  report(state, ours, peer);
  state.counters["sqlite_sql_s"] = script;
  state.counters["ratio_sql"] = script > 0 ? ours / script : 0.0;
  state.counters["over_s"] = over;
  state.counters["indexed_s"] = whole;
  state.counters["indexed_ratio"] = peer > 0 ? whole / peer : 0.0;
  state.counters["index_share"] = whole > 0 ? (whole - ours) / whole : 0.0;
  // The index's cost as the build's bar counts it: fastest against fastest, and the median of
  // the pairs (each build with the index against the build -n just before it).
  std::sort(added.begin(), added.end());
  state.counters["index_added"] = ours > 0 ? whole / ours - 1.0 : 0.0;
  state.counters["index_added_median"] = added.empty() ? 0.0 : added[added.size() / 2];
  if (baseline != nullptr) {
    state.counters["baseline_s"] = before;
    state.counters["baseline_ratio"] = peer > 0 ? before / peer : 0.0;
    state.counters["baseline_ratio_sql"] = script > 0 ? before / script : 0.0;
  }
  if (n == 100000 && fastestBuild.count(10000) != 0) {
    state.counters["growth_from_10000"] = fastestBuild[n] / fastestBuild[10000];
    state.counters["indexed_growth"] = fastestWhole[n] / fastestWhole[10000];
  }
}
BENCHMARK(BM_Build)->Arg(10000)->Arg(30000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// A qlbase command on the built textbase against the peer's statement on its database.
void sideBySide(benchmark::State& state, const char* command, const char* sql) {
  Data& d = builtData(static_cast<int>(state.range(0)));
  double ours = 0, peer = 0;  // the fastest run of each
  for (auto _ : state) {
    const double o = timeQlbase({command, d.base});
    const double p = sqliteRun(d.db, sql);
    if (o < 0 || p < 0) {
      state.SkipWithError("the command or its peer failed");
      return;
    }
    state.SetIterationTime(o);
    ours = fastest(ours, o);
    peer = fastest(peer, p);
  }
  report(state, ours, peer);
}

void BM_Check(benchmark::State& state) { sideBySide(state, "check", "PRAGMA integrity_check"); }
BENCHMARK(BM_Check)->Arg(30000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Compact(benchmark::State& state) { sideBySide(state, "compact", "VACUUM"); }
BENCHMARK(BM_Compact)->Arg(30000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Dump(benchmark::State& state) {
  Data& d = builtData(static_cast<int>(state.range(0)));
  long peak = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    if (runProgram({QLBASE_PROGRAM, "dump", d.base}, "/dev/null", &peak) != 0) {
      state.SkipWithError("dump failed");
      return;
    }
    state.SetIterationTime(seconds(start));
  }
  state.counters["peak_MiB"] = static_cast<double>(peak) / 1024.0;
  state.counters["textbase_MiB"] =
      static_cast<double>(std::filesystem::file_size(d.base + ".qtb") + std::filesystem::file_size(d.base + ".ndx")) /
      (1024.0 * 1024.0);
}
BENCHMARK(BM_Dump)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// The catalog: entries of a header, a title and keywords (CR LF), as quilmix reads them; the
// same entries and keywords as the peer's frames and references.
struct Catalog {
  std::string text;
  std::vector<Frame> entries;
  int references = 0;
};

Catalog makeCatalog() {
  constexpr int entries = 30000;
  // Words in many entries: one in 5,000, five more in over 1,000, as in a real package list.
  struct Common {
    const char* word;
    int every;  // in every n-th entry
  } common[] = {{"LIBRARY", 6}, {"SHARED-LIB", 7}, {"PROGRAM", 8}, {"DEVEL-LIB", 9}, {"PERL", 14}, {"X11", 25}};
  Catalog c;
  for (int i = 0; i < entries; ++i) {
    Frame e;
    e.name = "Package_" + std::to_string(i);
    e.lines.push_back("Title:   Package " + std::to_string(i));
    for (const Common& w : common) {
      if (i % w.every == 0) e.words.push_back(w.word);
    }
    // The rest spread over 20,000 rarer words, to 80,000 references in all.
    const int rare = 2 + (i % 105 == 0 ? 1 : 0);
    for (int r = 0; r < rare; ++r) e.words.push_back("WORD" + std::to_string((i * 31 + r * 7919) % 20000));
    std::string keywords = "Keywords:";
    for (const std::string& w : e.words) keywords += " " + w;
    e.lines.push_back(keywords);
    c.text += "[]\r\n" + e.lines[0] + "\r\n" + keywords + "\r\n\r\n";
    c.references += static_cast<int>(e.words.size());
    c.entries.push_back(std::move(e));
  }
  return c;
}

void BM_Catalog(benchmark::State& state) {
  static Catalog catalog = makeCatalog();
  const std::string dir = workDir() + "/catalog";
  std::filesystem::create_directories(dir);
  std::ofstream(dir + "/deb.txt", std::ios::binary) << catalog.text;
  double mix = 0, build = 0, bare = 0, check = 0, peer = 0;  // the fastest run of each
  for (auto _ : state) {
    // quilmix writes into the current directory, and names its files in upper case.
    const std::string script = "cd '" + dir + "' && exec '" QUILMIX_PROGRAM "' deb.txt deb Debian";
    auto start = Clock::now();
    const int status = runProgram({"/bin/sh", "-c", script}, dir + "/console.txt");
    const double m = seconds(start);
    const double n = status == 0 ? timeBuild({"build", "-n", dir + "/DEB.stl", dir + "/deb"}) : -1.0;
    const double b = n >= 0 ? timeBuild({"build", dir + "/DEB.stl", dir + "/deb"}) : -1.0;
    const double c = b >= 0 ? timeQlbase({"check", dir + "/deb"}) : -1.0;
    const double p = sqliteBuild(catalog.entries, dir + "/deb.sqlite");
    if (status != 0 || b < 0 || c < 0 || p < 0) {
      state.SkipWithError("the catalog did not go through");
      return;
    }
    state.SetIterationTime(m + b + c);
    mix = fastest(mix, m);
    build = fastest(build, b);
    bare = fastest(bare, n);
    check = fastest(check, c);
    peer = fastest(peer, p);
  }
  state.counters["entries"] = static_cast<double>(catalog.entries.size());
  state.counters["references"] = catalog.references;
  state.counters["quilmix_s"] = mix;
  state.counters["build_s"] = build;
  state.counters["check_s"] = check;
  state.counters["sqlite_s"] = peer;
  state.counters["build_ratio"] = peer > 0 ? build / peer : 0.0;
  state.counters["build_n_s"] = bare;
  state.counters["build_n_ratio"] = peer > 0 ? bare / peer : 0.0;
}
BENCHMARK(BM_Catalog)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (!workDir().empty()) std::filesystem::remove_all(workDir());
  return 0;
}
