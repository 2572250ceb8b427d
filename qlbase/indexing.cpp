// The full-text index as qlbase writes and checks it. A build's words are gathered while
// the frame file is written: one thread turns the frames the writer hands over, one by one as
// it writes them, into the index's UTF-8 rows, a second feeds them to SQLite, so that the index
// costs the build little more than its commit. The two touch nothing but the copies of the
// frames handed to them, the text conversion, the rows between them and their SQLite
// connection; the first thread does not use the index until it has joined them.
#include "qlbase/indexing.h"

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <cstdio>
#include <map>
#include <mutex>
#include <thread>

#include "base/strings.h"
#include "platform/files.h"
#include "qlbase/build.h"
#include "store/replace.h"
#include "textbase/settings.h"
#include "textbase/template.h"

namespace qlbase {
namespace {

using search::Share;

// A frame as the writer hands it to the converter: its name, and its text lines each after
// its length in four bytes, in one string.
struct Given {
  std::string name;
  std::string lines;
};

// What the two threads of a build share. The writer gives frame i (given[i]) and then counts
// it in handed; the converter waits until handed passes i, fills rows[i] and frees given[i],
// then counts it in ready; the feeder waits until ready passes i, hands rows[i] to SQLite and
// frees it. closed says that the writer gives no more (a build that failed gives fewer than
// all), converted that the converter has stopped.
struct Rows {
  std::vector<Given> given;
  std::atomic<std::size_t> handed{0};
  bool closed = false;
  std::vector<search::Words> rows;
  std::atomic<std::size_t> ready{0};
  bool converted = false;
  std::mutex mutex;
  std::condition_variable arrived;  // handed moved on, or closed
  std::condition_variable more;     // ready moved on, or converted
  bool stemming = false;   // what the feeder makes the new tables with
  bool begun = false;      // the feeder began the rebuild (else problem says why not)
  std::string problem;
};

struct State {
  bool on = true;                      // build, compact and import write the index
  int slot = 0;                        // the index a build is filling (0: none)
  std::string problem;                 // why the build's index could not be started
  std::thread* converter = nullptr;    // the build's two threads, kept on the heap so that a
  std::thread* feeder = nullptr;       //   fatal error's exit does not wait for them
  Rows* rows = nullptr;                // what they share
  std::vector<Share> entries;          // how each frame of the build goes in
  std::vector<uint64_t> sums;          // the text fingerprint of each frame (the converter's)
};

State state;

// The numbers of the fields that decide, looked up once for many records.
struct Fields {
  int type = textbase::frameFieldNumber("Frame Type");
  int file = textbase::frameFieldNumber("File Name");
  int security = textbase::frameFieldNumber("Security");
};

Share shareOfRecord(const std::string& record, const Fields& n) {
  return search::shareOf(base::field(record, n.type), base::field(record, n.file),
                         textbase::privateSecurity(base::field(record, n.security)));
}

void joinThreads() {
  if (state.rows != nullptr) {
    {
      std::lock_guard<std::mutex> hold(state.rows->mutex);
      state.rows->closed = true;
    }
    state.rows->arrived.notify_one();
  }
  for (std::thread** t : {&state.converter, &state.feeder}) {
    if (*t == nullptr) continue;
    (*t)->join();
    delete *t;
    *t = nullptr;
  }
}

// Frames are handed on and rows counted in batches, so that each thread is woken a few
// hundred times a build.
constexpr std::size_t batch = 64;

void unpackLines(const std::string& packed, std::vector<std::string>& lines) {
  std::size_t n = 0;
  for (std::size_t at = 0; at < packed.size(); ++n) {
    uint32_t length = 0;
    std::memcpy(&length, packed.data() + at, sizeof length);
    at += sizeof length;
    if (n == lines.size()) lines.emplace_back();
    lines[n].assign(packed, at, length);
    at += length;
  }
  lines.resize(n);
}

void convert(Rows* shared) {
  std::size_t n = shared->given.size();
  std::vector<std::string> lines;
  std::size_t i = 0;
  for (; i < n; ++i) {
    if (shared->handed.load() <= i) {
      std::unique_lock<std::mutex> hold(shared->mutex);
      shared->arrived.wait(hold, [&] { return shared->handed.load() > i || shared->closed; });
      if (shared->handed.load() <= i) break;
    }
    if (state.entries[i] != Share::nothing) {
      Given& g = shared->given[i];
      unpackLines(g.lines, lines);
      shared->rows[i] = search::wordsOf(g.name, lines, state.entries[i] == Share::name);
      state.sums[i] = shared->rows[i].sum;
      g = Given{};
    }
    if ((i + 1) % batch == 0) {
      {
        std::lock_guard<std::mutex> hold(shared->mutex);
        shared->ready.store(i + 1);
      }
      shared->more.notify_one();
    }
  }
  {
    std::lock_guard<std::mutex> hold(shared->mutex);
    shared->ready.store(i);
    shared->converted = true;
  }
  shared->more.notify_one();
}

void feed(int slot, Rows* shared) {
  // Dropping the old tables and making the new ones is SQLite's work too, done here while
  // the converter makes the first rows.
  shared->begun = search::beginRebuild(slot, shared->stemming, shared->problem);
  std::size_t n = shared->rows.size();
  for (std::size_t i = 0; i < n; ++i) {
    if (shared->ready.load() <= i) {
      std::unique_lock<std::mutex> hold(shared->mutex);
      shared->more.wait(hold, [&] { return shared->ready.load() > i || shared->converted; });
      if (shared->ready.load() <= i) break;
    }
    if (shared->begun && state.entries[i] != Share::nothing) search::addWords(slot, static_cast<int>(i + 1), shared->rows[i]);
    shared->rows[i] = search::Words{};
  }
}

std::string remedy(const std::string& name) {
  return "qlread makes it when it next opens " + name + ", or run qlbase index " + name;
}

}  // namespace

void initIndexing() { resetIndexing(); }

void resetIndexing() {
  joinThreads();
  delete state.rows;
  if (state.slot != 0) search::closeIndex(state.slot);
  state = State{};
}

void setIndexing(bool on) { state.on = on; }

void startBuildIndex(const std::string& name, const std::vector<std::string>& records) {
  bool on = state.on;
  resetIndexing();
  state.on = on;
  if (!on) return;
  state.slot = search::openIndex(name, true, state.problem);
  if (state.slot == 0) return;
  state.entries.resize(records.size());
  const Fields fields;
  for (std::size_t i = 0; i < records.size(); ++i) state.entries[i] = shareOfRecord(records[i], fields);
  state.sums.assign(records.size(), 0);
  state.rows = new Rows;
  state.rows->given.resize(records.size());
  state.rows->rows.resize(records.size());
  state.rows->stemming = search::stemmed(state.slot);
  state.converter = new std::thread(convert, state.rows);
  state.feeder = new std::thread(feed, state.slot, state.rows);
}

void indexBuildFrame(std::size_t i, const SourceFrame& frame) {
  Rows* shared = state.rows;
  if (shared == nullptr || i >= shared->given.size()) return;
  if (state.entries[i] != Share::nothing) {
    // The converter gets its own copy, the lines in one string each after its length, since
    // the frame is gone by the time the converter comes to it.
    Given& g = shared->given[i];
    g.name = frame.name;
    if (state.entries[i] == Share::whole) {
      std::size_t bytes = 0;
      for (const std::string& line : frame.text) bytes += sizeof(uint32_t) + line.size();
      g.lines.reserve(bytes);
      for (const std::string& line : frame.text) {
        const auto length = static_cast<uint32_t>(line.size());
        g.lines.append(reinterpret_cast<const char*>(&length), sizeof length);
        g.lines += line;
      }
    }
  }
  if ((i + 1) % batch == 0 || i + 1 == shared->given.size()) {
    {
      std::lock_guard<std::mutex> hold(shared->mutex);
      shared->handed.store(i + 1);
    }
    shared->arrived.notify_one();
  }
}

bool finishBuildIndex(const std::string& name, bool built, const search::Stamp& stamp,
                      const std::vector<int32_t>& offsets, std::vector<Diagnostic>& errors) {
  joinThreads();
  if (state.rows != nullptr && !state.rows->begun) {
    state.problem = state.rows->problem;
    search::closeIndex(state.slot);
    state.slot = 0;
  }
  SourcePlace whole{name, 0, 0};
  bool ok = true;
  if (!state.on) {
    // Nothing was wanted.
  } else if (state.slot == 0) {
    if (built) {
      errors.push_back({whole, "the textbase is built but its search index is not (" + state.problem + "); " + remedy(name)});
      ok = false;
    }
  } else if (!built || offsets.size() != state.entries.size()) {
    search::abandonRebuild(state.slot);
  } else {
    for (std::size_t i = 0; i < offsets.size(); ++i) {
      if (state.entries[i] != Share::nothing) search::addDocument(state.slot, static_cast<int>(i + 1), offsets[i], state.sums[i]);
    }
    std::string problem;
    if (!search::finishRebuild(state.slot, stamp, problem)) {
      errors.push_back({whole, "the textbase is built but its search index is not (" + problem + "); " + remedy(name)});
      ok = false;
    }
  }
  bool on = state.on;
  resetIndexing();
  state.on = on;
  return ok;
}

bool indexTextbase(const std::string& name, Stemming stemming, bool quiet, std::vector<Diagnostic>& errors) {
  SourcePlace whole{name, 0, 0};
  std::string problem;
  int slot = search::openIndex(name, true, problem);
  if (slot == 0) {
    errors.push_back({whole, "cannot write the search index: " + problem});
    return false;
  }
  bool stems = stemming == Stemming::english || (stemming == Stemming::keep && search::stemmed(slot));
  // Readers may save while the files are read (the tool lock keeps only tools out): the
  // stamp is taken before and after, and the whole is done again until both agree.
  int doc = 0;
  bool done = false;
  for (int attempt = 0; attempt < 3 && !done; ++attempt) {
    search::Stamp stamp = search::stampOf(name);
    StoredTextbase tb;
    FrameFile file;
    if (!readStoredTextbase(name, tb) || !openFrameFile(name + ".qtb", file)) {
      for (const Problem& p : tb.problems) errors.push_back({whole, p.text});
      errors.push_back({whole, "no search index was made"});
      search::closeIndex(slot);
      return false;
    }
    if (!search::beginRebuild(slot, stems, problem)) {
      closeFrameFile(file);
      errors.push_back({whole, "cannot write the search index: " + problem});
      search::closeIndex(slot);
      return false;
    }
    doc = 0;
    bool read = true;
    std::vector<std::string> marks, text;
    for (const auto& [offset, f] : tb.frames) {
      text.clear();
      Share e = shareOfRecord(f.record, Fields{});
      if (e == Share::nothing) continue;
      if (e == Share::whole && !readFrameLines(file, f, marks, &text)) read = false;
      search::Words w = search::wordsOf(textbase::frameField(f.record, "Frame Name"), text, e == Share::name);
      search::addWords(slot, ++doc, w);
      search::addDocument(slot, doc, offset, w.sum);
    }
    closeFrameFile(file);
    if (read && search::sameStamp(stamp, search::stampOf(name))) {
      if (!search::finishRebuild(slot, stamp, problem)) {
        errors.push_back({whole, "cannot write the search index: " + problem});
        search::closeIndex(slot);
        return false;
      }
      done = true;
    } else {
      search::abandonRebuild(slot);
    }
  }
  search::closeIndex(slot);
  if (!done) {
    errors.push_back({whole, "the textbase kept changing while it was read; no search index was made"});
    return false;
  }
  if (!quiet) {
    std::printf("qlbase: indexed %s: %d frames for Search Text%s\n", name.c_str(), doc,
                stems ? ", English words stemmed" : "");
  }
  return true;
}

int indexCommand(const std::string& name, Stemming stemming, std::vector<Diagnostic>& errors) {
  SourcePlace whole{name, 0, 0};
  // The tool lock keeps a build or compact from switching the files while they are read.
  int16_t code = store::lockTextbase(name, false);
  if (code != 0) {
    errors.push_back({whole, code == platform::dosLockViolation ? "another program is building or compacting " + name + "; try again when it has finished"
                                        : "cannot lock " + name + " for this tool (error " + std::to_string(code) + ")"});
    return 1;
  }
  bool ok = store::settleTextbase(name) == 0;
  if (!ok) errors.push_back({whole, "cannot finish the switch a stopped tool left in " + store::journalName(name)});
  ok = ok && indexTextbase(name, stemming, false, errors);
  store::unlockTextbase();
  return ok ? 0 : 1;
}

void checkSearchIndex(StoredTextbase& tb) {
  std::string problem;
  // A missing, unreadable, damaged or out-of-step index trips no reader up (the reader
  // notices it and makes it again), so it is told and not counted; one that claims to be in
  // step and is not would show hits where there are none, and that is a problem.
  int slot = search::openIndex(tb.name, false, problem);
  if (slot == 0) {
    std::printf("qlbase: cannot read the search index: %s\n", problem.c_str());
    return;
  }
  std::string file = search::indexPath(tb.name);
  std::string again = "; qlbase index " + tb.name + " makes it again";
  switch (search::standing(slot)) {
    case search::Standing::missing:
      std::printf("qlbase: %s has no search index (qlbase index %s makes one)\n", tb.name.c_str(), tb.name.c_str());
      break;
    case search::Standing::damaged:
      std::printf("qlbase: the search index %s is damaged%s\n", file.c_str(), again.c_str());
      break;
    case search::Standing::outOfStep:
      std::printf("qlbase: the search index %s is out of step: the textbase changed since it was made%s\n",
                  file.c_str(), again.c_str());
      break;
    case search::Standing::inStep: {
      std::map<int32_t, uint64_t> expected;
      std::map<int32_t, std::string> names;
      FrameFile qtb;
      if (!openFrameFile(tb.name + ".qtb", qtb)) {
        tb.problems.push_back({"cannot read " + tb.name + ".qtb to compare it with the search index"});
        break;
      }
      std::vector<std::string> marks, text;
      for (const auto& [offset, f] : tb.frames) {
        Share e = shareOfRecord(f.record, Fields{});
        if (e == Share::nothing) continue;
        text.clear();
        if (e == Share::whole) readFrameLines(qtb, f, marks, &text);
        names[offset] = textbase::frameField(f.record, "Frame Name");
        expected[offset] = search::wordsOf(names[offset], text, e == Share::name).sum;
      }
      closeFrameFile(qtb);
      std::vector<search::IndexedFrame> indexed;
      if (!search::indexedFrameList(slot, indexed, problem)) {
        tb.problems.push_back({"cannot read the search index: " + problem});
        break;
      }
      int missing = 0, foreign = 0, changed = 0;
      std::string example;
      for (const search::IndexedFrame& i : indexed) {
        auto e = expected.find(i.offset);
        if (e == expected.end()) {
          ++foreign;
          continue;
        }
        if (e->second != i.sum) {
          if (changed++ == 0) example = names[i.offset];
        }
        expected.erase(e);
      }
      for (const auto& [offset, sum] : expected) {
        if (missing++ == 0 && example.empty()) example = names[offset];
      }
      if (missing + foreign + changed > 0) {
        tb.problems.push_back({"the search index " + file + " does not match the textbase: " + std::to_string(missing) +
                               " frames missing, " + std::to_string(foreign) + " rows for no frame, " +
                               std::to_string(changed) + " with other text" +
                               (example.empty() ? "" : " (frame " + printableKey(example) + ")") + again});
      } else {
        std::printf("qlbase: the search index of %s is in step: %zu frames%s\n", tb.name.c_str(), indexed.size(),
                    search::stemmed(slot) ? ", English words stemmed" : "");
      }
      break;
    }
  }
  search::closeIndex(slot);
}

}  // namespace qlbase
