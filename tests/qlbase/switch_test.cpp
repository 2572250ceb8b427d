// Replacing a textbase: build and compact stopped at every file step (killed, or a call that
// fails), and two tools on one textbase at once. Whatever happens, the next program to open
// the textbase finds the old pair of files or the new one, byte for byte, never a mixture.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "base/errors.h"
#include "base/files.h"
#include "base/lists.h"
#include "base/strings.h"
#include "base/translate.h"
#include "platform/files.h"
#include "qlbase/build.h"
#include "qlbase/tool.h"
#include "store/hashindex.h"
#include "store/protocol.h"
#include "store/replace.h"
#include "tests/support/faultloop.h"
#include "tests/support/fixture.h"
#include "textbase/template.h"

namespace {

// Fixed dates, so that two builds of one source give the same bytes.
const char* const oldSource =
    "#DEFAULT Change Date = 01/02/2025\n#DEFAULT Change Time = 10:00:00\n#O Ann\n"
    "#F Start\n\nThe old start, see [[apples|FRUIT]].\n#F Pears\n\nOld pears.\n#REF fruit\n";
const char* const newSource =
    "#DEFAULT Change Date = 03/04/2026\n#DEFAULT Change Time = 11:00:00\n#O Bob\n"
    "#F Start\n\nThe new start: [[plums->Plums]], [[pears->Pears]].\n#F Plums\n\nPlums.\n#REF fruit\n"
    "#F Pears\n\nNew pears.\n#REF fruit\n#REF green\n";

using Pair = std::pair<std::string, std::string>;  // the .qtb and .ndx bytes

class SwitchTest : public testing::Test {
 protected:
  void SetUp() override {
    qlbase::initModules();
    dir = fixture::tempDir();
    name = dir + "/tb";
  }
  void TearDown() override {
    platform::clearFaults();
    qlbase::resetModules();
    std::error_code failed;
    std::filesystem::remove_all(dir, failed);
    EXPECT_FALSE(failed) << dir << ": " << failed.message();
  }

  std::string write(const std::string& file, const std::string& text) {
    fixture::writeFileBytes(dir + "/" + file, text);
    return dir + "/" + file;
  }
  bool build(const std::string& source) {
    qlbase::BuildReport report;
    errors.clear();
    return qlbase::buildTextbase(write("tb.src", source), name, report, errors);
  }
  Pair pair() const { return {fixture::fileBytes(name + ".qtb"), fixture::fileBytes(name + ".ndx")}; }
  // The files beside the textbase, other than its two and the test's own (sources, messages).
  std::vector<std::string> leftovers() const {
    std::vector<platform::DirEntry> entries;
    EXPECT_EQ(platform::listDirectory(dir, entries), 0);
    std::vector<std::string> out;
    auto ours = [](const std::string& n) {
      return n == "tb.qtb" || n == "tb.ndx" || n == "tb.fts" || n.ends_with(".src") || n.ends_with(".err");
    };
    for (const auto& e : entries) {
      if (!e.directory && !ours(e.name)) out.push_back(e.name);
    }
    return out;
  }
  // The tool said that the switch is decided and finished by the next program to open it.
  bool finishedLater() const { return said().find("once it is next opened") != std::string::npos; }
  std::string said() const {
    std::string text;
    for (const auto& d : errors) text += qlbase::formatDiagnostic(d) + "\n";
    return text;
  }

