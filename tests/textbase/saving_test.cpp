// Saving under injected file faults: whatever write or sync fails, the textbase opens again
// and holds the frame either as it was or as it was saved, never a mixture.
#include <gtest/gtest.h>

#include <cerrno>

#include "frames_setup.h"
#include "platform/files.h"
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
  struct Plan {
    platform::FaultOp op;
    bool shorten;
  } plans[] = {{platform::FaultOp::write, false},
               {platform::FaultOp::write, true},
               {platform::FaultOp::sync, false}};
  for (const Plan& plan : plans) {
    bool finished = false;
    for (int nth = 1; nth < 50 && !finished; ++nth) {
      SCOPED_TRACE(testing::Message() << static_cast<int>(plan.op) << " shorten " << plan.shorten
                                      << " call " << nth);
      std::string path = createBase("f" + std::to_string(static_cast<int>(plan.op)) +
                                    (plan.shorten ? "s" : "") + std::to_string(nth));
      int32_t at = addFrame(frameRecord("Saved"), {std::string("\x01\x01\x01\x00\x01\x00\x05", 7)},
                            {"one", "two"}, 1);
      closeBuild();
      ASSERT_EQ(textbase::openTextbase(path), 0);
      int n = textbase::newFrameHandle();
      textbase::readFrame(entryAt(at), n);
      textbase::addMark(textbase::Mark{textbase::markXRef, 0, 2, 1, 0, 3});
      textbase::FrameHandle& f = textbase::frameHandle(n);
      base::pushList();
      base::activeList(f.textList);
      base::gotoLine(2);
      base::putLine("changed");
      base::newLine("three");
      base::popList();

      platform::setFault(plan.op, nth, ENOSPC, false, plan.shorten);
      int result = textbase::saveFrame(false);
      bool injected = platform::faultsInjected() > 0;
      platform::clearFaults();
      textbase::closeFrameHandle(n);
      textbase::closeTextbase();

      Seen seen = readBack(path, at);
      bool old = seen.text == before.text && seen.marks == before.marks;
      bool saved = seen.text == after.text && seen.marks == after.marks;
      EXPECT_TRUE(old || saved);
      if (!injected) {
        EXPECT_EQ(result, 0);
        EXPECT_TRUE(saved);
        EXPECT_GT(nth, 2);  // the save did fail at the calls before
        finished = true;
      }
    }
    EXPECT_TRUE(finished);
  }
}

}  // namespace
