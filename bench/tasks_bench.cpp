// Request round trip between two tasks: the client's reply, the server's receive and reply,
// the client's receive: two task switches and four mailbox operations.
#include <benchmark/benchmark.h>

#include "base/errors.h"
#include "tasks/tasks.h"

namespace {

struct Request {
  tasks::Message head;
  int value = 0;
};

tasks::Mailbox serverBox;
tasks::Mailbox clientBox;

void server() {
  tasks::registerPort(tasks::serverPort, serverBox);
  for (;;) {
    auto* r = reinterpret_cast<Request*>(tasks::receive(serverBox));
    r->value += 1;
    tasks::reply(&r->head);
  }
}

void BM_RequestRoundTrip(benchmark::State& state) {
  base::initErrors();
  tasks::initTasks();
  tasks::registerPort(tasks::readerPort, clientBox);
  tasks::createTask(1500, server);
  Request r;
  for (auto _ : state) {
    r.head.destination = tasks::readerPort;
    r.head.source = tasks::serverPort;
    tasks::reply(&r.head);
    benchmark::DoNotOptimize(tasks::receive(clientBox));
  }
  state.counters["answers"] = r.value;
  tasks::resetTasks();
}
BENCHMARK(BM_RequestRoundTrip);

}  // namespace

BENCHMARK_MAIN();
