// Marks removed in qlread, by Delete Mark or by a Replace that takes their text: the words of
// the marks after them still lead to their own marks, in this run and the next, and qlbase
// finds the textbase sound and dumps every word with its mark.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/reader/qlread_fixture.h"

namespace {

class Marks : public readertest::Qlread {
 protected:
  // qlread with the preferences on frame Second: two XRefs, a hilite and an XRef.
  void onSecond(const std::string& preferences) {
    build("homeBase", "#O Test\n#F Preferences\n\n" + preferences);
    build("base",
          "#O Test\n#MARKUP ON\n#F Start\n\nGo [[on->Second]].\n#F Second\n\n"
          "First line: [[alpha]] here.\nSecond line: [[beta]] here.\nThird line: [[gamma#5]] and [[delta]].\n");
    run({"base"});
    ASSERT_TRUE(shows("Go on."));
    clickOn("on.");
    ASSERT_TRUE(shows("Second line: beta here."));
  }
  // Standard output and status of a qlbase command on the textbase base.
  int qlbase(const std::string& command, std::string& out) {
    std::string file = dir + "/qlbase.out";
    std::string cmd = "cd '" + dir + "' && '" + readertest::binDir + "/qlbase' " + command + " base >'" + file + "' 2>&1";
    int status = std::system(cmd.c_str());
    out = fixture::fileBytes(file);
    return status;
  }
  // Finds word (a hilite's colour number) from the first frame and waits until the cursor
  // stands on text.
  void cursorOnAfterFinding(const std::string& word, std::string_view text) {
    key("F3");
    ASSERT_TRUE(shows("Go on.")) << harness::screenText(t);
    if (word.rfind("Hilite", 0) == 0) {
      key("M-F4");
      clickOn(word);
    } else {
      findFrames(word);
    }
    ASSERT_TRUE(shows("Second line")) << harness::screenText(t);
    auto [r, c] = find(text);
    ASSERT_GT(r, 0) << harness::screenText(t);
    EXPECT_TRUE(harness::waitUntil(t, [&] { return harness::cursorRow(t) == r && harness::cursorCol(t) == c; }))
        << word << ": the cursor is at " << harness::cursorRow(t) << "," << harness::cursorCol(t) << ", " << text
        << " at " << r << "," << c << "\n"
        << harness::screenText(t);
  }
};


TEST_F(Marks, AfterDeleteMarkEveryLaterWordLeadsToItsOwnMark) {
  onSecond("makeMarks YES\ncheckOnMark NO\n");
  harness::waitQuiet(t, 60);
  auto [r, c] = find("alpha");
  rightSweep(r, c, c + 3);
  ASSERT_TRUE(shows("Delete Mark")) << harness::screenText(t);
  key("6");
  ASSERT_TRUE(harness::waitForTextGone(t, "Delete Mark"));
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass == 0 ? "the same run" : "the next run");
    cursorOnAfterFinding("beta", "beta here");
    cursorOnAfterFinding("delta", "delta.");
    cursorOnAfterFinding("Hilite 5", "gamma");
    key("M-F1");
    ASSERT_EQ(harness::waitExit(t), 0);
    harness::stop(t);
    if (pass == 0) {
      run({"base"});
      ASSERT_TRUE(shows("Go on."));
    }
  }
  std::string out;
  EXPECT_EQ(qlbase("check", out), 0) << out;
  ASSERT_EQ(qlbase("dump", out), 0) << out;
  // Each remaining mark with its own word; the deleted one's word is gone.
  EXPECT_NE(out.find("First line: alpha here.\nSecond line: beta here.\nThird line: gamma and delta.\n"
                     "#R 2 14 0 17 BETA\n#H 3 13 0 17 5\n#R 3 23 0 27 DELTA\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find("ALPHA"), std::string::npos) << out;
  EXPECT_EQ(out.find("?"), std::string::npos) << out;
}

TEST_F(Marks, AfterAReplaceTakesAMarksTextEveryLaterWordLeadsToItsOwnMark) {
  onSecond("checkOnBody NO\ncheckOnMark NO\n");
  replace("alpha", "");
  ASSERT_TRUE(shows("First line:  here.")) << harness::screenText(t);
  cursorOnAfterFinding("beta", "beta here");  // Homeward first: the frame is saved as it is left
  cursorOnAfterFinding("delta", "delta.");
  cursorOnAfterFinding("Hilite 5", "gamma");
  key("M-F1");
  ASSERT_EQ(harness::waitExit(t), 0);
  std::string out;
  EXPECT_EQ(qlbase("check", out), 0) << out;
  ASSERT_EQ(qlbase("dump", out), 0) << out;
  EXPECT_NE(out.find("#R 2 14 0 17 BETA\n#H 3 13 0 17 5\n#R 3 23 0 27 DELTA\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("ALPHA"), std::string::npos) << out;
}

}  // namespace
