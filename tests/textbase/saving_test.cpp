// Saving under injected file faults: whatever write or sync fails, the textbase opens again
// and holds the frame either as it was or as it was saved, never a mixture.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>

#include "base/hooks.h"
#include "frames_setup.h"
#include "platform/files.h"
#include "store/replace.h"
#include "tests/support/faultloop.h"
#include "tests/support/fixture.h"
#include "textbase/framefile.h"
#include "textbase/frames.h"

namespace {

std::string frameRecord(const std::string& name) {
  std::string r = "\xFF" + name;
  for (const char* f : {"", "", "", "Text", "", "", "", "", "", "", "", ""}) {
    r += "\xFF";
    r += f;
  }
  return r;
}

class SavingTest : public FrameTest {
 protected:
  struct Seen {
    std::vector<std::string> text;
    int marks = 0;
  };

  Seen readBack(const std::string& path, int32_t at) {
    EXPECT_EQ(textbase::openTextbase(path), 0);
    int n = textbase::newFrameHandle();
    textbase::readFrame(entryAt(at), n);
    EXPECT_EQ(textbase::lastError(), 0);
    Seen s{listLines(textbase::frameHandle(n).textList),
           textbase::countMarks(textbase::frameHandle(n).marks)};
    textbase::closeFrameHandle(n);
    textbase::closeTextbase();
    return s;
  }

  // Makes textbase name in the test directory with the one frame Saved ("original"), opens
  // it, reads Saved into a new handle and changes its first line to "mine", as a reader
  // would; returns the handle, and the frame's offset in at.
  int editedFrame(const std::string& name, int32_t& at) {
    createBase(name);
    at = addFrame(frameRecord("Saved"), {}, {"original"});
    addKey("FSaved", at);
    closeBuild();
    EXPECT_EQ(textbase::openTextbase(dir + "/" + name), 0);
    int n = textbase::newFrameHandle();
    textbase::readFrame(entryAt(at), n);
    base::pushList();
    base::activeList(textbase::frameHandle(n).textList);
    base::headLine();
    base::putLine("mine");
    base::popList();
    return n;
  }

  // New files renamed over those of textbase name, as qlbase build and compact do: the frame
  // Other first, so that nothing stands where it stood, then Saved with text unless it is
  // empty. Returns where Saved stands (0 when it is not there).
  int32_t replaceFiles(const std::string& name, const std::vector<std::string>& text) {
    const std::string path = dir + "/" + name;
    createBase(name + "~");
    addKey("FOther", addFrame(frameRecord("Other"), {}, {"another frame first"}));
    int32_t at = 0;
    if (!text.empty()) {
      at = addFrame(frameRecord("Saved"), {}, text);
      addKey("FSaved", at);
    }
    closeBuild();
    for (const char* ext : {".ndx", ".qtb"}) std::filesystem::rename(path + "~" + ext, path + ext);
    return at;
  }

  // No failure is silent, and a failed save keeps the changes to be saved again; a save that
  // says it is done is in the file (saved); a run that met no fault saves. A killed saver
  // says nothing.
  static void expectHonest(const faultloop::Run& run, int result, bool kept, bool saved) {
    if (run.plan.mode == faultloop::Mode::killed) return;
    if (result != 0) {
      EXPECT_TRUE(kept);
    } else {
      EXPECT_TRUE(saved);
    }
    if (!run.injected) {
      EXPECT_EQ(result, 0);
    }
  }