  std::string dir, name;
  std::vector<qlbase::Diagnostic> errors;
};

// The plans every replacing tool is walked through: killed at each file step, and each kind
// of step failing.
std::vector<faultloop::Plan> replacePlans() {
  using faultloop::Mode;
  using platform::FaultOp;
  return {{FaultOp::write, Mode::killed},        {FaultOp::write, Mode::failOnce},
          {FaultOp::sync, Mode::failOnce},       {FaultOp::remove, Mode::failOnce},
          {FaultOp::remove, Mode::failFromThenOn}, {FaultOp::open, Mode::failOnce}};
}

TEST_F(SwitchTest, ABuildStoppedAnywhereLeavesTheOldTextbaseOrTheNew) {
  ASSERT_TRUE(build(newSource)) << said();
  const Pair fresh = pair();
  ASSERT_TRUE(build(oldSource)) << said();
  const Pair old = pair();
  bool built = false;
  int halfway = 0;  // runs stopped with the switch decided but not done
  faultloop::Loop loop;
  loop.textbase = name;
  loop.prepare = [&](const faultloop::Run&) { ASSERT_TRUE(build(oldSource)) << said(); };
  loop.body = [&](const faultloop::Run&) { built = build(newSource); };
  loop.check = [&](const faultloop::Run& run) {
    platform::FileIdentity journal;
    if (platform::pathIdentity(store::journalName(name), journal) == 0) ++halfway;
    // As the next program to open it: a switch cut off is finished first.
    ASSERT_EQ(store::settleTextbase(name), 0);
    Pair now = pair();
    EXPECT_TRUE(now == old || now == fresh);
    if (run.plan.mode != faultloop::Mode::killed) {
      // A build that reports success has switched; one that fails says why.
      EXPECT_EQ(built || finishedLater(), now == fresh) << said();
      if (!built) {
        EXPECT_FALSE(errors.empty());
      }
      if (!built && (run.plan.op == platform::FaultOp::write || run.plan.op == platform::FaultOp::sync)) {
        // Every call fails with ENOSPC: the disk is full, and the message says so.
        EXPECT_NE(said().find("the disk is full"), std::string::npos) << said();
        EXPECT_NE(said().find(finishedLater() ? "once it is next opened" : name + " is as it was"), std::string::npos)
            << said();
      }
      if (!run.injected) {
        EXPECT_TRUE(leftovers().empty());
      }
    }
    if (!run.injected) {
      EXPECT_TRUE(now == fresh);
    }
  };
  std::vector<int> faulted = faultloop::run(replacePlans(), loop);
  EXPECT_GT(faulted[0], 10);  // the kill walked through every step of the build
  EXPECT_GE(halfway, 3);      // among them the ones between the journal and its removal
}

TEST_F(SwitchTest, ACompactStoppedAnywhereLeavesTheOldTextbaseOrTheNew) {
  ASSERT_TRUE(build(oldSource)) << said();
  // Saving a frame again leaves dead space for compact to drop.
  int slot = fixture::openTextbase(name);
  ASSERT_GT(slot, 0);
  fixture::FrameRead first = fixture::readFrame(slot, 32);
  fixture::FrameSpec again{first.record, first.marks, first.text, {}, static_cast<uint8_t>(first.buttonCount)};
  ASSERT_EQ(fixture::saveFrame(slot, again, 32), 32);
  fixture::closeTextbase(slot);
  const Pair fat = pair();
  ASSERT_EQ(qlbase::compactCommand(name, errors), 0) << said();
  const Pair slim = pair();
  ASSERT_NE(fat, slim);
  int status = 0;
  faultloop::Loop loop;
  loop.textbase = name;
  loop.prepare = [&](const faultloop::Run&) {
    fixture::writeFileBytes(name + ".qtb", fat.first);
    fixture::writeFileBytes(name + ".ndx", fat.second);
  };
  loop.body = [&](const faultloop::Run&) {
    errors.clear();
    status = qlbase::compactCommand(name, errors);
  };
  loop.check = [&](const faultloop::Run& run) {
    ASSERT_EQ(store::settleTextbase(name), 0);
    Pair now = pair();
    EXPECT_TRUE(now == fat || now == slim);
    if (run.plan.mode != faultloop::Mode::killed) {
      EXPECT_EQ(status == 0 || finishedLater(), now == slim) << said();
    }
    if (status != 0 && (run.plan.op == platform::FaultOp::write || run.plan.op == platform::FaultOp::sync)) {
      EXPECT_NE(said().find("the disk is full"), std::string::npos) << said();
    }
    if (!run.injected) {
      EXPECT_TRUE(now == slim);
    }
  };
  faultloop::run(replacePlans(), loop);
}

// A tool that finds the textbase held by another waits for nothing and makes nothing: it says
// who holds it, and the textbase stays as it was.
TEST_F(SwitchTest, ASecondToolIsRefusedWhileOneHoldsTheTextbase) {
  ASSERT_TRUE(build(oldSource)) << said();
  const Pair old = pair();
  int ready[2], done[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(done), 0);
  pid_t holder = fork();
  if (holder == 0) {
    char c = store::lockTextbase(name, false) == 0 ? 'y' : 'n';
    (void)!::write(ready[1], &c, 1);
    (void)!::read(done[0], &c, 1);
    _exit(0);
  }
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, 'y');
  EXPECT_FALSE(build(newSource));
  EXPECT_NE(said().find("another program is building or compacting " + name), std::string::npos) << said();
  errors.clear();
  EXPECT_EQ(qlbase::compactCommand(name, errors), 1);
  EXPECT_NE(said().find("another program is building or compacting"), std::string::npos) << said();
  EXPECT_EQ(pair(), old);
  EXPECT_EQ(leftovers(), std::vector<std::string>{"tb.lck"});  // the holder's, and nothing else
  (void)!::write(done[1], "x", 1);
  waitpid(holder, nullptr, 0);
  EXPECT_TRUE(build(newSource)) << said();
  EXPECT_TRUE(leftovers().empty());
}

// qlbase build and qlbase compact started together on one name, again and again: each either
// does its work or says that the other holds the textbase, and the textbase is always sound.
TEST_F(SwitchTest, BuildAndCompactRunTogetherNeverBreakTheTextbase) {
  ASSERT_TRUE(build(oldSource)) << said();
  write("new.src", newSource);
  const std::string program = std::string(QUILLON_BIN_DIR) + "/qlbase";
  auto start = [&](std::vector<std::string> args, const std::string& out) {
    pid_t pid = fork();
    if (pid == 0) {
      FILE* f = std::freopen(out.c_str(), "w", stderr);
      if (f == nullptr || std::freopen("/dev/null", "w", stdout) == nullptr) _exit(126);
      std::vector<char*> argv{const_cast<char*>(program.c_str())};
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(program.c_str(), argv.data());
      _exit(127);
    }
    return pid;
  };
  int refused = 0;
  for (int round = 0; round < 30; ++round) {
    SCOPED_TRACE(round);
    pid_t b = start({"build", dir + "/new.src", name}, dir + "/build.err");
    pid_t k = start({"compact", name}, dir + "/compact.err");
    for (auto [pid, err] : {std::pair{b, "/build.err"}, std::pair{k, "/compact.err"}}) {
      int status = 0;
      ASSERT_EQ(waitpid(pid, &status, 0), pid);
      ASSERT_TRUE(WIFEXITED(status));
      std::string message = fixture::fileBytes(dir + err);
      if (WEXITSTATUS(status) != 0) {
        EXPECT_NE(message.find("another program is building or compacting"), std::string::npos) << message;
        ++refused;
      } else {
        EXPECT_EQ(message, "");
      }
    }
    std::vector<std::string> problems = faultloop::problems(name);
    EXPECT_TRUE(problems.empty()) << problems.front();
    EXPECT_TRUE(leftovers().empty());
  }
  RecordProperty("refused", refused);
}

}  // namespace
