// The fault loop: arms the file layer's fault plan (or its kill point in a child process) for
// each call in turn, and judges what every run leaves with qlbase's checker.
#include "tests/support/faultloop.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include "qlbase/build.h"
#include "qlbase/stored.h"
#include "store/hashindex.h"
#include "store/replace.h"

namespace faultloop {
namespace {

// Arms the plan at call nth.
void arm(const Plan& plan, int nth) {
  switch (plan.mode) {
    case Mode::failOnce: platform::setFault(plan.op, nth, plan.error); break;
    case Mode::cutShort: platform::setFault(plan.op, nth, 0, false, true); break;
    case Mode::failFromThenOn: platform::setFault(plan.op, nth, plan.error, true); break;
    case Mode::killed: platform::setKillPoint(nth); break;
  }
}

// Runs the body with the plan armed at call nth; true when a fault was met.
bool runBody(const Loop& loop, const Run& run) {
  if (run.plan.mode != Mode::killed) {
    platform::clearFaults();
    arm(run.plan, run.nth);
    loop.body(run);
    bool injected = platform::faultsInjected() > 0;
    platform::clearFaults();
    return injected;
  }
  std::fflush(nullptr);
  pid_t child = fork();
  if (child == 0) {
    platform::clearFaults();
    arm(run.plan, run.nth);
    loop.body(run);
    std::fflush(nullptr);
    _exit(0);
  }
  int status = 0;
  EXPECT_GT(child, 0);
  EXPECT_EQ(waitpid(child, &status, 0), child);
  if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) return true;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the body ended with status " << status;
  return false;
}

}  // namespace

std::string describe(const Plan& plan) {
  static const char* const ops[] = {"open", "read", "write", "sync", "remove or rename"};
  auto op = static_cast<std::size_t>(plan.op);
  std::string what = op < std::size(ops) ? ops[op] : "call";
  switch (plan.mode) {
    case Mode::failOnce: return what + " fails once";
    case Mode::cutShort: return what + " cut short";
    case Mode::failFromThenOn: return what + " fails from then on";
    case Mode::killed: return "killed";
  }
  return what;
}

std::vector<Plan> writePlans() {
  return {{platform::FaultOp::write, Mode::failOnce},
          {platform::FaultOp::write, Mode::cutShort},
          {platform::FaultOp::write, Mode::failFromThenOn},
          {platform::FaultOp::sync, Mode::failOnce}};
}

std::vector<std::string> problems(const std::string& name, bool indexOnly) {
  qlbase::StoredTextbase tb;
  std::vector<std::string> out;
  // The checker runs as a program of its own would: no failure of the index module's last
  // create (its sticky flag) is taken for a failed lookup.
  store::hashStatus(0);
  if (indexOnly) {
    std::string bytes;
    if (!qlbase::readSourceFile(name + ".ndx", bytes)) return {"cannot read " + name + ".ndx"};
    qlbase::takeApartIndex(name, std::vector<uint8_t>(bytes.begin(), bytes.end()), tb);
  } else if (int16_t code = store::settleTextbase(name); code != 0) {
    return {qlbase::settleProblem(name, code)};
  } else if (qlbase::readStoredTextbase(name, tb)) {
    qlbase::checkStoredTextbase(tb);
  }
  for (const qlbase::Problem& p : tb.problems) out.push_back(p.text);
  return out;
}

std::vector<int> run(const std::vector<Plan>& plans, const Loop& loop) {
  std::vector<int> faulted;
  for (const Plan& plan : plans) {
    int runs = 0;
    for (int nth = 1;; ++nth) {
      SCOPED_TRACE(describe(plan) + " at call " + std::to_string(nth));
      Run r{plan, nth, false};
      if (loop.prepare) loop.prepare(r);
      r.injected = runBody(loop, r);
      if (loop.check) loop.check(r);
      if (!loop.textbase.empty()) {
        std::vector<std::string> found = problems(loop.textbase, loop.indexOnly);
        std::string all;
        for (const std::string& p : found) all += p + "\n";
        EXPECT_TRUE(found.empty()) << loop.textbase << ":\n" << all;
      }
      if (!r.injected) break;
      ++runs;
      if (testing::Test::HasFatalFailure()) break;
      if (nth >= loop.limit) {
        ADD_FAILURE() << describe(plan) << ": still meeting faults after " << nth << " runs";
        break;
      }
    }
    faulted.push_back(runs);
  }
  return faulted;
}

}  // namespace faultloop