  // Another reader's save: the frame at `at` of the textbase at path gets the one text line
  // `line`, through a server slot of the test's own on the same files.
  void saveAsAnotherReader(const std::string& path, int32_t at, const std::string& line) {
    store::Request r;
    r.code = store::req::openBase;
    r.text = path;
    store::handleRequest(r);
    buildSlot = r.slot;
    request(store::req::openFrame, at, "W");
    request(store::req::writeTextLine, at, line);
    std::string body(16, '\0');
    body[14] = 1;
    EXPECT_EQ(request(store::req::writeHeader, at, body).result, 0);
    closeBuild();
  }
};

TEST_F(SavingTest, AFailedWriteOrSyncLeavesTheOldFrameOrTheNew) {
  const Seen before{{"one", "two", ""}, 1};
  const Seen after{{"one", "changed", "three", ""}, 2};
  const std::string path = dir + "/saved";
  int32_t at = 0;
  int n = 0, result = 0;
  faultloop::Loop loop;
  loop.textbase = path;
  loop.prepare = [&](const faultloop::Run&) {
    createBase("saved");
    at = addFrame(frameRecord("Saved"), {std::string("\x01\x01\x01\x00\x01\x00\x05", 7)}, {"one", "two"}, 1);
    addKey("FSaved", at);
    closeBuild();
    ASSERT_EQ(textbase::openTextbase(path), 0);
    n = textbase::newFrameHandle();
    textbase::readFrame(entryAt(at), n);
    // A rectangle hilite: a mark that needs no index entry.
    EXPECT_GT(textbase::addMark(textbase::Mark{textbase::markHilite, 64 + 3, 2, 1, 0, 3}), 0);
    textbase::FrameHandle& f = textbase::frameHandle(n);
    base::pushList();
    base::activeList(f.textList);
    base::gotoLine(2);
    base::putLine("changed");
    base::newLine("three");
    base::popList();
  };
  bool kept = false;
  loop.body = [&](const faultloop::Run&) {
    result = textbase::saveFrame(false);
    kept = textbase::frameChanged(n);
  };
  loop.check = [&](const faultloop::Run& run) {
    textbase::closeFrameHandle(n);
    textbase::closeTextbase();
    Seen seen = readBack(path, at);
    bool old = seen.text == before.text && seen.marks == before.marks;
    bool saved = seen.text == after.text && seen.marks == after.marks;
    EXPECT_TRUE(old || saved);
    expectHonest(run, result, kept, saved);
  };
  const std::vector<faultloop::Plan> plans = {{platform::FaultOp::write, faultloop::Mode::failOnce},
                                              {platform::FaultOp::write, faultloop::Mode::cutShort},
                                              {platform::FaultOp::write, faultloop::Mode::failFromThenOn},
                                              {platform::FaultOp::sync, faultloop::Mode::failOnce},
                                              {platform::FaultOp::read, faultloop::Mode::failOnce, EIO},
                                              {platform::FaultOp::read, faultloop::Mode::cutShort},
                                              {platform::FaultOp::write, faultloop::Mode::killed}};
  for (int faulted : faultloop::run(plans, loop)) EXPECT_GE(faulted, 2);  // the save did fail at the calls before
}

// A save that finds the files replaced reopens them (settle, open, read the version line and
// the index), finds the frame by name and saves there: every one of those file steps may fail.
TEST_F(SavingTest, ASaveIntoReplacedFilesFailsCleanlyAtEveryStep) {
  const std::string path = dir + "/moved";
  int32_t now = 0;
  int n = 0, result = 0;
  bool kept = false;
  faultloop::Loop loop;
  loop.textbase = path;
  loop.prepare = [&](const faultloop::Run&) {
    int32_t at = 0;
    n = editedFrame("moved", at);
    now = replaceFiles("moved", {"original"});
  };
  loop.body = [&](const faultloop::Run&) {
    testing::internal::CaptureStdout();
    result = textbase::saveFrame(false);
    testing::internal::GetCapturedStdout();
    kept = textbase::frameChanged(n);
  };
  loop.check = [&](const faultloop::Run& run) {
    textbase::closeFrameHandle(n);
    textbase::closeTextbase();
    Seen seen = readBack(path, now);
    bool old = seen.text == std::vector<std::string>{"original", ""};
    bool saved = seen.text == std::vector<std::string>{"mine", ""};
    EXPECT_TRUE(old || saved);
    if (run.plan.mode == faultloop::Mode::killed) return;
    if (result != 0) {
      EXPECT_TRUE(kept);
    } else {
      EXPECT_TRUE(saved);
    }
  };
  const std::vector<faultloop::Plan> plans = {{platform::FaultOp::open, faultloop::Mode::failOnce, EMFILE},
                                              {platform::FaultOp::read, faultloop::Mode::failOnce, EIO},
                                              {platform::FaultOp::write, faultloop::Mode::failOnce},
                                              {platform::FaultOp::sync, faultloop::Mode::failOnce},
                                              {platform::FaultOp::write, faultloop::Mode::killed}};
  for (int faulted : faultloop::run(plans, loop)) EXPECT_GE(faulted, 1);
}

// Another program at work on the same textbase between the read and the save: a second
// reader that saved the frame, or a tool that replaced the files (the frame found again by
// name in the new ones, where it may stand elsewhere, be changed, or be missing).
TEST_F(SavingTest, ASaveNeverUndoesAnotherProgramsWorkUnasked) {
  enum class Meanwhile { nothing, savedElsewhere, replacedSame, replacedChanged, replacedWithout };
  struct Case {
    Meanwhile meanwhile;
    int result;                      // of saveFrame
    std::vector<std::string> found;  // the frame's text afterwards (when it is there)
  } cases[] = {
      {Meanwhile::nothing, 0, {"mine", ""}},
      {Meanwhile::savedElsewhere, textbase::saveChanged, {"theirs", ""}},
      {Meanwhile::replacedSame, 0, {"mine", ""}},
      {Meanwhile::replacedChanged, textbase::saveChanged, {"theirs", ""}},
      {Meanwhile::replacedWithout, textbase::saveGone, {}},
  };
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.meanwhile));
    const std::string name = "tb" + std::to_string(++round);
    const std::string path = dir + "/" + name;
    int32_t at = 0;
    int n = editedFrame(name, at);

    int32_t now = at;  // where the frame stands when the save is made
    if (c.meanwhile == Meanwhile::savedElsewhere) {
      createBase(name + "x");
      closeBuild();
      saveAsAnotherReader(path, at, "theirs");
    } else if (c.meanwhile != Meanwhile::nothing) {
      // The frame is no longer where it was.
      std::vector<std::string> text;
      if (c.meanwhile != Meanwhile::replacedWithout) text = {c.meanwhile == Meanwhile::replacedSame ? "original" : "theirs"};
      now = replaceFiles(name, text);
    }
    testing::internal::CaptureStdout();  // the notice that the files were opened again
    EXPECT_EQ(textbase::saveFrame(false), c.result);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(textbase::frameChanged(n), c.result != 0);  // a refused save keeps the change
    if (c.result == textbase::saveChanged) {
      // The user chooses: save over theirs.
      EXPECT_EQ(textbase::saveFrameOver(), 0);
      EXPECT_FALSE(textbase::frameChanged(n));
    }
    if (c.result == textbase::saveGone) {
      // Tried again, also over whatever stands there: the frame's old address names nothing
      // of it in the new files (the frame put first there stands at it), and nothing is
      // written there.
      EXPECT_EQ(textbase::saveFrame(false), textbase::saveGone);
      EXPECT_EQ(textbase::saveFrameOver(), textbase::saveGone);
      EXPECT_TRUE(textbase::frameChanged(n));
      textbase::addFrameKey(textbase::keyReference, "plum", 0);
      EXPECT_EQ(textbase::lastError(), textbase::saveGone);
    }
    textbase::closeFrameHandle(n);
    textbase::closeTextbase();
    if (c.meanwhile == Meanwhile::replacedWithout) {
      EXPECT_EQ(readBack(path, at).text, (std::vector<std::string>{"another frame first", ""}));
    }
    if (!c.found.empty()) {
      Seen seen = readBack(path, now);
      EXPECT_EQ(seen.text, c.result == textbase::saveChanged ? (std::vector<std::string>{"mine", ""}) : c.found);
    }
    EXPECT_EQ(faultloop::problems(path), std::vector<std::string>{});
  }
}

