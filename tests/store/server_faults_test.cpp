// Saves that fail part way: through the file layer's fault plan, by killing the saving
// process, and by two processes saving into one textbase at once. After each, the textbase
// opens and every frame saved before reads back unchanged.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <string>
#include <vector>

#include "base/errors.h"
#include "base/files.h"
#include "base/strings.h"
#include "platform/files.h"
#include "store/hashindex.h"
#include "store/server.h"
#include "tasks/tasks.h"
#include "tests/support/faultloop.h"
#include "tests/support/fixture.h"
#include "textbase/template.h"

namespace {

using namespace store;
using fixture::send;

class ServerFaults : public testing::Test {
 protected:
  void SetUp() override {
    fixture::startServer();
    textbase::initTemplate();  // the checker reads records by field name
    platform::clearFaults();
  }
  void TearDown() override {
    platform::clearFaults();
    textbase::resetTemplate();
    fixture::stopServer();
  }
};

// A frame as the checker expects one: a record of the template's 13 fields (Frame Name, then
// File Name, Background, Notes with the tag, Frame Type, and eight empty ones), two mark lines
// of one slot each, lines of text, and the frame's "F" key when it is a new frame.
fixture::FrameSpec frameSpec(const std::string& name, const std::string& tag, int lines, bool named) {
  fixture::FrameSpec f;
  f.record = "\xFF" + name + "\xFF" "\xFF" "\xFF" + tag + "\xFF" "Text" + std::string(8, '\xFF');
  for (char id : {'a', 'b'}) f.marks.push_back({'\x01', id, '\x01', '\x00', '\x01', '\x00', static_cast<char>(lines)});
  for (int i = 0; i < lines; ++i) f.text.push_back(tag + " line " + std::to_string(i));
  f.buttonCount = 2;
  if (named) f.keys = {"F" + name};
  return f;
}

fixture::FrameSpec frameSpec(const std::string& tag, int lines) { return frameSpec(tag, tag, lines, false); }

bool same(const fixture::FrameRead& r, const fixture::FrameSpec& f) {
  return r.result == 0 && r.record == f.record && r.marks == f.marks && r.text == f.text &&
         r.buttonCount == f.buttonCount;
}

TEST_F(ServerFaults, EveryWriteOfASaveFailingLeavesEarlierFramesIntact) {
  const fixture::FrameSpec oldA = frameSpec("A", "A", 12, true), b = frameSpec("B", "B", 5, true);
  const fixture::FrameSpec newA = frameSpec("A", "A2", 15, false), c = frameSpec("C", "C", 7, false);
  const std::string path = fixture::tempDir() + "/tb";
  // The client goes on sending the save's requests after a failure, or stops at the first.
  for (bool carryOn : {false, true}) {
    SCOPED_TRACE(carryOn ? "client carries on" : "client stops");
    int slot = -1, resultA = 0, resultC = 0, resultKey = 0;
    int32_t atA = 0, atB = 0, atC = 0;
    faultloop::Loop loop;
    loop.textbase = path;
    loop.prepare = [&](const faultloop::Run&) {
      slot = fixture::createTextbase(path);
      ASSERT_GT(slot, 0);
      atA = fixture::saveFrame(slot, oldA);
      atB = fixture::saveFrame(slot, b);
      ASSERT_GT(atA, 0);
      ASSERT_GT(atB, 0);
    };
    loop.body = [&](const faultloop::Run&) {
      resultA = resultC = resultKey = 0;
      fixture::saveFrame(slot, newA, atA, &resultA, carryOn);
      atC = fixture::saveFrame(slot, c, 0, &resultC, carryOn);
      // Only a frame whose save went through is indexed.
      if (atC > 0 && resultC == 0) resultKey = send(req::addKey, slot, "FC", atC).result;
    };
    loop.check = [&](const faultloop::Run& run) {
      fixture::closeTextbase(slot);
      slot = fixture::openTextbase(path);
      ASSERT_GT(slot, 0);
      EXPECT_TRUE(same(fixture::readFrame(slot, atB), b));
      fixture::FrameRead a = fixture::readFrame(slot, atA);
      if (resultA == 0) {
        EXPECT_TRUE(same(a, newA));
      } else {
        EXPECT_TRUE(same(a, oldA) || same(a, newA)) << a.record;
      }
      if (atC > 0 && resultC == 0) {
        EXPECT_TRUE(same(fixture::readFrame(slot, atC), c));
      }
      if (run.injected) {
        EXPECT_TRUE(resultA != 0 || resultC != 0 || resultKey != 0);
      }
      fixture::closeTextbase(slot);
    };
    faultloop::run(faultloop::writePlans(), loop);
  }
}

// Saves frames for ever (a new frame, then frame A again), reporting each saved one on fd.
[[noreturn]] void saveLoop(const std::string& path, int32_t atA, int fd) {
  fixture::restartServer();
  int slot = fixture::openTextbase(path);
  for (int i = 0;; ++i) {
    int32_t at = fixture::saveFrame(slot, frameSpec("N" + std::to_string(i), 10 + i % 7));
    if (at <= 0) _exit(3);
    int32_t report[2] = {i, at};
    if (write(fd, report, sizeof report) != sizeof report) _exit(4);
    if (fixture::saveFrame(slot, frameSpec("A" + std::to_string(i), 9), atA) != atA) _exit(5);
    report[1] = -1;
    if (write(fd, report, sizeof report) != sizeof report) _exit(4);
  }
}

TEST_F(ServerFaults, KillingTheSaverLeavesEverySavedFrame) {
  std::string path = fixture::tempDir() + "/tb";
  int slot = fixture::createTextbase(path);
  int32_t atA = fixture::saveFrame(slot, frameSpec("A", 9));
  int32_t atB = fixture::saveFrame(slot, frameSpec("B", 4));
  fixture::closeTextbase(slot);

  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t pid = fork();
    if (pid == 0) {
      close(fds[0]);
      saveLoop(path, atA, fds[1]);
    }
    close(fds[1]);
    std::map<int, int32_t> saved;  // frame number -> address
    int lastA = -1;                // the last version of A reported saved
    int32_t report[2];
    int wanted = 20 + round * 37;
    while (static_cast<int>(saved.size()) < wanted &&
           read(fds[0], report, sizeof report) == sizeof report) {
      if (report[1] > 0) saved[report[0]] = report[1];
      else lastA = report[0];
    }
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    while (read(fds[0], report, sizeof report) == sizeof report) {
      if (report[1] > 0) saved[report[0]] = report[1];
      else lastA = report[0];
    }
    close(fds[0]);
    ASSERT_GE(static_cast<int>(saved.size()), wanted);

    slot = fixture::openTextbase(path);
    ASSERT_GT(slot, 0);
    EXPECT_TRUE(same(fixture::readFrame(slot, atB), frameSpec("B", 4)));
    for (const auto& [i, at] : saved) {
      EXPECT_TRUE(same(fixture::readFrame(slot, at), frameSpec("N" + std::to_string(i), 10 + i % 7)))
          << i;
    }
    fixture::FrameRead a = fixture::readFrame(slot, atA);
    EXPECT_TRUE(same(a, frameSpec("A" + std::to_string(lastA), 9)) ||
                same(a, frameSpec("A" + std::to_string(lastA + 1), 9)))
        << a.record << " after " << lastA;
    fixture::closeTextbase(slot);
  }
}

