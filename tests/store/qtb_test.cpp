// The frame file's appends: a failed append stops every later one until a new save clears
// it, in both back-ends. (That both give the same bytes is the server's bulk-write test.)
#include "store/qtb.h"

#include <gtest/gtest.h>

#include <string>

#include "base/files.h"
#include "platform/files.h"
#include "tests/support/fixture.h"

namespace {

class Qtb : public testing::Test {
 protected:
  void SetUp() override {
    base::initFiles();
    dir = fixture::tempDir();
    ASSERT_FALSE(dir.empty());
  }
  void TearDown() override {
    platform::clearFaults();
    base::resetFiles();
    fixture::removeTempDirs();
  }
  // A new file holding the 32-byte header; its handle.
  int32_t newFile(const std::string& name) {
    base::createEmpty(dir + "/" + name);
    int32_t h = base::openFile(dir + "/" + name);
    base::writeBlock(h, store::fileHeader(0, 0));
    return h;
  }
  std::string dir;
};

TEST_F(Qtb, AFailedAppendStopsTheLaterOnesUntilANewSave) {
  struct Case {
    const char* name;
    std::size_t block;
  } cases[] = {{"written through", 0}, {"gathered", 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int32_t h = newFile(std::string(c.name) + ".qtb");
    store::Appends a;
    a.block = c.block;
    const std::string before = fixture::fileBytes(dir + "/" + c.name + ".qtb");
    platform::setFault(platform::FaultOp::write, 1, 28);  // the next write finds the disk full
    EXPECT_EQ(store::appendString(a, h, "first line"), -1);
    EXPECT_EQ(a.error, platform::dosDiskFull);
    const int writes = platform::faultCalls(platform::FaultOp::write);
    EXPECT_EQ(store::appendString(a, h, "second line"), -1);
    EXPECT_EQ(platform::faultCalls(platform::FaultOp::write), writes);  // not even tried
    EXPECT_EQ(fixture::fileBytes(dir + "/" + c.name + ".qtb"), before);
    store::clearAppendError(a);
    EXPECT_EQ(store::appendString(a, h, "again"), 32);
    EXPECT_EQ(store::flushAppends(a, h), 0);
    EXPECT_EQ(fixture::fileBytes(dir + "/" + c.name + ".qtb"), before + "\x05" "again");
    base::closeFile(h, 0);
  }
}

}  // namespace