// The index keys of marks made outside a save go where saves go: after another program
// replaced the files under the reader, into the new ones (found again, the frame named where
// it stands there), never into the old unlinked index; or they are refused, saying why.
TEST_F(SavingTest, AKeyMadeAfterTheFilesWereReplacedGoesIntoTheNewOnes) {
  struct Case {
    const char* what;
    std::vector<std::string> there;  // Saved's text in the new files (empty: not there)
    bool withMark;                   // a hilite saved with its key (else an XRef of the frame)
    int result;                      // of addFrameKey, or of the save with the key
  } cases[] = {
      {"the frame's key, the frame there as it was", {"original"}, false, 0},
      {"the frame's key, the frame changed there", {"changed there"}, false, 0},
      {"the frame's key, the frame not there", {}, false, textbase::saveGone},
      {"a mark's key, the frame there as it was", {"original"}, true, 0},
      {"a mark's key, the frame changed there", {"changed there"}, true, textbase::saveChanged},
  };
  // Where the key leads in the textbase at path: one address per value.
  auto values = [&](const std::string& path, const std::string& key) {
    EXPECT_EQ(textbase::openTextbase(path), 0);
    textbase::newFindList();
    textbase::findFrames(textbase::activeTextbase(), textbase::keyAsGiven, key);
    std::vector<store::FrameAddress> found;
    base::pushList();
    base::activeList(textbase::findList());
    for (base::headLine(); base::aCurrentLine(); base::nextLine()) {
      textbase::FindEntry e;
      if (textbase::decodeFindEntry(base::lineText(), e)) found.push_back(e.address);
      if (!base::aNextLine()) break;
    }
    base::popList();
    textbase::closeTextbase();
    return found;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = "keyed";
    int32_t at = 0;
    int n = editedFrame(name, at);
    textbase::dropFrameChanges();  // only the mark is new
    const int32_t moved = replaceFiles(name, c.there);
    testing::internal::CaptureStdout();  // the notice that the files were opened again
    int result = 0;
    std::string key = "RPLUM";
    int16_t mark = 0;
    if (c.withMark) {
      mark = static_cast<int16_t>(textbase::addMark(textbase::Mark{textbase::markHilite, 4, 1, 1, 0, 4}));
      result = textbase::saveFrameWithKey(textbase::keyAsGiven, "Hilite 5", mark);
      if (result == 0) result = textbase::lastError();
      key = "Hilite 5";
    } else {
      textbase::addFrameKey(textbase::keyReference, "plum", 0);
      result = textbase::lastError();
    }
    std::string said = testing::internal::GetCapturedStdout();
    EXPECT_EQ(result, c.result);
    EXPECT_NE(said.find(name + " was replaced by another program and has been opened again"), std::string::npos) << said;
    EXPECT_EQ(textbase::takeReopened(), textbase::activeTextbase());
    EXPECT_EQ(textbase::frameChanged(n), c.withMark && result != 0);  // a refused mark stays, unsaved
    textbase::closeFrameHandle(n);
    textbase::closeTextbase();
    std::vector<store::FrameAddress> expected;
    if (result == 0) expected.push_back(store::FrameAddress{moved, mark});
    EXPECT_EQ(values(dir + "/" + name, key), expected);
    if (result == 0 && c.withMark) {
      EXPECT_EQ(readBack(dir + "/" + name, moved).marks, 1);
    }
    EXPECT_EQ(faultloop::problems(dir + "/" + name), std::vector<std::string>{});
  }
}

