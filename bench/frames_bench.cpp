// Frame-level figures: evaluating a find expression over large term sets, and showing a
// find-list entry (a 100-line frame with 30 marks over a background frame) once its
// textbase is warm in the server's read cache.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <string>
#include <vector>

#include "base/errors.h"
#include "base/files.h"
#include "base/lists.h"
#include "base/modules.h"
#include "base/strings.h"
#include "store/modules.h"
#include "store/server.h"
#include "tasks/modules.h"
#include "tasks/tasks.h"
#include "textbase/bases.h"
#include "textbase/findexpr.h"
#include "textbase/framefile.h"
#include "textbase/frames.h"
#include "textbase/history.h"
#include "textbase/modules.h"
#include "textbase/settings.h"
#include "textbase/template.h"

namespace {

// Terms of 1,000 hits each: A = 0..999, B = 500..1499, C = 1000..1999 (offsets x 64).
std::vector<store::FrameAddress> thousandHits(std::string_view key) {
  int first = key == "RA" ? 0 : key == "RB" ? 500 : 1000;
  std::vector<store::FrameAddress> hits;
  hits.reserve(1000);
  for (int i = 0; i < 1000; ++i) hits.push_back(store::FrameAddress{(first + i) * 64 + 32, 0});
  return hits;
}

void BM_EvaluateExpression(benchmark::State& state) {
  constexpr base::ModuleSet stringModules[] = {{base::modules, base::modErrors | base::modStrings}};
  base::startModules(stringModules);
  std::size_t frames = 0;
  for (auto _ : state) {
    std::vector<store::FrameAddress> result =
        textbase::evaluateExpression("A AND B OR C", thousandHits);
    frames = result.size();
    benchmark::DoNotOptimize(result.data());
  }
  state.counters["frames"] = static_cast<double>(frames);
  base::stopModules(stringModules);
}
BENCHMARK(BM_EvaluateExpression)->Unit(benchmark::kMicrosecond);

// The whole system up to the frame manager, over a textbase in a fresh directory.
struct World {
  std::string dir;
  uint8_t slot = 0;
};

constexpr base::ModuleSet worldModules[] = {
    {base::modules, base::modErrors | base::modParts | base::modStrings | base::modLists | base::modFiles},
    {tasks::modules, tasks::modTasks},
    {store::modules, store::modServer},
    {textbase::modules, textbase::modTemplate | textbase::modSettings | textbase::modHistory |
                        textbase::modBases | textbase::modFrames},
};

World startWorld() {
  World w;
  char pattern[] = "/tmp/qlbenchXXXXXX";
  if (mkdtemp(pattern) == nullptr) std::abort();
  w.dir = pattern;
  base::startModules(worldModules);
  return w;
}

void stopWorld(World& w) {
  while (textbase::topTextbase() != 0) textbase::closeTextbase();
  base::stopModules(worldModules);
  std::string command = "rm -rf '" + w.dir + "'";
  if (std::system(command.c_str()) != 0) std::abort();
}

store::Request send(uint8_t slot, uint8_t code, int32_t offset, const std::string& text) {
  store::Request r;
  r.code = code;
  r.slot = slot;
  r.offset = offset;
  r.text = text;
  store::handleRequest(r);
  return r;
}

// Creates the textbase sized for keys index keys and opens it for building; its slot.
uint8_t createAndOpen(const std::string& path, int32_t keys) {
  store::Request r;
  r.code = store::req::createBase;
  r.text = path;
  r.offset = keys;
  store::handleRequest(r);
  r = store::Request{};
  r.code = store::req::openBase;
  r.text = path;
  store::handleRequest(r);
  return r.slot;
}

std::string frameRecord(const std::string& name, const std::string& background) {
  std::string r;
  const std::string fields[13] = {name, "", background, "", "Text", "", "", "", "", name + "1",
                                  "",   "", ""};
  for (const std::string& f : fields) r += "\xFF" + f;
  return r;
}

int32_t addFrame(uint8_t slot, const std::string& record, int lines, int marks) {
  int32_t at = send(slot, store::req::openFrame, 0, "W").offset;
  send(slot, store::req::writeRecordLine, at, record);
  std::string markLine(1, static_cast<char>(marks));
  for (int k = 1; k <= marks; ++k) {
    const char slotBytes[6] = {static_cast<char>(k), static_cast<char>(k), 0, 2, 0, 20};
    markLine.append(slotBytes, 6);
  }
  if (marks > 0) send(slot, store::req::writeMarkLine, at, markLine);
  for (int i = 1; i <= lines; ++i) {
    send(slot, store::req::writeTextLine, at,
         "Line " + std::to_string(i) + " of a frame that fills most of the window's width.");
  }
  std::string body(16, '\0');
  body[4] = marks > 0 ? 1 : 0;
  body[5] = static_cast<char>(marks);
  body[14] = static_cast<char>(lines & 0xFF);
  body[15] = static_cast<char>(lines >> 8);
  send(slot, store::req::writeHeader, at, body);
  store::Request key;
  key.code = store::req::addKey;
  key.slot = slot;
  key.offset = at;
  key.text = "F" + textbase::frameField(record, "Frame Name");
  store::handleRequest(key);
  return at;
}

void BM_ShowFindEntry(benchmark::State& state) {
  World w = startWorld();
  std::string path = w.dir + "/bench";
  uint8_t slot = createAndOpen(path, 100);
  addFrame(slot, frameRecord("Backdrop", ""), 25, 0);
  int32_t shown = addFrame(slot, frameRecord("Shown", "Backdrop"), static_cast<int>(state.range(0)), 30);
  send(slot, store::req::closeBase, 0, "");

  if (textbase::openTextbase(path) != 0) std::abort();
  int n = textbase::newFrameHandle();
  textbase::setDisplayFrame(n);
  textbase::newFindList();
  textbase::FindEntry e;
  e.textbase = textbase::activeTextbase();
  e.address = store::FrameAddress{shown, 0};
  textbase::addFindEntry(e);
  textbase::showFindEntry();  // warm: the cache holds the frame, handle 0 the background
  bool background = !textbase::published().backgroundName.empty();
  for (auto _ : state) {
    textbase::showFindEntry();
    benchmark::DoNotOptimize(textbase::published().name.data());
  }
  state.counters["background"] = background ? 1 : 0;
  state.counters["marks"] = textbase::countMarks(textbase::frameHandle(n).marks);
  stopWorld(w);
}
// A frame of 100 lines, and one of 32,000 (its text comes in blocks, into one block of its list).
BENCHMARK(BM_ShowFindEntry)->Arg(100)->Arg(32000)->Unit(benchmark::kMicrosecond);

// The same expression through the frame manager, the evaluator task and the server, over
// an index holding 1,000 references for each term.
void BM_EvaluateFind(benchmark::State& state) {
  World w = startWorld();
  std::string path = w.dir + "/terms";
  uint8_t slot = createAndOpen(path, 4000);
  base::setCommitOn(false);
  const char* terms[3] = {"RA", "RB", "RC"};
  const int firsts[3] = {0, 500, 1000};
  for (int t = 0; t < 3; ++t) {
    for (int i = 0; i < 1000; ++i) {
      store::Request key;
      key.code = store::req::addKey;
      key.slot = slot;
      key.offset = (firsts[t] + i) * 64 + 32;
      key.text = terms[t];
      store::handleRequest(key);
    }
  }
  base::setCommitOn(true);
  send(slot, store::req::closeBase, 0, "");

  tasks::createTask(1500, store::serverTask);
  tasks::createTask(1500, textbase::findEvaluatorTask);
  if (textbase::openTextbase(path) != 0) std::abort();
  int frames = 0;
  for (auto _ : state) {
    textbase::newFindList();
    textbase::evaluateFind("A AND B OR C");
    frames = textbase::findCount();
  }
  state.counters["frames"] = frames;
  stopWorld(w);
}
BENCHMARK(BM_EvaluateFind)->Unit(benchmark::kMillisecond);

// Two words of 4,000 frames each (frames 0-3999 and 2000-5999), in an index that also holds
// a catalog's worth of other keys: 30,000 frame names and 40,000 references to 2,000 other
// words. The index, the tasks and the open textbase are made once and kept for the run.
struct BigWords {
  World world;
  std::string path;
  uint8_t slot = 0;   // the index open in a server slot of its own, for the peer
  bool ready = false;
};

BigWords& bigWords() {
  static BigWords b;
  if (b.ready) return b;
  b.world = startWorld();
  std::atexit([] { stopWorld(bigWords().world); });
  b.path = b.world.dir + "/catalog";
  uint8_t slot = createAndOpen(b.path, 120000);
  base::setCommitOn(false);
  auto add = [slot](const std::string& key, int32_t offset) {
    store::Request r;
    r.code = store::req::addKey;
    r.slot = slot;
    r.offset = offset;
    r.text = key;
    store::handleRequest(r);
    if (r.result != 0) std::abort();
  };
  auto at = [](int frame) { return frame * 64 + 32; };
  for (int i = 0; i < 30000; ++i) add("FTitle of entry " + std::to_string(i), at(i));
  for (int i = 0; i < 40000; ++i) add("RKEYWORD" + std::to_string(i % 2000), at(i % 30000));
  for (int i = 0; i < 4000; ++i) add("RWORD1", at(i));
  for (int i = 0; i < 4000; ++i) add("RWORD2", at(2000 + i));
  base::setCommitOn(true);
  b.slot = slot;
  tasks::createTask(1500, store::serverTask);
  tasks::createTask(1500, textbase::findEvaluatorTask);
  if (textbase::openTextbase(b.path) != 0) std::abort();
  b.ready = true;
  return b;
}

// evaluateFind("WORD1 AND WORD2") through the frame manager, the evaluator task and the
// server over that index, with the find list filled (2,000 frames).
void BM_EvaluateFindTwoBigWords(benchmark::State& state) {
  bigWords();
  int frames = 0;
  for (auto _ : state) {
    textbase::newFindList();
    textbase::evaluateFind("WORD1 AND WORD2");
    frames = textbase::findCount();
  }
  state.counters["frames"] = frames;
}
BENCHMARK(BM_EvaluateFindTwoBigWords)->Unit(benchmark::kMillisecond);

// The peer of the same run: only the index walks of both words (findKeys through the
// server's request handling, 8,000 lookups), the floor under any evaluation.
void BM_FindKeysOfTwoBigWords(benchmark::State& state) {
  BigWords& b = bigWords();
  std::vector<store::FindHit> hits;
  for (auto _ : state) {
    for (const char* word : {"RWORD1", "RWORD2"}) {
      hits.clear();
      store::Request r;
      r.code = store::req::findKeys;
      r.slot = b.slot;
      r.text = word;
      r.hits = &hits;
      store::handleRequest(r);
      benchmark::DoNotOptimize(hits.data());
    }
  }
  state.counters["hits"] = static_cast<double>(hits.size());
}
BENCHMARK(BM_FindKeysOfTwoBigWords)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
