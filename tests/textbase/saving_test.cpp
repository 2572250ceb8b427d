// Saving under injected file faults: whatever write or sync fails, the textbase opens again
// and holds the frame either as it was or as it was saved, never a mixture.
#include <gtest/gtest.h>

#include <cerrno>

#include "frames_setup.h"
#include "platform/files.h"
#include "tests/support/faultloop.h"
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
    textbase::addMark(textbase::Mark{textbase::markXRef, 0, 2, 1, 0, 3});
    textbase::FrameHandle& f = textbase::frameHandle(n);
    base::pushList();
    base::activeList(f.textList);
    base::gotoLine(2);
    base::putLine("changed");
    base::newLine("three");
    base::popList();
  };
  loop.body = [&](const faultloop::Run&) { result = textbase::saveFrame(false); };
  loop.check = [&](const faultloop::Run& run) {
    textbase::closeFrameHandle(n);
    textbase::closeTextbase();
    Seen seen = readBack(path, at);
    bool old = seen.text == before.text && seen.marks == before.marks;
    bool saved = seen.text == after.text && seen.marks == after.marks;
    EXPECT_TRUE(old || saved);
    if (!run.injected) {
      EXPECT_EQ(result, 0);
      EXPECT_TRUE(saved);
    }
  };
  const std::vector<faultloop::Plan> plans = {{platform::FaultOp::write, faultloop::Mode::failOnce},
                                              {platform::FaultOp::write, faultloop::Mode::cutShort},
                                              {platform::FaultOp::sync, faultloop::Mode::failOnce}};
  for (int faulted : faultloop::run(plans, loop)) EXPECT_GE(faulted, 2);  // the save did fail at the calls before
}

}  // namespace