// A search that finds the textbase's files replaced opens the new ones (verifyTextbase); the
// frame on screen follows, so that its next save goes where it stands there, not to its old
// address, where another frame's header stands now.
TEST_F(SavingTest, TheFrameOnScreenFollowsFilesASearchFoundReplaced) {
  int32_t at = 0;
  int n = editedFrame("searched", at);
  const int32_t moved = replaceFiles("searched", {"original"});
  EXPECT_EQ(textbase::verifyTextbase(textbase::activeTextbase()), store::resReplaced);
  EXPECT_EQ(textbase::saveFrame(false), 0);
  textbase::closeFrameHandle(n);
  textbase::closeTextbase();
  const std::string path = dir + "/searched";
  EXPECT_EQ(readBack(path, moved).text, (std::vector<std::string>{"mine", ""}));
  EXPECT_EQ(readBack(path, at).text, (std::vector<std::string>{"another frame first", ""}));
  EXPECT_EQ(faultloop::problems(path), std::vector<std::string>{});
}

// Another program holding the textbase's lock makes a save wait for it, saying what it waits
// for; once the lock is free the save goes on. The lock may be the one of the files that
// replaced the textbase meanwhile.
std::vector<std::string> waits;  // what the waiting hook was given
void noteWait(std::string_view message) { waits.emplace_back(message); }

