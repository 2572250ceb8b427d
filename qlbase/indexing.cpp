// The full-text index as qlbase writes and checks it. A build's words are gathered while
// the frame file is written: the index is in parts (search/fulltext.h), and each part has a
// thread of its own that turns the frames the writer hands over, one by one as it writes
// them, into the part's UTF-8 rows and feeds them to its SQLite connection, so that the
// index costs the build little more than the slowest part. The threads touch nothing but
// the copies of the frames handed to them, the text conversion, the fingerprints of their
// own frames and their part's connection; the first thread does not use the index until it
// has joined them.
#include "qlbase/indexing.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <condition_variable>
#include <cstring>
#include <cstdio>
#include <map>
#include <memory>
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

// The writer copies each frame it hands over into a chunk of a megabyte or so, its name and
// then its text lines, each after its length in four bytes. A chunk is used again once every
// frame in it has been fed: fresh memory for each frame's copy would cost the writer a page
// fault every few frames, a fifth of its time.
struct Chunk {
  std::unique_ptr<char[]> bytes;
  std::size_t capacity = 0;
  std::size_t used = 0;          // the writer's alone
  std::atomic<int> pending{0};   // frames in it not fed yet, and one while the writer fills it
};
constexpr std::size_t chunkBytes = std::size_t{1} << 20;

// A frame handed over: where its copy lies (none for a frame the index leaves out).
struct Given {
  Chunk* chunk = nullptr;
  std::size_t at = 0, size = 0;
};

// What the threads of a build share. The writer gives frame i (given[i] and offsets[i]) and
// then counts it in handed. The thread of frame i's part waits until handed passes i, feeds
// its words to SQLite, notes its fingerprint, frees given[i] and counts it in its progress;
// the head's thread gives each frame its row in docs once the frame's part has counted it.
// closed says that no more will come (a build that failed gives fewer than all). Once all
// its frames are in, each thread counts itself ready and ends.
struct Rows {
  std::vector<Given> given;
  std::vector<int32_t> offsets;
  std::vector<std::unique_ptr<Chunk>> chunks;  // every chunk made (the writer's alone)
  std::vector<Chunk*> spare;                   // chunks whose frames are all fed
  Chunk* filling = nullptr;                    // the chunk the writer copies into
  std::atomic<std::size_t> handed{0};
  std::array<std::atomic<std::size_t>, search::maxParts + 1> progress{};  // by part: frames done
  bool closed = false;
  int ready = 0;
  std::mutex mutex;
  std::condition_variable arrived;  // handed moved on, or closed
  std::condition_variable progressed;  // a part's progress moved on, or closed
  // Threads asleep on arrived, and whether the head's is asleep on progressed: a waker who
  // sees none has no one to wake, and takes no lock (each thread counts itself under the
  // lock before it looks, and the waker moves on first and looks after, so none is missed).
  std::atomic<int> sleepers{0};
  std::atomic<bool> headAsleep{false};
  std::condition_variable readied;  // a thread is ready
};

