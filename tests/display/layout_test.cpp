// Screen layout: areas, the text window over a background frame, the find-list counter,
// window reuse and the names table, on a detached screen over a real textbase.
#include "setup.h"

#include "textbase/framefile.h"

namespace {

class LayoutTest : public FrameDisplayTest {};

TEST_F(LayoutTest, AreasForAnEightyColumnScreen) {
  display::computeLayout();
  struct Case {
    int area, row, column, height, width;
  } cases[] = {
      {display::backtrackArea, 1, 1, 1, 3}, {display::homewardArea, 1, 4, 1, 3},
      {display::nameArea, 1, 7, 1, 71},     {display::previousArea, 1, 66, 1, 3},
      {display::findArea, 1, 69, 1, 6},     {display::nextArea, 1, 75, 1, 3},
      {display::backArea, 2, 1, 23, 77},    {display::commandArea, 25, 1, 1, 77},
      {display::elevatorArea, 1, 78, 25, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.area);
    const display::ScreenArea& a = display::screenArea(c.area);
    EXPECT_EQ(a.row, c.row);
    EXPECT_EQ(a.column, c.column);
    EXPECT_EQ(a.height, c.height);
    EXPECT_EQ(a.width, c.width);
  }
  EXPECT_EQ(display::findCounterWidth(9), 6);
  EXPECT_EQ(display::findCounterWidth(10), 8);
  EXPECT_EQ(display::findCounterWidth(100), 10);
  EXPECT_EQ(display::findCounterWidth(5390), 12);
  EXPECT_EQ(display::findCounterWidth(32767), 14);
}

TEST_F(LayoutTest, TextWindowPlacedByTheBackgroundMarkers) {
  std::string top = "  Title";
  std::string l3 = "    ";
  l3 += static_cast<char>(174);
  l3 += "----";
  std::string l8(29, '-');
  l8 += static_cast<char>(175);
  openBase({frame("Back", {top, "", l3, "", "", "", "", l8, "footer"}),
            frame("Page", {"hello there", "second"}, "Back")});
  show({"Page"});
  // A redraw lays the same frame out again over the background as it is stored: the markers
  // are found again and the text stays in its window.
  for (int layout = 1; layout <= 2; ++layout) {
    SCOPED_TRACE(layout);
    if (layout == 2) display::drawFrame();
    const display::ScreenArea& t = display::screenArea(display::textArea);
    EXPECT_EQ(t.row, 4);
    EXPECT_EQ(t.column, 5);
    EXPECT_EQ(t.height, 6);
    EXPECT_EQ(t.width, 26);
    EXPECT_TRUE(display::areaShown(display::backArea));
    // The frame text inside, the markers blanked on the screen and in what the back window
    // shows, kept in the background text.
    EXPECT_EQ(screenRow(4, 5, 11), "hello there");
    EXPECT_EQ(screen::charAt(9, 30), ' ');
    EXPECT_EQ(screenRow(10, 1, 6), "footer");
    EXPECT_EQ(screenRow(2, 1, 7), "  Title");
    for (const std::string& s : lines(display::backgroundList()))
      for (char c : s) EXPECT_TRUE(static_cast<uint8_t>(c) != 174 && static_cast<uint8_t>(c) != 175);
    EXPECT_EQ(lines(textbase::published().backgroundText)[2], l3);
  }
  EXPECT_EQ(display::windowName(display::areaWindow(display::textArea)), "text window");
  EXPECT_EQ(display::windowName(display::areaWindow(display::backArea)), "back window");
  EXPECT_EQ(display::windowName(0), "elevator");
  // The title: textbase and frame name.
  EXPECT_NE(screenRow(1, 7, 71).find("base.Page"), std::string::npos);
}

TEST_F(LayoutTest, BackgroundWithoutMarkersPutsTheTextBelowIt) {
  openBase({frame("Back", {"one", "two", "three"}), frame("Page", {"body"}, "Back")});
  show({"Page"});
  const display::ScreenArea& t = display::screenArea(display::textArea);
  // The background reads back with an empty last line: four lines, the text on the fourth.
  EXPECT_EQ(t.row, 5);
  EXPECT_EQ(t.column, 1);
  EXPECT_EQ(t.height, 25 - 5);
  EXPECT_EQ(screenRow(5, 1, 4), "body");
}

TEST_F(LayoutTest, FindListCounterAndArrows) {
  std::vector<fixture::FrameSpec> frames;
  std::vector<std::string> names;
  for (int i = 1; i <= 12; ++i) {
    names.push_back("F" + std::to_string(i));
    frames.push_back(frame(names.back(), {"text of " + names.back()}));
  }
  openBase(frames);
  show(names, 4);
  const display::ScreenArea& count = display::screenArea(display::findArea);
  ASSERT_TRUE(count.shown);
  EXPECT_EQ(count.width, 8);
  EXPECT_EQ(count.column, 77 - 8 - 2);
  EXPECT_EQ(screenRow(1, count.column, 8), "4 of 12 ");
  EXPECT_EQ(screen::charAt(1, display::screenArea(display::previousArea).column + 1), 17);
  EXPECT_EQ(screen::charAt(1, display::screenArea(display::nextArea).column + 1), 16);
  EXPECT_EQ(screenRow(2, 1, 10), "text of F4");
  show(names, 1);
  EXPECT_EQ(screen::charAt(1, display::screenArea(display::previousArea).column + 1), 16);
  show(names, 12);
  EXPECT_EQ(screen::charAt(1, display::screenArea(display::nextArea).column + 1), 17);
  EXPECT_EQ(display::windowName(display::areaWindow(display::findArea)), "find list");
  // One frame: no counter, no arrows.
  show({"F1"});
  EXPECT_FALSE(display::areaShown(display::findArea));
  EXPECT_FALSE(display::areaShown(display::nextArea));
  EXPECT_EQ(screen::charAt(1, 76), ' ');
}

// openWindow gives a window the default justification; drawFrame never sets it. A window that
// keeps a justification set by the test has not been reopened.
TEST_F(LayoutTest, SameFrameTwiceReusesBothWindows) {
  openBase({frame("Back", {"background"}), frame("Page", {"body"}, "Back")});
  show({"Page"});
  int back = display::areaWindow(display::backArea);
  int text = display::areaWindow(display::textArea);
  ASSERT_NE(back, text);
  int count = screen::windowCount();
  for (int w : {back, text}) {
    screen::activeWindow(w);
    screen::setJustify(screen::justifyRight, 1, 1);
  }
  redisplay();
  EXPECT_EQ(display::areaWindow(display::backArea), back);
  EXPECT_EQ(display::areaWindow(display::textArea), text);
  EXPECT_EQ(screen::windowCount(), count);
  EXPECT_EQ(screen::windowInfo(back).justify, screen::justifyRight);
  EXPECT_EQ(screen::windowInfo(text).justify, screen::justifyRight);
}

TEST_F(LayoutTest, ReuseCasesAcrossFramesWithAndWithoutBackground) {
  openBase({frame("Back", {"background", "", "x"}), frame("Plain", {"plain text"}),
            frame("Over", {"over text"}, "Back")});
  struct Step {
    const char* name;
    bool back;
    int row;
  } steps[] = {{"Plain", false, 2}, {"Over", true, 5},   {"Plain", false, 2}, {"Over", true, 5},
               {"Over", true, 5},   {"Plain", false, 2}, {"Plain", false, 2}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    show({s.name});
    EXPECT_EQ(display::areaShown(display::backArea), s.back);
    EXPECT_TRUE(display::areaShown(display::textArea));
    int text = display::areaWindow(display::textArea);
    ASSERT_TRUE(screen::isWindowOpen(text));
    EXPECT_EQ(screen::windowInfo(text).top, s.row);
    EXPECT_EQ(screenRow(s.row, 1, 4), std::string(s.name == std::string("Plain") ? "plai" : "over"));
    if (!s.back) {
      EXPECT_EQ(display::areaWindow(display::backArea), text);
    }
    EXPECT_LE(screen::windowCount(), 7);
  }
}

TEST_F(LayoutTest, EmptyIndicator) {
  openBase({frame("Empty", {}), frame("Full", {"a", "b"})});
  show({"Empty"});
  EXPECT_EQ(screenRow(25, 1, 5), "empty");
  show({"Full"});
  EXPECT_EQ(screenRow(25, 1, 5), "     ");
}

}  // namespace