TEST_F(SavingTest, ASaveWaitsForAnotherProgramsLockAndSaysSo) {
  for (bool replaced : {false, true}) {
    SCOPED_TRACE(replaced ? "the lock of the files that replaced it" : "the textbase's lock");
    const std::string name = replaced ? "moved" : "held";
    const std::string path = dir + "/" + name;
    int32_t at = 0;
    int n = editedFrame(name, at);
    if (replaced) at = replaceFiles(name, {"original"});
    // The other program: it holds the lock for a moment, then lets it go.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t holder = fork();
    if (holder == 0) {
      int32_t h = platform::openPath(path + ".qtb", platform::Access::readWrite);
      char c = h >= 0 && platform::lockHandle(h, 0, 0, false) == 0 ? 'y' : 'n';
      if (::write(ready[1], &c, 1) != 1) _exit(1);
      usleep(300 * 1000);
      _exit(0);
    }
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, 'y');
    waits.clear();
    base::UiHooks hooks;
    hooks.waiting = noteWait;
    base::setUiHooks(hooks);
    testing::internal::CaptureStdout();  // the notice that the files were opened again
    EXPECT_EQ(textbase::saveFrame(false), 0);
    testing::internal::GetCapturedStdout();
    base::setUiHooks(base::UiHooks{});
    waitpid(holder, nullptr, 0);
    close(ready[0]);
    close(ready[1]);
    EXPECT_EQ(waits, (std::vector<std::string>{"Waiting for another program to finish with " + name, ""}));
    textbase::closeFrameHandle(n);
    textbase::closeTextbase();
    EXPECT_EQ(readBack(path, at).text, (std::vector<std::string>{"mine", ""}));
  }
}

// A save made while qlbase build replaces the textbase waits for the build to switch in its
// files: it lands in the new files (the frame found there again by name) or is refused and
// keeps its changes, never in the file being replaced.
TEST_F(SavingTest, ASaveWhileABuildReplacesTheTextbaseLandsInTheNewFiles) {
  // Frame Saved is the same in both sources; the new one has so many more frames that the
  // build is still writing them when the save is made.
  const std::string saved =
      "#DEFAULT Change Date = 01/02/2025\n#DEFAULT Change Time = 10:00:00\n#O Ann\n#F Saved\n\noriginal\n";
  std::string fresh = saved;
  for (int i = 0; i < 30000; ++i) fresh += "#F Filler" + std::to_string(i) + "\n\nfiller text\n";
  // The cross build for another processor runs this test under an emulator, where a child
  // cannot start the qlbase built beside it (no program for this machine), unless the system
  // hands such programs to the emulator itself: the program is tried before it is relied on.
  const std::string program = std::string(QUILLON_BIN_DIR) + "/qlbase";
  auto runs = [&] {
    pid_t pid = fork();
    if (pid == 0) {
      if (std::freopen("/dev/null", "w", stdout) == nullptr) _exit(126);
      execl(program.c_str(), program.c_str(), "--version", nullptr);
      _exit(127);
    }
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  };
  if (access(program.c_str(), X_OK) != 0 || !runs()) GTEST_SKIP() << "no qlbase program that runs here";
  std::ofstream(dir + "/old.src") << saved;
  std::ofstream(dir + "/new.src") << fresh;
  const std::string path = dir + "/tb";
  auto build = [&](const std::string& source) {
    pid_t pid = fork();
    if (pid == 0) {
      if (std::freopen((dir + "/build.out").c_str(), "w", stdout) == nullptr) _exit(126);
      if (std::freopen((dir + "/build.err").c_str(), "w", stderr) == nullptr) _exit(126);
      execl(program.c_str(), program.c_str(), "build", (dir + "/" + source).c_str(), path.c_str(), nullptr);
      _exit(127);
    }
    return pid;
  };
  auto finished = [&](pid_t pid) {
    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << fileBytes(dir + "/build.err");
  };
  auto find = [&](const std::string& name, textbase::FindEntry& e) {
    textbase::newFindList();
    textbase::findFrames(textbase::activeTextbase(), textbase::keyFrame, name);
    return textbase::findCount() == 1 && textbase::currentFindEntry(e);
  };
  finished(build("old.src"));
  ASSERT_EQ(textbase::openTextbase(path), 0);
  textbase::FindEntry e;
  ASSERT_TRUE(find("Saved", e));
  int n = textbase::newFrameHandle();
  textbase::readFrame(e, n);
  base::pushList();
  base::activeList(textbase::frameHandle(n).textList);
  base::headLine();
  base::putLine("mine");
  base::popList();

  pid_t builder = build("new.src");
  bool writing = false;  // the build's new files have appeared: it is under way
  for (int i = 0; i < 10000 && !writing; ++i) {
    writing = std::filesystem::exists(path + "~.qtb");
    if (!writing) usleep(1000);
  }
  testing::internal::CaptureStdout();  // the notice that the files were opened again
  int result = textbase::saveFrame(false);
  testing::internal::GetCapturedStdout();
  bool kept = textbase::frameChanged(n);
  finished(builder);
  ASSERT_TRUE(writing) << "the build ended before the save was made";
  textbase::closeFrameHandle(n);
  textbase::closeTextbase();

  ASSERT_EQ(textbase::openTextbase(path), 0);
  EXPECT_TRUE(find("Filler0", e));  // the new files are in place
  ASSERT_TRUE(find("Saved", e));
  n = textbase::newFrameHandle();
  textbase::readFrame(e, n);
  std::vector<std::string> text = listLines(textbase::frameHandle(n).textList);
  if (result == 0) {
    EXPECT_EQ(text, (std::vector<std::string>{"mine", ""}));
  } else {
    // Refused: the build held the lock longer than a save waits. The user was told, and the
    // change is still there to be saved.
    EXPECT_EQ(result, store::resNoLock);
    EXPECT_TRUE(kept);
    EXPECT_EQ(text, (std::vector<std::string>{"original", ""}));
  }
  textbase::closeFrameHandle(n);
  textbase::closeTextbase();
  EXPECT_EQ(faultloop::problems(path), std::vector<std::string>{});
}