// Saves count frames tagged with who, each under the whole-textbase lock, reporting them.
[[noreturn]] void lockedSaver(const std::string& path, const std::string& who, int count, int fd) {
  fixture::restartServer();
  int slot = fixture::openTextbase(path);
  for (int i = 0; i < count; ++i) {
    if (send(req::lockFrame, slot, {}, 0, 1).result != 0) _exit(6);
    int32_t at = fixture::saveFrame(slot, frameSpec(who + std::to_string(i), 3 + i % 5));
    send(req::unlockFrame, slot, {}, 0);
    if (at <= 0) _exit(3);
    int32_t report[2] = {i, at};
    if (write(fd, report, sizeof report) != sizeof report) _exit(4);
  }
  _exit(0);
}

TEST_F(ServerFaults, TwoProcessesSavingAtOnceLoseNothing) {
  std::string path = fixture::tempDir() + "/tb";
  int slot = fixture::createTextbase(path);
  ASSERT_GT(slot, 0);
  fixture::closeTextbase(slot);
  constexpr int count = 150;
  const char* names[2] = {"P", "Q"};
  int fds[2][2];
  pid_t pids[2];
  for (int p = 0; p < 2; ++p) {
    ASSERT_EQ(pipe(fds[p]), 0);
    pids[p] = fork();
    if (pids[p] == 0) {
      close(fds[p][0]);
      lockedSaver(path, names[p], count, fds[p][1]);
    }
    close(fds[p][1]);
  }
  std::map<int, int32_t> saved[2];
  for (int p = 0; p < 2; ++p) {
    int32_t report[2];
    while (read(fds[p][0], report, sizeof report) == sizeof report) saved[p][report[0]] = report[1];
    close(fds[p][0]);
    int status = 0;
    waitpid(pids[p], &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(static_cast<int>(saved[p].size()), count);
  }
  slot = fixture::openTextbase(path);
  for (int p = 0; p < 2; ++p) {
    for (const auto& [i, at] : saved[p]) {
      EXPECT_TRUE(same(fixture::readFrame(slot, at),
                       frameSpec(names[p] + std::to_string(i), 3 + i % 5)))
          << names[p] << i;
    }
  }
}

TEST_F(ServerFaults, FrameAppendedByAnotherProcessIsReadFromTheFile) {
  std::string path = fixture::tempDir() + "/tb";
  int slot = fixture::createTextbase(path);
  int32_t atA = fixture::saveFrame(slot, frameSpec("A", 3));
  // Reading A leaves the cache holding the end of the file and '#' after it.
  ASSERT_TRUE(same(fixture::readFrame(slot, atA), frameSpec("A", 3)));
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  pid_t pid = fork();
  if (pid == 0) {
    fixture::restartServer();
    int s2 = fixture::openTextbase(path);
    int32_t at = fixture::saveFrame(s2, frameSpec("G", 4));
    if (write(fds[1], &at, sizeof at) != static_cast<ssize_t>(sizeof at)) _exit(3);
    _exit(0);
  }
  int32_t atG = 0;
  ASSERT_EQ(read(fds[0], &atG, sizeof atG), static_cast<ssize_t>(sizeof atG));
  waitpid(pid, nullptr, 0);
  EXPECT_TRUE(same(fixture::readFrame(slot, atG), frameSpec("G", 4)));
}

// Adds count references to one word, each with an address of its own, reporting the end.
[[noreturn]] void keyAdder(const std::string& path, int who, int count) {
  fixture::restartServer();
  int slot = fixture::openTextbase(path);
  for (int i = 0; i < count; ++i) {
    if (send(req::addKey, slot, "RShared Word", (who + 1) * 100000 + i).result != 0) _exit(7);
  }
  _exit(0);
}

TEST_F(ServerFaults, TwoProcessesAddingReferencesAtOnceGetSuffixesOfTheirOwn) {
  std::string path = fixture::tempDir() + "/tb";
  int slot = fixture::createTextbase(path, 1000);
  ASSERT_GT(slot, 0);
  constexpr int count = 200;
  pid_t pids[2];
  for (int p = 0; p < 2; ++p) {
    pids[p] = fork();
    if (pids[p] == 0) keyAdder(path, p, count);
  }
  for (pid_t pid : pids) {
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  clearFindHits();
  Request f = send(req::findKeys, slot, "RSHAREDWORD");
  EXPECT_EQ(f.count, 2 * count);
  std::map<int32_t, int> seen;
  for (const FindHit& h : findHits()) ++seen[h.offset];
  EXPECT_EQ(static_cast<int>(seen.size()), 2 * count);
  clearFindHits();
}

}  // namespace
