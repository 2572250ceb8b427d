// qlread end to end: the program in a pseudo terminal on textbases built from frame source
// with qlbase, in a directory of its own (the program is copied there too, so that no
// homeBase beside the build's programs is found by accident).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/fixture.h"
#include "tests/support/harness.h"

namespace {

const std::string binDir = QUILLON_BIN_DIR;

class Qlread : public testing::Test {
 protected:
  void SetUp() override {
    dir = fixture::tempDir();
    std::string copy = "cp '" + binDir + "/qlread' '" + dir + "/qlread'";
    ASSERT_EQ(std::system(copy.c_str()), 0);
  }
  void TearDown() override {
    harness::stop(t);
    std::string rm = "rm -rf '" + dir + "'";
    EXPECT_EQ(std::system(rm.c_str()), 0);
  }
  // Builds NAME from source text.
  void build(const std::string& name, const std::string& source) {
    fixture::writeFileBytes(dir + "/" + name + ".src", source);
    std::string cmd = "cd '" + dir + "' && '" + binDir + "/qlbase' build " + name + ".src " + name + " >/dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << source;
  }
  void run(const std::vector<std::string>& args, std::vector<std::string> env = {}) {
    env.push_back("QUILLON_NO_PAUSE=1");
    env.push_back("QUILLON_DATA_DIR=" + dir + "/nodata");
    ASSERT_TRUE(harness::start(t, dir + "/qlread", args, 25, 80, env, dir));
  }
  bool shows(std::string_view text) { return harness::waitForText(t, text); }
  void key(std::string_view k) {
    harness::waitQuiet(t, 60);
    harness::sendKey(t, k);
  }
  // The screen position (row, column) of text, or (0, 0).
  std::pair<int, int> find(std::string_view text) {
    for (int r = 1; r <= t.rows; ++r) {
      std::string row = harness::rowText(t, r);
      std::size_t at = row.find(text);
      if (at != std::string::npos) return {r, static_cast<int>(harness::toUtf32(row.substr(0, at)).size()) + 1};
    }
    return {0, 0};
  }
  void clickOn(std::string_view text, int button = 1) {
    harness::waitQuiet(t, 60);
    auto [r, c] = find(text);
    ASSERT_GT(r, 0) << "no " << text << " on\n" << harness::screenText(t);
    harness::click(t, r, c, button);
  }
  std::string dir;
  harness::Terminal t;
};

const char guide[] =
    "#O Test\n#MARKUP ON\n"
    "#F Start\n\n"
    "Welcome to the [[Second->Second]] frame.\n"
    "Read about blue widgets here.\n"
    "\n"
    "Click here for more information about things\n"
    "#F Second\n\n"
    "This is the second frame.\n"
    "#F Gadgets\n#REF blue widgets\n#REF gadgets\n\n"
    "All about gadgets.\n";

TEST_F(Qlread, WithoutArgumentsOrHomeBase) {
  run({});
  EXPECT_EQ(harness::waitExit(t), 146);
  std::string screen = harness::screenText(t);
  EXPECT_NE(screen.find("Quillon Reader 1.904"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Quillon Error: Please name a textbase."), std::string::npos) << screen;
  EXPECT_LT(screen.find("Quillon Reader"), screen.find("Please name"));
}

TEST_F(Qlread, MissingRootTextbase) {
  run({"nosuch"});
  EXPECT_EQ(harness::waitExit(t), 145);
  EXPECT_NE(harness::screenText(t).find("Could not find nosuch"), std::string::npos);
}

TEST_F(Qlread, SwitchCStartsAtTheFirstFrame) {
  build("base", guide);
  run({"base", "Second", "-c"});
  EXPECT_TRUE(shows("Welcome to the Second frame.")) << harness::screenText(t);
  EXPECT_TRUE(shows("base.Start"));
}

TEST_F(Qlread, SecondArgumentNamesTheFirstFrame) {
  build("base", guide);
  run({"base", "gadgets"});
  EXPECT_TRUE(shows("All about gadgets.")) << harness::screenText(t);
}

TEST_F(Qlread, FollowButtonThenHomewardAndBacktrack) {
  build("base", guide);
  run({"base"});
  ASSERT_TRUE(shows("Welcome to the"));
  clickOn("Second frame.");
  EXPECT_TRUE(shows("This is the second frame.")) << harness::screenText(t);
  key("F3");
  EXPECT_TRUE(shows("Welcome to the")) << harness::screenText(t);
  clickOn("Second frame.");
  ASSERT_TRUE(shows("This is the second frame."));
  key("F4");
  EXPECT_TRUE(shows("Welcome to the")) << harness::screenText(t);
}

TEST_F(Qlread, FollowAWordByItsShortenedPhrase) {
  build("base", guide);
  run({"base"});
  ASSERT_TRUE(shows("Welcome to the"));
  clickOn("blue widgets here");
  EXPECT_TRUE(shows("All about gadgets.")) << harness::screenText(t);
}

TEST_F(Qlread, FollowOnEmptyTextOpensTheMainMenu) {
  build("base", guide);
  run({"base"});
  ASSERT_TRUE(shows("Welcome to the"));
  harness::waitQuiet(t, 60);
  harness::click(t, 4, 5);
  EXPECT_TRUE(shows("Options...")) << harness::screenText(t);
  EXPECT_TRUE(shows("Welcome to the"));
}

TEST_F(Qlread, AltF1Quits) {
  build("base", guide);
  run({"base"});
  ASSERT_TRUE(shows("Welcome to the"));
  key("M-F1");
  EXPECT_EQ(harness::waitExit(t), 0);
  EXPECT_FALSE(t.altScreen);
  EXPECT_TRUE(t.cursorVisible);
}

}  // namespace