// The user's own copy of a textbase that may not be changed where it is (one of the shared
// textbases installed with the program): the first change copies it into the user's folder
// and goes there, the original keeps every byte.
class OwnCopyTest : public SavingTest {
 protected:
  void SetUp() override {
    SavingTest::SetUp();
    std::filesystem::create_directory(dir + "/shared");
    original = dir + "/shared/guide";
    copy = dir + "/mine/quillon/guide";
  }
  // Builds the shared textbase: Saved at `saved`, Other at `other`.
  void buildShared() {
    createBase("shared/guide");
    saved = addFrame(frameRecord("Saved"), {}, {"one", "two"});
    addKey("FSaved", saved);
    other = addFrame(frameRecord("Other"), {}, {"other"});
    addKey("FOther", other);
    closeBuild();
    shipped.clear();
    for (const char* ext : {".qtb", ".ndx"}) shipped.push_back(fileBytes(original + ext));
  }
  // Opens the shared textbase as the reader opens an installed one, and changes Saved.
  int openAndChange(const std::string& ownCopy) {
    EXPECT_EQ(textbase::openTextbase(original), 0);
    textbase::setOwnCopy(textbase::activeTextbase(), ownCopy);
    int n = textbase::newFrameHandle();
    textbase::readFrame(entryAt(saved), n);
    base::pushList();
    base::activeList(textbase::frameHandle(n).textList);
    base::gotoLine(2);
    base::putLine("mine");
    base::popList();
    return n;
  }
  bool originalAsShipped() {
    return fileBytes(original + ".qtb") == shipped[0] && fileBytes(original + ".ndx") == shipped[1];
  }
  std::string original, copy;
  int32_t saved = 0, other = 0;
  std::vector<std::string> shipped;
};

