// The reader as a user runs it once installed: from the package (/usr/bin) or from a tree
// that cmake --install put under some prefix and that may have been moved since. The test
// runs only when QUILLON_INSTALLED_BIN names the directory of the installed programs, as a
// user without root rights (scripts/dev package runs it so); otherwise it is skipped.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/harness.h"

namespace {

TEST(Installed, TheGuideOpensFromAnyDirectoryForAUserWithoutRootRights) {
  const char* bin = std::getenv("QUILLON_INSTALLED_BIN");
  if (bin == nullptr || *bin == '\0') GTEST_SKIP() << "QUILLON_INSTALLED_BIN names no installed programs";
  ASSERT_NE(geteuid(), 0u) << "run as a user without root rights, as the installed files are meant for";
  char pattern[] = "/tmp/quillon-installed-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string dir = pattern;  // an empty directory: nothing to find but the installed data
  harness::Terminal t;
  ASSERT_TRUE(harness::start(t, std::string(bin) + "/qlread", {}, 25, 80,
                             {"QUILLON_NO_PAUSE=1", "QUILLON_DATA_DIR="}, dir));
  EXPECT_TRUE(harness::waitForText(t, "Welcome to Quillon")) << harness::screenText(t);
  EXPECT_NE(harness::rowText(t, 1).find("guide.Quillon User Guide"), std::string::npos) << harness::rowText(t, 1);
  EXPECT_EQ(harness::rowText(t, 3).substr(0, 44), std::string(26, ' ') + "Welcome to Quillon");
  harness::waitQuiet(t, 100);
  harness::sendKey(t, "A-F1");
  EXPECT_EQ(harness::waitExit(t), 0) << harness::screenText(t);
  std::filesystem::remove_all(dir);
}

}  // namespace
