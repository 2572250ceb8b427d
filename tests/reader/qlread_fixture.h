// The fixture of the end-to-end reader tests: qlread in a pseudo terminal on textbases built
// from frame source with qlbase, in a directory of its own (the program is copied there too,
// so that no homeBase beside the build's programs is found by accident).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/support/fixture.h"
#include "tests/support/harness.h"

namespace readertest {

const std::string binDir = QUILLON_BIN_DIR;

// The screen position (row, column) of text, or (0, 0).
inline std::pair<int, int> where(harness::Terminal& u, std::string_view text) {
  for (int r = 1; r <= u.rows; ++r) {
    std::string row = harness::rowText(u, r);
    std::size_t at = row.find(text);
    if (at != std::string::npos) return {r, static_cast<int>(harness::toUtf32(row.substr(0, at)).size()) + 1};
  }
  return {0, 0};
}

// Gives word the hilite colour of "Hilite 5" as a user does (a right-button sweep over it,
// Make Hilite, the colour picked), as text ('t', saved at once) or as a rectangle ('r',
// saved with the frame's other changes when it is left). The preferences must allow marks.
inline void hilite(harness::Terminal& u, std::string_view word, std::string_view kind) {
  harness::waitQuiet(u, 60);
  auto [r, c] = where(u, word);
  ASSERT_GT(r, 0) << harness::screenText(u);
  int end = c + static_cast<int>(word.size()) - 1;
  harness::mousePress(u, r, c, 3);
  harness::mouseDrag(u, r, end, 3);
  harness::mouseRelease(u, r, end, 3);
  ASSERT_TRUE(harness::waitForText(u, "Make Hilite")) << harness::screenText(u);
  harness::waitQuiet(u, 60);
  harness::sendKey(u, "4");
  ASSERT_TRUE(harness::waitForText(u, "Pick outside menu to escape")) << harness::screenText(u);
  harness::waitQuiet(u, 60);
  auto [hr, hc] = where(u, "Hilite 5");
  ASSERT_GT(hr, 0) << harness::screenText(u);
  harness::click(u, hr, hc);
  ASSERT_TRUE(harness::waitForText(u, "What kind of highlight?")) << harness::screenText(u);
  harness::waitQuiet(u, 60);
  harness::sendKey(u, kind);
  ASSERT_TRUE(harness::waitForTextGone(u, "What kind of highlight?"));
}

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
  void run(const std::vector<std::string>& args, std::vector<std::string> env = {}, int rows = 25, int cols = 80) {
    env.push_back("QUILLON_NO_PAUSE=1");
    env.push_back("QUILLON_DATA_DIR=" + dir + "/nodata");
    // The user's own folder is the test's, never the folder of whoever runs the tests.
    env.push_back("XDG_DATA_HOME=" + dir + "/userdata");
    ASSERT_TRUE(harness::start(t, dir + "/qlread", args, rows, cols, env, dir));
  }
  bool shows(std::string_view text) { return harness::waitForText(t, text); }
  void key(std::string_view k) {
    harness::waitQuiet(t, 60);
    harness::sendKey(t, k);
  }
  // The screen position (row, column) of text, or (0, 0).
  std::pair<int, int> find(std::string_view text) { return where(t, text); }
  // Runs qlread on a textbase built from source, true once its first frame shows first.
  bool startOn(const std::string& source, std::string_view first) {
    build("base", source);
    run({"base"});
    return !testing::Test::HasFatalFailure() && shows(first);
  }
  // Find Frames through the command window's line editor.
  void findFrames(const std::string& text) {
    key("F10");
    harness::waitQuiet(t, 60);
    harness::sendText(t, text + "\r");
  }
  // Replace from the editor's form: find text, replacement, the options as they stand.
  void replace(const std::string& find, const std::string& with) {
    key("C-q");
    key("C-a");
    ASSERT_TRUE(shows("Replace with")) << harness::screenText(t);
    harness::sendText(t, find + "\r" + with + "\r");
    key("F1");
    ASSERT_TRUE(harness::waitForTextGone(t, "Replace with"));
  }
  // Selects row r from column c to column end with the right mouse button.
  void rightSweep(int r, int c, int end) {
    harness::mousePress(t, r, c, 3);
    harness::mouseDrag(t, r, end, 3);
    harness::mouseRelease(t, r, end, 3);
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

}  // namespace readertest