TEST_F(OwnCopyTest, TheFirstSaveCopiesTheTextbaseAndEverySaveGoesThere) {
  buildShared();
  fixture::writeFileBytes(original + ".fts", "the full-text index");
  fixture::writeFileBytes(original + ".3.fts", "a part of it");
  int n = openAndChange(copy);
  textbase::TextbaseHandle h = textbase::activeTextbase();
  ASSERT_EQ(textbase::saveFrame(false), 0);
  EXPECT_FALSE(textbase::frameChanged(n));
  EXPECT_TRUE(originalAsShipped());
  EXPECT_EQ(textbase::textbaseRecord(h).directory, dir + "/mine/quillon/");
  EXPECT_FALSE(textbase::textbaseRecord(h).copyDue);
  EXPECT_EQ(fileBytes(copy + ".fts"), "the full-text index");  // the companion comes along
  EXPECT_EQ(fileBytes(copy + ".3.fts"), "a part of it");        // with every part of it
  // The addresses kept of the textbase hold in the copy: another frame reads from them.
  int m = textbase::newFrameHandle();
  textbase::readFrame(entryAt(other), m);
  EXPECT_EQ(textbase::lastError(), 0);
  EXPECT_EQ(listLines(textbase::frameHandle(m).textList), (std::vector<std::string>{"other", ""}));
  // The next change goes to the copy too, which is not made again.
  textbase::setCurrentFrame(n);
  base::pushList();
  base::activeList(textbase::frameHandle(n).textList);
  base::headLine();
  base::putLine("again");
  base::popList();
  ASSERT_EQ(textbase::saveFrame(false), 0);
  EXPECT_TRUE(originalAsShipped());
  textbase::closeFrameHandle(m);
  textbase::closeFrameHandle(n);
  textbase::closeTextbase();
  EXPECT_EQ(readBack(copy, saved).text, (std::vector<std::string>{"again", "mine", ""}));
  EXPECT_EQ(faultloop::problems(copy), std::vector<std::string>{});
  EXPECT_FALSE(std::filesystem::exists(copy + ".lck"));
}

TEST_F(OwnCopyTest, AnIndexKeyMakesTheCopyBeforeItIsWritten) {
  buildShared();
  std::filesystem::last_write_time(original + ".qtb",
                                   std::filesystem::file_time_type::clock::now() - std::chrono::hours(30));
  openAndChange(copy);
  textbase::addFrameKey(textbase::keyAsGiven, "Hilite 5", 1);
  EXPECT_EQ(textbase::lastError(), 0);
  EXPECT_TRUE(originalAsShipped());
  // Nothing has been saved into the frame file yet: it looks, by its size and time, like the
  // one it was copied from (as the stamp of a full-text index made from that one sees it).
  EXPECT_EQ(std::filesystem::last_write_time(copy + ".qtb"), std::filesystem::last_write_time(original + ".qtb"));
  EXPECT_EQ(fileBytes(copy + ".qtb"), shipped[0]);
  EXPECT_TRUE(textbase::keyExists(textbase::activeTextbase(), textbase::keyAsGiven, "Hilite 5"));
  EXPECT_EQ(textbase::textbaseRecord(textbase::activeTextbase()).directory, dir + "/mine/quillon/");
}

// Where the copy cannot be made the change is refused, kept, and the user is told why.
TEST_F(OwnCopyTest, ACopyThatCannotBeMadeKeepsTheChangeAndSaysWhy) {
  fixture::writeFileBytes(dir + "/file", "not a folder");
  struct Case {
    std::string copy;
    std::string said;
  } cases[] = {
      {"", "Can't make your copy of guide: HOME is not set"},
      {dir + "/file/quillon/guide", "Can't make your copy of guide in " + dir + "/file/quillon: a file stands in the way"},
      {dir + "/" + std::string(250, 'd') + "/guide", "the path is too long"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.copy);
    buildShared();
    int n = openAndChange(c.copy);
    EXPECT_EQ(textbase::saveFrame(false), textbase::saveNoCopy);
    EXPECT_NE(textbase::copyFailureText().find(c.said), std::string::npos) << textbase::copyFailureText();
    EXPECT_TRUE(textbase::frameChanged(n));
    EXPECT_TRUE(originalAsShipped());
    // The key of a mark is refused the same way, with the same reason for its caller to give.
    textbase::addFrameKey(textbase::keyAsGiven, "Hilite 5", 1);
    EXPECT_EQ(textbase::lastError(), textbase::saveNoCopy);
    EXPECT_NE(textbase::copyFailureText().find(c.said), std::string::npos) << textbase::copyFailureText();
    EXPECT_TRUE(originalAsShipped());
    textbase::closeFrameHandle(n);
    textbase::closeTextbase();
  }
}

