// Reading one 100-line frame through the textbase server (openFrame, getHeader, the record
// line, the mark lines, the text lines up to the end), against a baseline that reads the
// same bytes with one pread and splits their stored strings. Another frame of 2,000 lines
// follows it in the file, as frames follow one another in a textbase.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "base/errors.h"
#include "base/files.h"
#include "base/modules.h"
#include "base/strings.h"
#include "bench/scratch.h"
#include "platform/files.h"
#include "store/hashindex.h"
#include "store/modules.h"
#include "store/server.h"
#include "tasks/modules.h"
#include "tasks/tasks.h"
#include "textbase/modules.h"

namespace {

using namespace store;

struct Built {
  std::string path;   // textbase path without extension
  int slot = 0;
  int32_t at = 0;     // the frame's address
  int32_t end = 0;    // the end of its last line
  int markLines = 2;
};

Request ask(uint8_t code, int slot, std::string text = {}, int32_t offset = 0) {
  Request r;
  r.code = code;
  r.slot = static_cast<uint8_t>(slot);
  r.text = std::move(text);
  r.offset = offset;
  handleRequest(r);
  return r;
}

// The server with its index; the foundation and the tasks it stands on.
constexpr base::ModuleSet serverModules[] = {
    {base::modules, base::modErrors | base::modStrings | base::modFiles},
    {tasks::modules, tasks::modTasks},
    {store::modules, store::modHash | store::modServer},
};

Built build() {
  base::startModules(serverModules);
  Built b;
  b.path = scratch::directory() + "/tb";
  ask(req::createBase, 0, b.path, 100);
  b.slot = ask(req::openBase, 0, b.path).slot;
  b.at = ask(req::openFrame, b.slot, "W", 0).offset;
  ask(req::writeRecordLine, b.slot, "\xFF" "Frame one\xFF\xFFText\xFF" "owner", b.at);
  ask(req::writeMarkLine, b.slot, std::string(180, 'm'), b.at);
  ask(req::writeMarkLine, b.slot, std::string(60, 'n'), b.at);
  for (int i = 0; i < 100; ++i) {
    ask(req::writeTextLine, b.slot, "Line " + std::to_string(i) + " of the frame, some words of text.", b.at);
  }
  std::string head(16, '\0');
  head[4] = 2;
  head[14] = 100;
  ask(req::writeHeader, b.slot, head, b.at);
  int fd = base::openFile(b.path + ".qtb");
  b.end = base::fileSize(fd);
  base::closeFile(fd, 0);
  const int32_t next = ask(req::openFrame, b.slot, "W", 0).offset;
  ask(req::writeRecordLine, b.slot, "\xFF" "Frame two\xFF\xFFText\xFF" "owner", next);
  for (int i = 0; i < 2000; ++i) ask(req::writeTextLine, b.slot, "Another line of another frame " + std::to_string(i), next);
  head[4] = 0;
  head[14] = static_cast<char>(2000 & 0xFF);
  head[15] = static_cast<char>(2000 >> 8);
  ask(req::writeHeader, b.slot, head, next);
  return b;
}

void BM_ReadFrameThroughServer(benchmark::State& state) {
  Built b = build();
  std::size_t lines = 0;
  for (auto _ : state) {
    ask(req::openFrame, b.slot, "R", b.at);
    Request h = ask(req::getHeader, b.slot, {}, b.at);
    benchmark::DoNotOptimize(h.text);
    Request r = ask(req::readRecordLine, b.slot, {}, b.at);
    benchmark::DoNotOptimize(r.text);
    for (int i = 0; i < b.markLines; ++i) benchmark::DoNotOptimize(ask(req::readMarkLine, b.slot, {}, b.at).text);
    for (;;) {
      Request t = ask(req::readTextLine, b.slot, {}, b.at);
      if (t.result == resEndOfText) break;
      benchmark::DoNotOptimize(t.text);
      ++lines;
    }
  }
  state.counters["lines"] = static_cast<double>(lines) / static_cast<double>(state.iterations());
  base::stopModules(serverModules);
}
BENCHMARK(BM_ReadFrameThroughServer);

// The same reads with each request sent to the server task on port 0 and answered on port 5.
tasks::Mailbox answers;
Request viaTask(Request& r, uint8_t code, int32_t at) {
  r.code = code;
  r.offset = at;
  r.head.destination = tasks::readerPort;
  r.head.source = tasks::serverPort;
  tasks::reply(&r.head);
  tasks::receive(answers);
  return r;
}

// The server as a task, and a request record for the built textbase's slot.
Request startServerTask(const Built& b) {
  tasks::registerPort(tasks::readerPort, answers);
  tasks::createTask(1500, serverTask);
  Request r;
  r.slot = static_cast<uint8_t>(b.slot);
  return r;
}

// openFrame, getHeader, the record line and the mark lines through the task.
void readFrameHead(Request& r, const Built& b) {
  r.text = "R";
  viaTask(r, req::openFrame, b.at);
  benchmark::DoNotOptimize(viaTask(r, req::getHeader, b.at).text);
  benchmark::DoNotOptimize(viaTask(r, req::readRecordLine, b.at).text);
  for (int i = 0; i < b.markLines; ++i) benchmark::DoNotOptimize(viaTask(r, req::readMarkLine, b.at).text);
}

void BM_ReadFrameThroughServerTask(benchmark::State& state) {
  Built b = build();
  Request r = startServerTask(b);
  std::size_t lines = 0;
  for (auto _ : state) {
    readFrameHead(r, b);
    for (;;) {
      viaTask(r, req::readTextLine, b.at);
      if (r.result == resEndOfText) break;
      benchmark::DoNotOptimize(r.text);
      ++lines;
    }
  }
  state.counters["lines"] = static_cast<double>(lines) / static_cast<double>(state.iterations());
  base::stopModules(serverModules);
}
BENCHMARK(BM_ReadFrameThroughServerTask);

// The reader's path: the same requests through the task, the text lines in blocks.
std::size_t readInBlocks(Request& r, const Built& b, std::string& lines) {
  readFrameHead(r, b);
  std::size_t n = 0;
  r.lines = &lines;
  for (;;) {
    lines.clear();
    viaTask(r, req::readTextLines, b.at);
    if ((r.result != 0 && r.result != resTooLong) || lines.empty()) break;
    benchmark::DoNotOptimize(lines);
    n += static_cast<std::size_t>(r.count);
  }
  r.lines = nullptr;
  return n;
}

void BM_ReadFrameThroughServerTaskInBlocks(benchmark::State& state) {
  Built b = build();
  Request r = startServerTask(b);
  std::string lines;
  std::size_t n = 0;
  for (auto _ : state) n += readInBlocks(r, b, lines);
  state.counters["lines"] = static_cast<double>(n) / static_cast<double>(state.iterations());
  base::stopModules(serverModules);
}
BENCHMARK(BM_ReadFrameThroughServerTaskInBlocks);

// One pread of the frame's bytes, split into its stored strings.
std::size_t readWithPread(int fd, const Built& b, std::vector<uint8_t>& buf) {
  int32_t got = platform::readHandleAt(fd, b.at, buf);
  std::vector<std::string> strings;
  for (int32_t i = 0; i < got;) {
    int len = buf[static_cast<std::size_t>(i)];
    if (i + 1 + len > got) break;
    strings.emplace_back(reinterpret_cast<const char*>(&buf[static_cast<std::size_t>(i) + 1]),
                         static_cast<std::size_t>(len));
    i += 1 + len;
  }
  benchmark::DoNotOptimize(strings);
  return strings.size();
}

// The reader's path and the pread in turns of 200 reads each, timed turn by turn, so that a
// loaded machine slows both alike: the median time of a read of each, and the median of the
// per-turn ratios.
void BM_ReaderPathAgainstPread(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  constexpr int turn = 200;
  Built b = build();
  Request r = startServerTask(b);
  std::string lines;
  int fd = base::openFile(b.path + ".qtb");
  std::vector<uint8_t> buf(static_cast<std::size_t>(b.end - b.at));
  std::vector<double> ours, theirs, ratios;
  std::size_t n = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    for (int i = 0; i < turn; ++i) n += readInBlocks(r, b, lines);
    auto t1 = Clock::now();
    for (int i = 0; i < turn; ++i) n += readWithPread(fd, b, buf);
    auto t2 = Clock::now();
    const double a = std::chrono::duration<double, std::nano>(t1 - t0).count() / turn;
    const double p = std::chrono::duration<double, std::nano>(t2 - t1).count() / turn;
    ours.push_back(a);
    theirs.push_back(p);
    ratios.push_back(a / p);
  }
  benchmark::DoNotOptimize(n);
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
  };
  state.counters["serverTaskNs"] = median(ours);
  state.counters["preadNs"] = median(theirs);
  state.counters["ratio"] = median(ratios);
  base::closeFile(fd, 0);
  base::stopModules(serverModules);
}
BENCHMARK(BM_ReaderPathAgainstPread)->Iterations(200);

void BM_ReadFrameBaseline(benchmark::State& state) {
  Built b = build();
  int fd = base::openFile(b.path + ".qtb");
  std::vector<uint8_t> buf(static_cast<std::size_t>(b.end - b.at));
  std::size_t lines = 0;
  for (auto _ : state) lines += readWithPread(fd, b, buf);
  state.counters["strings"] = static_cast<double>(lines) / static_cast<double>(state.iterations());
  base::closeFile(fd, 0);
  base::stopModules(serverModules);
}
BENCHMARK(BM_ReadFrameBaseline);

}  // namespace

int main(int argc, char** argv) { return scratch::runAndClean(argc, argv); }