struct State {
  bool on = true;                      // build, compact and import write the index
  int slot = 0;                        // the index a build is filling (0: none)
  int parts = 0;                       // its parts, each filled by a thread
  std::string problem;                 // why the build's index could not be started
  std::vector<std::thread*> threads;   // the build's threads by part less one, kept on the
                                       //   heap so that a fatal error's exit does not wait
  Rows* rows = nullptr;                // what they share
  std::vector<Share> entries;          // how each frame of the build goes in
  std::vector<uint64_t> sums;          // the text fingerprint of each frame (its thread's)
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

// No more frames will come: the threads end with what they have.
void close() {
  if (state.rows == nullptr) return;
  {
    std::lock_guard<std::mutex> hold(state.rows->mutex);
    state.rows->closed = true;
  }
  state.rows->arrived.notify_all();
  state.rows->progressed.notify_all();
}

void joinThread(std::size_t i) {
  std::thread*& t = state.threads[i];
  if (t == nullptr) return;
  t->join();
  delete t;
  t = nullptr;
}

void joinThreads() {
  close();
  for (std::size_t i = 0; i < state.threads.size(); ++i) joinThread(i);
  state.threads.clear();
}

// Frames are handed on in batches, so that each thread is woken a few hundred times a build
// at most: woken more often, the threads take turns at the lock the writer needs too.
constexpr std::size_t batch = 256;

// A chunk's frame is fed: once all of them are, the chunk may be filled again.
void letGo(Rows* shared, Chunk* chunk) {
  if (chunk->pending.fetch_sub(1) != 1) return;
  std::lock_guard<std::mutex> hold(shared->mutex);
  shared->spare.push_back(chunk);
}

void appendPiece(Chunk& c, std::string_view piece) {
  const auto length = static_cast<uint32_t>(piece.size());
  std::memcpy(c.bytes.get() + c.used, &length, sizeof length);
  std::memcpy(c.bytes.get() + c.used + sizeof length, piece.data(), piece.size());
  c.used += sizeof length + piece.size();
}

// The name and lines of the frame copied at g.
void unpack(const Given& g, std::string& name, std::vector<std::string>& lines) {
  const char* p = g.chunk->bytes.get() + g.at;
  const char* end = p + g.size;
  std::size_t n = 0;
  for (bool first = true; p < end; first = false) {
    uint32_t length = 0;
    std::memcpy(&length, p, sizeof length);
    p += sizeof length;
    if (first) {
      name.assign(p, length);
    } else {
      if (n == lines.size()) lines.emplace_back();
      lines[n++].assign(p, length);
    }
    p += length;
  }
  lines.resize(n);
}

// Waits until frame i has been handed over; false when it never will be.
bool handedOver(Rows* shared, std::size_t i) {
  if (shared->handed.load() > i) return true;
  std::unique_lock<std::mutex> hold(shared->mutex);
  ++shared->sleepers;
  shared->arrived.wait(hold, [&] { return shared->handed.load() > i || shared->closed; });
  --shared->sleepers;
  return shared->handed.load() > i;
}

// The words of frame i into the index; its fingerprint noted.
void feedFrame(int slot, Rows* shared, std::size_t i, std::vector<std::string>& lines) {
  const Given& g = shared->given[i];
  std::string name;
  unpack(g, name, lines);
  letGo(shared, g.chunk);
  search::Words w = search::wordsOf(name, lines, state.entries[i] == Share::name);
  state.sums[i] = w.sum;
  search::addWords(slot, static_cast<int>(i + 1), w);
}

// The thread of one part: its tables made anew (dropping the old ones is SQLite's work too,
// done while the writer writes the first frames), then the words of its frames as the writer
// hands them over. The head's thread gives every frame its row in docs, and takes the words
// too when the index has one part.
void feed(int slot, int part, int parts, Rows* shared) {
  search::beginPart(slot, part);
  const std::size_t n = shared->given.size();
  std::vector<std::string> lines;
  if (part == 1) {
    for (std::size_t i = 0; i < n && handedOver(shared, i); ++i) {
      if (state.entries[i] == Share::nothing) continue;
      const int k = search::partOfDocument(slot, static_cast<int>(i + 1));
      if (k == 1) {
        feedFrame(slot, shared, i, lines);
      } else {
        // The frame's fingerprint comes from its part's thread.
        const std::size_t within = i / static_cast<std::size_t>(parts - 1);
        std::atomic<std::size_t>& done = shared->progress[static_cast<std::size_t>(k)];
        if (done.load() <= within) {
          std::unique_lock<std::mutex> hold(shared->mutex);
          shared->headAsleep = true;
          shared->progressed.wait(hold, [&] { return done.load() > within || shared->closed; });
          shared->headAsleep = false;
          if (done.load() <= within) break;
        }
      }
      search::addDocument(slot, static_cast<int>(i + 1), shared->offsets[i], state.sums[i]);
    }
  } else {
    std::atomic<std::size_t>& done = shared->progress[static_cast<std::size_t>(part)];
    std::size_t count = 0;
    for (std::size_t i = static_cast<std::size_t>(part - 2); i < n; i += static_cast<std::size_t>(parts - 1)) {
      if (!handedOver(shared, i)) break;
      if (state.entries[i] != Share::nothing) feedFrame(slot, shared, i, lines);
      done.store(++count);
      if (count % 16 == 0 && shared->headAsleep.load()) {
        { std::lock_guard<std::mutex> hold(shared->mutex); }
        shared->progressed.notify_one();
      }
    }
    {
      std::lock_guard<std::mutex> hold(shared->mutex);
      done.store(SIZE_MAX);
    }
    shared->progressed.notify_one();
  }
  // A part after the head commits its own file as soon as it holds its frames, while the
  // writer syncs and switches in the frame file; the files take the parts' places only once
  // the build is switched in, and the head commits after that.
  if (part > 1 && shared->handed.load() == n && !shared->closed) search::commitPart(slot, part);
  if (part == 1) search::flushPart(slot, part);
  std::lock_guard<std::mutex> hold(shared->mutex);
  ++shared->ready;
  shared->readied.notify_all();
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
  state.parts = search::planRebuild(state.slot, search::stemmed(state.slot), static_cast<int>(records.size()), state.problem);
  if (state.parts == 0) {
    search::closeIndex(state.slot);
    state.slot = 0;
    return;
  }
  state.entries.resize(records.size());
  const Fields fields;
  for (std::size_t i = 0; i < records.size(); ++i) state.entries[i] = shareOfRecord(records[i], fields);
  state.sums.assign(records.size(), 0);
  state.rows = new Rows;
  state.rows->given.resize(records.size());
  state.rows->offsets.resize(records.size());
  for (int part = 1; part <= state.parts; ++part)
    state.threads.push_back(new std::thread(feed, state.slot, part, state.parts, state.rows));
}

void indexBuildFrame(std::size_t i, const SourceFrame& frame, int32_t offset) {
  Rows* shared = state.rows;
  if (shared == nullptr || i >= shared->given.size()) return;
  shared->offsets[i] = offset;
  if (state.entries[i] != Share::nothing) {
    const bool whole = state.entries[i] == Share::whole;
    std::size_t bytes = sizeof(uint32_t) + frame.name.size();
    for (const std::string& line : frame.text) bytes += whole ? sizeof(uint32_t) + line.size() : 0;
    Chunk* c = shared->filling;
    if (c == nullptr || c->used + bytes > c->capacity) {
      if (c != nullptr) letGo(shared, c);
      c = nullptr;
      {
        std::lock_guard<std::mutex> hold(shared->mutex);
        if (!shared->spare.empty()) {
          c = shared->spare.back();
          shared->spare.pop_back();
        }
      }
      if (c == nullptr) {
        shared->chunks.push_back(std::make_unique<Chunk>());
        c = shared->chunks.back().get();
      }
      if (c->capacity < bytes) {
        c->capacity = std::max(chunkBytes, bytes);
        c->bytes = std::make_unique_for_overwrite<char[]>(c->capacity);
      }
      c->used = 0;
      c->pending.store(1);
      shared->filling = c;
    }
    shared->given[i] = Given{c, c->used, bytes};
    appendPiece(*c, frame.name);
    if (whole) {
      for (const std::string& line : frame.text) appendPiece(*c, line);
    }
    c->pending.fetch_add(1);
  }
  if ((i + 1) % batch == 0 || i + 1 == shared->given.size()) {
    shared->handed.store(i + 1);
    if (shared->sleepers.load() > 0) {
      { std::lock_guard<std::mutex> hold(shared->mutex); }
      shared->arrived.notify_all();
    }
  }
}

bool finishBuildIndex(const std::string& name, bool built, const search::Stamp& stamp,
                      const std::vector<int32_t>& offsets, std::vector<Diagnostic>& errors) {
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
    joinThreads();
    search::abandonRebuild(state.slot);
  } else {
    // Every thread ends once it has fed all of its frames (and committed its part's file);
    // then the parts take their places and the head is committed.
    {
      std::unique_lock<std::mutex> hold(state.rows->mutex);
      state.rows->readied.wait(hold, [&] { return state.rows->ready == state.parts; });
    }
    joinThreads();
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
    if (!search::beginRebuild(slot, stems, static_cast<int>(tb.frames.size()), problem)) {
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
      std::printf("qlbase: the search index %s is damaged%s%s\n", file.c_str(),
                  search::partsTrouble(slot).empty() ? "" : (": " + search::partsTrouble(slot)).c_str(), again.c_str());
      break;
    case search::Standing::outOfStep:
      std::printf("qlbase: the search index %s is out of step: %s%s\n", file.c_str(),
                  search::partsTrouble(slot).empty() ? "the textbase changed since it was made"
                                                     : search::partsTrouble(slot).c_str(),
                  again.c_str());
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