// Two readers of one user change the shared textbase: the second finds the copy the first
// made and saves into it, never over the first one's change unasked.
TEST_F(OwnCopyTest, ACopyMadeMeanwhileIsTakenAsItIs) {
  for (bool changedThere : {false, true}) {
    SCOPED_TRACE(changedThere);
    buildShared();
    std::filesystem::remove_all(dir + "/mine");
    std::filesystem::create_directories(dir + "/mine/quillon");
    for (const char* ext : {".qtb", ".ndx"}) std::filesystem::copy_file(original + ext, copy + ext);
    if (changedThere) saveAsAnotherReader(copy, saved, "theirs");
    int n = openAndChange(copy);
    testing::internal::CaptureStdout();
    int result = textbase::saveFrame(false);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Your own copy of guide, made meanwhile, is used from now on"),
              std::string::npos);
    EXPECT_EQ(result, changedThere ? textbase::saveChanged : 0);
    if (changedThere) {
      EXPECT_TRUE(textbase::frameChanged(n));
      EXPECT_EQ(textbase::saveFrameOver(), 0);  // the user chose to save over theirs
    }
    EXPECT_TRUE(originalAsShipped());
    textbase::closeFrameHandle(n);
    textbase::closeTextbase();
    EXPECT_EQ(readBack(copy, saved).text, (std::vector<std::string>{"one", "mine", ""}));
    EXPECT_EQ(faultloop::problems(copy), std::vector<std::string>{});
  }
}

// Whatever file call fails while the copy is made and the change saved into it, the original
// keeps every byte, and the copy is either not there or sound, holding the frame as it was or
// as it was saved.
TEST_F(OwnCopyTest, AFaultAtAnyStepOfTheCopyLeavesNoHalfCopy) {
  int n = 0, result = 0;
  bool kept = false;
  faultloop::Loop loop;
  loop.prepare = [&](const faultloop::Run&) {
    std::filesystem::remove_all(dir + "/mine");
    std::filesystem::remove_all(dir + "/shared");
    std::filesystem::create_directory(dir + "/shared");
    buildShared();
    n = openAndChange(copy);
  };
  loop.body = [&](const faultloop::Run&) {
    testing::internal::CaptureStdout();  // what a read cut short makes the copy look like
    result = textbase::saveFrame(false);
    testing::internal::GetCapturedStdout();
    kept = textbase::frameChanged(n);
  };
  loop.check = [&](const faultloop::Run& run) {
    textbase::closeFrameHandle(n);
    textbase::closeTextbase();
    EXPECT_TRUE(originalAsShipped());
    EXPECT_EQ(store::settleTextbase(copy), 0);
    bool there = std::filesystem::exists(copy + ".qtb");
    if (there) {
      EXPECT_EQ(faultloop::problems(copy), std::vector<std::string>{});
      std::vector<std::string> text = readBack(copy, saved).text;
      bool old = text == std::vector<std::string>{"one", "two", ""};
      bool now = text == std::vector<std::string>{"one", "mine", ""};
      EXPECT_TRUE(old || now);
      if (run.plan.mode != faultloop::Mode::killed && result == 0) {
        EXPECT_TRUE(now);
      }
    }
    expectHonest(run, result, kept, there);
  };
  const std::vector<faultloop::Plan> plans = {{platform::FaultOp::open, faultloop::Mode::failOnce, EMFILE},
                                              {platform::FaultOp::read, faultloop::Mode::failOnce, EIO},
                                              {platform::FaultOp::write, faultloop::Mode::failOnce},
                                              {platform::FaultOp::write, faultloop::Mode::cutShort},
                                              {platform::FaultOp::sync, faultloop::Mode::failOnce},
                                              {platform::FaultOp::remove, faultloop::Mode::failOnce, EBUSY},
                                              {platform::FaultOp::write, faultloop::Mode::killed}};
  for (int faulted : faultloop::run(plans, loop)) EXPECT_GE(faulted, 1);
}

}  // namespace
