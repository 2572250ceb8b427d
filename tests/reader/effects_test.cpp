// The preferences whose effect is not a colour or a flag read by one command, each shown doing
// what it is for: loadList loads its frames once, scroll chooses between shifting the text and
// redrawing it, textMode gives the wide mode every column, monoMap maps colours on a
// monochrome screen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reader/modules.h"
#include "reader/preferences.h"
#include "reader/reader.h"
#include "tests/reader/display_setup.h"
#include "tests/reader/qlread_fixture.h"
#include "tests/reader/settings_lines.h"
#include "tests/textbase/frames_setup.h"
#include "textbase/codeblocks.h"

namespace {

// The reader's preferences over a textbase of the frame manager, without a terminal.
constexpr base::ModuleSet loadListModules[] = {
    {base::modules, base::modErrors | base::modParts | base::modStrings | base::modLists | base::modFiles},
    {tasks::modules, tasks::modTasks},
    {store::modules, store::modServer},
    {textbase::modules, textbase::modTemplate | textbase::modSettings | textbase::modCodeBlocks |
                        textbase::modHistory | textbase::modBases | textbase::modFrames},
    {screen::modules, preferenceScreen},
    {dialogs::modules, preferenceDialogs},
    {display::modules, preferenceDisplay},
    {reader::modules, reader::modPreferences | reader::modReader},
};

class LoadList : public FrameTest {
 protected:
  LoadList() : FrameTest(loadListModules) {}
};

TEST_F(LoadList, EachFrameNamedIsLoadedOnce) {
  // A code frame's file, as stored strings: code 7, one entry holding "abc".
  std::string code;
  for (std::string line : {"0007 0001 0000", "     0000 0001 0002 0003", "abc", ""})
    code += static_cast<char>(line.size()) + line;
  fixture::writeFileBytes(dir + "/PROG.BIN", code);
  std::string path = createBase("home");
  std::string record = "\xFFProg\xFFprog.bin\xFF\xFF\xFF" "Code" + std::string(8, '\xFF');
  addKey("FProg", addFrame(record, {}, {}));
  closeBuild();
  ASSERT_EQ(textbase::openTextbase(path), 0);
  textbase::TextbaseHandle tb = textbase::activeTextbase();

  settingsLines({"|loadList|Prog Missing"});
  reader::applyPreferences();
  const textbase::CodeBlock* b = textbase::findCodeBlock(tb, "Prog");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->code, 7);
  EXPECT_EQ(textbase::codeBlockCount(), 1);  // the missing name loads nothing
  EXPECT_EQ(textbase::getSetting("loadList"), "");
  // Applied again, the list is empty: nothing is loaded a second time.
  textbase::freeCodeBlocks(tb);
  reader::applyPreferences();
  EXPECT_EQ(textbase::codeBlockCount(), 0);
}

class Effects : public readertest::Qlread {
 protected:
  void preferences(const std::string& lines) { build("homeBase", "#O Test\n#F Preferences\n\n" + lines); }
};

TEST_F(Effects, ScrollShiftsTheTextOrRedrawsIt) {
  // Sixty lines that differ in every column, an XRef on line 40 to find the frame by.
  std::string source = "#O Test\n#MARKUP ON\n#F Long\n\n";
  for (int i = 1; i <= 60; ++i) {
    std::string line = std::to_string(i) + " " + std::string(60, static_cast<char>('a' + i % 26));
    source += i == 40 ? "the [[target]] " + line + "\n" : line + "\n";
  }
  build("base", source);
  std::size_t bytes[2] = {0, 0};
  const char* settings[2] = {"scroll YES\n", "scroll NO\n"};
  for (int k = 0; k < 2; ++k) {
    SCOPED_TRACE(settings[k]);
    preferences(settings[k]);
    run({"base"});
    ASSERT_TRUE(shows("1 bbbb"));
    findFrames("target");  // shown with the cursor on line 40, in the middle of the window
    ASSERT_TRUE(shows("the target 40"));
    key("End");
    ASSERT_TRUE(harness::waitQuiet(t, 150));
    std::size_t before = t.bytesWritten;
    key("C-Right");  // onto line 41: the view moves by one line
    ASSERT_TRUE(shows("52 " + std::string(60, 'a')));
    ASSERT_TRUE(harness::waitQuiet(t, 150));
    bytes[k] = t.bytesWritten - before;
    harness::stop(t);
  }
  // Scrolling shifts the rows and writes the one that came into view; without it every row
  // of the window is written again.
  EXPECT_LT(bytes[0] * 4, bytes[1]) << bytes[0] << " against " << bytes[1];
}

TEST_F(Effects, TextModeGivesTheWideModeEveryColumn) {
  build("base", "#O Test\n#F Start\n\nThe start frame.\n");
  struct Case {
    const char* line;
    int arrowColumn;  // the elevator's up arrow, in the middle of the three last columns
  } cases[] = {{"textMode 1\n", 99}, {"textMode 0\n", 79}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    preferences(c.line);
    run({"base", "-e"}, {}, 30, 100);
    ASSERT_TRUE(shows("The start frame."));
    EXPECT_TRUE(harness::waitUntil(t, [&] { return harness::cell(t, 1, c.arrowColumn).ch == U'\u2191'; }))
        << harness::screenText(t);
    harness::stop(t);
  }
}

TEST_F(Effects, MonoMapChoosesTheColoursOfAMonochromeScreen) {
  build("base", "#O Test\n#F Start\n\nThe start frame.\n");
  struct Case {
    const char* map;
    int attr;  // of the text, white on blue in colour
  } cases[] = {
      // By default the odd colours are light grey and the even ones black: white and blue
      // meet, and the text is drawn black on grey so that it stays readable.
      {"", 0x70},
      // Blue as black, white as light grey.
      {"|monoMap|BLACK BLACK BLACK BLACK BLACK BLACK BLACK LIGHTGRAY BLACK BLACK BLACK BLACK BLACK BLACK BLACK "
       "LIGHTGRAY\n",
       0x07},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.map);
    preferences(std::string("monochrome YES\n|textColor|WHITE BLUE\n") + c.map);
    run({"base"});
    ASSERT_TRUE(shows("The start frame."));
    auto [r, col] = find("start");
    EXPECT_TRUE(harness::waitUntil(t, [&] { return harness::cellAttr(t, r, col) == c.attr; }))
        << harness::cellAttr(t, r, col);
    harness::stop(t);
  }
}

}  // namespace
