// Request round trip between two tasks: the client's reply, the server's receive and reply,
// the client's receive: two task switches and four mailbox operations. Beside it, a yield to
// another task and back, and the bare Boost.Context jumps that the switch is made of.
#include <benchmark/benchmark.h>

#include <boost/context/detail/fcontext.hpp>

#include <vector>

#include "base/errors.h"
#include "base/modules.h"
#include "tasks/modules.h"
#include "tasks/tasks.h"

namespace {

constexpr base::ModuleSet taskModules[] = {{base::modules, base::modErrors}, {tasks::modules, tasks::modTasks}};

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
  base::startModules(taskModules);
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
  base::stopModules(taskModules);
}
BENCHMARK(BM_RequestRoundTrip);

void spinner() {
  for (;;) tasks::yield();
}

// One yield of the main task to another and back: two task switches.
void BM_YieldPair(benchmark::State& state) {
  base::startModules(taskModules);
  tasks::createTask(1500, spinner);
  for (auto _ : state) tasks::yield();
  base::stopModules(taskModules);
}
BENCHMARK(BM_YieldPair);

namespace ctx = boost::context::detail;

void bounceBack(ctx::transfer_t t) {
  for (;;) t = ctx::jump_fcontext(t.fctx, nullptr);
}

// The peer: two bare jumps between two stacks, with no scheduler and no bookkeeping.
void BM_FcontextPingPong(benchmark::State& state) {
  std::vector<char> stack(256 * 1024);
  ctx::fcontext_t other = ctx::make_fcontext(stack.data() + stack.size(), stack.size(), bounceBack);
  for (auto _ : state) other = ctx::jump_fcontext(other, nullptr).fctx;
}
BENCHMARK(BM_FcontextPingPong);

}  // namespace

BENCHMARK_MAIN();
