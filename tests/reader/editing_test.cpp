// Editing the frame text in qlread: marks stay on the text they were made on through Tab,
// Replace and reflow, and no edit makes a line longer than a frame keeps when it is read back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/reader/qlread_fixture.h"

namespace {

class Editing : public readertest::Qlread {
 protected:
  // Buttons white on red, hilite colour 5 (code 4) blue behind it, no question on saving.
  void preferences() {
    build("homeBase",
          "#O Test\n#F Preferences\n\ncheckOnBody NO\n|buttonColor|WHITE RED\n|highlight1Color|WHITE BLUE\n");
  }
  // The colour attribute of each cell of the first place where text is shown, or -1 when the
  // cells differ.
  int attrOf(std::string_view text) {
    auto [r, c] = find(text);
    if (r == 0) return -2;
    int a = harness::cellAttr(t, r, c);
    for (int i = 1; i < static_cast<int>(text.size()); ++i)
      if (harness::cellAttr(t, r, c + i) != a) return -1;
    return a;
  }
  bool checkIsSound() {
    std::string cmd = "cd '" + dir + "' && '" + readertest::binDir + "/qlbase' check base >/dev/null";
    return std::system(cmd.c_str()) == 0;
  }
};

constexpr int plain = 0x07, buttonAttr = 0x4F, hiliteAttr = 0x14;

TEST_F(Editing, TabAndReplaceKeepTheMarksOnTheirTextAfterARestart) {
  preferences();
  build("base",
        "#O Test\n#MARKUP ON\n#F Start\n\nColumns: one two three\nButtons: [[Alpha->Alpha]] and [[gamma#5]] here\n"
        "#F Alpha\n\nAlpha frame.\n");
  run({"base"});
  ASSERT_TRUE(shows("Buttons: Alpha and gamma here"));
  key("Down");
  key("Home");
  for (int i = 1; i < 10; ++i) key("Right");
  key("Tab");  // under "two" of the line above: four blanks in front of Alpha
  ASSERT_TRUE(shows("Buttons:     Alpha and gamma here")) << harness::screenText(t);
  replace("and", "plus");
  ASSERT_TRUE(shows("Buttons:     Alpha plus gamma here")) << harness::screenText(t);
  // Leaving the frame by its button saves it.
  key("F7");
  key("F9");
  ASSERT_TRUE(shows("Alpha frame.")) << harness::screenText(t);
  key("M-F1");
  ASSERT_EQ(harness::waitExit(t), 0);
  harness::stop(t);
  EXPECT_TRUE(checkIsSound());

  run({"base"});
  ASSERT_TRUE(shows("Buttons:     Alpha plus gamma here")) << harness::screenText(t);
  harness::waitQuiet(t, 60);
  struct Want {
    const char* text;
    int attr;
  } want[] = {{"Alpha", buttonAttr}, {"gamma", hiliteAttr}, {"plus", plain}, {"Buttons:", plain}};
  for (const Want& w : want) {
    SCOPED_TRACE(w.text);
    EXPECT_TRUE(harness::waitUntil(t, [&] { return attrOf(w.text) == w.attr; })) << attrOf(w.text);
  }
  // The blanks the Tab put in front of the button are not part of it.
  auto [r, c] = find("Alpha");
  for (int i = 1; i <= 4; ++i) EXPECT_EQ(harness::cellAttr(t, r, c - i) >> 4, 0) << i;
}

TEST_F(Editing, AReplaceThatWouldPassTheLineLimitIsRefused) {
  preferences();
  std::string line = "0" + std::string(214, 'x');  // 215 characters; a frame keeps 219
  build("base", "#O Test\n#MARKUP ON\n#F Start\n\n" + line + "\n[[next->Next]]\n#F Next\n\nNext frame.\n");
  run({"base"});
  ASSERT_TRUE(shows("0xxxxxxx"));
  replace("0", "0000000");
  EXPECT_TRUE(shows("The line would be longer than 219 characters")) << harness::screenText(t);
  key("Enter");
  EXPECT_TRUE(harness::waitForTextGone(t, "longer than 219"));
  EXPECT_TRUE(harness::showsAt(t, 2, 1, "0xxxxxxx"));
  key("F8");
  key("F9");
  ASSERT_TRUE(shows("Next frame.")) << harness::screenText(t);
  key("M-F1");
  ASSERT_EQ(harness::waitExit(t), 0);
  EXPECT_TRUE(checkIsSound());
}

TEST_F(Editing, AFrameWithTheWrapFlagIsReflowedAndItsMarksGoAlong) {
  preferences();
  std::string words;
  for (int i = 0; i < 20; ++i) words += "word ";
  build("base", "#O Test\n#MARKUP ON\n#F Start\n\n#WRAP\n" + words + "a [[target->Next]] here.\n\nEnd.\n"
                "#F Next\n\nNext frame.\n");
  run({"base"});
  ASSERT_TRUE(shows("word word"));
  harness::waitQuiet(t, 60);
  EXPECT_EQ(find("target").first, 0);  // past the window's right edge
  key("Down");
  // Split at the last blank the 77 columns of the text window hold; the button goes with
  // its word.
  ASSERT_TRUE(harness::waitUntil(t, [&] { return find("target").first == 3; })) << harness::screenText(t);
  EXPECT_TRUE(harness::showsAt(t, 3, 1, "word word word word word a target here."));
  EXPECT_TRUE(harness::showsAt(t, 5, 1, "End."));
  EXPECT_TRUE(harness::waitUntil(t, [&] { return attrOf("target") == buttonAttr; })) << attrOf("target");
  EXPECT_EQ(attrOf("here."), plain);
}

}  // namespace
