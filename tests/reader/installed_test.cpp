// The reader as a user runs it once installed: from the package (/usr/bin) or from a tree
// that cmake --install put under some prefix and that may have been moved since. The test
// runs only when QUILLON_INSTALLED_BIN names the directory of the installed programs, as a
// user without root rights (scripts/dev package runs it so); otherwise it is skipped.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/reader/qlread_fixture.h"
#include "tests/support/fixture.h"
#include "tests/support/harness.h"

namespace {

TEST(Installed, TheGuideOpensFromAnyDirectoryForAUserWithoutRootRights) {
  const char* bin = std::getenv("QUILLON_INSTALLED_BIN");
  if (bin == nullptr || *bin == '\0') GTEST_SKIP() << "QUILLON_INSTALLED_BIN names no installed programs";
  ASSERT_NE(geteuid(), 0u) << "run as a user without root rights, as the installed files are meant for";
  char pattern[] = "/tmp/quillon-installed-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string dir = pattern;  // an empty directory: nothing to find but the installed data
  // A home folder of the run's own: nothing the user changed before is there.
  const std::string home = dir + "/home";
  std::filesystem::create_directory(home);
  const std::string data = std::string(bin) + "/../share/quillon/";
  const std::vector<std::string> files = {"guide.qtb", "guide.ndx", "homeBase.qtb", "homeBase.ndx"};
  std::vector<std::string> shipped;
  for (const std::string& f : files) shipped.push_back(fixture::fileBytes(data + f));
  // XDG_DATA_HOME empty: the user's folder is the one under their home folder.
  const std::vector<std::string> env = {"QUILLON_NO_PAUSE=1", "QUILLON_DATA_DIR=", "XDG_DATA_HOME=", "HOME=" + home};

  harness::Terminal t;
  ASSERT_TRUE(harness::start(t, std::string(bin) + "/qlread", {}, 25, 80, env, dir));
  EXPECT_TRUE(harness::waitForText(t, "Welcome to Quillon")) << harness::screenText(t);
  EXPECT_NE(harness::rowText(t, 1).find("guide.Quillon User Guide"), std::string::npos) << harness::rowText(t, 1);
  EXPECT_EQ(harness::rowText(t, 3).substr(0, 44), std::string(26, ' ') + "Welcome to Quillon");
  // A hilite made on the installed guide is saved into the user's own copy of it.
  int plain = harness::cellAttr(t, 3, 27);
  readertest::hilite(t, "Welcome", "t");
  int marked = harness::cellAttr(t, 3, 27);
  EXPECT_NE(marked, plain);
  harness::waitQuiet(t, 100);
  harness::sendKey(t, "A-F1");
  EXPECT_EQ(harness::waitExit(t), 0) << harness::screenText(t);
  harness::stop(t);
  const std::string own = home + "/.local/share/quillon/";
  EXPECT_TRUE(std::filesystem::exists(own + "guide.qtb"));
  EXPECT_FALSE(std::filesystem::exists(own + "homeBase.qtb"));  // nothing of it was changed
  for (std::size_t i = 0; i < files.size(); ++i) EXPECT_EQ(fixture::fileBytes(data + files[i]), shipped[i]) << files[i];

  // The next run finds the user's copy first: the hilite is there.
  ASSERT_TRUE(harness::start(t, std::string(bin) + "/qlread", {}, 25, 80, env, dir));
  EXPECT_TRUE(harness::waitForText(t, "Welcome to Quillon")) << harness::screenText(t);
  harness::waitQuiet(t, 100);
  EXPECT_EQ(harness::cellAttr(t, 3, 27), marked) << harness::screenText(t);
  harness::sendKey(t, "A-F1");
  EXPECT_EQ(harness::waitExit(t), 0) << harness::screenText(t);
  std::filesystem::remove_all(dir);
}

}  // namespace
