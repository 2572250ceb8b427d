// What qlread shows, cell by cell: redraws and refreshes, resizes, monochrome, where the
// cursor stands, and marks that stay painted; through the terminal harness.
#include <vterm.h>

#include <fstream>
#include <sstream>

#include "tests/reader/qlread_fixture.h"

namespace {

// A frame over a background whose corner markers put the text window at row 3, column 1,
// 4 rows by 40 columns; the background's footer shows on row 7.
const std::string overBackground =
    "#O Test\n#MARKUP ON\n#DEFAULT Background = Page\n"
    "#F First\n\nFirst text, go [[on->Second]].\nLine two of the first frame.\n"
    "#F Second\n\nSecond text.\n"
    "#DEFAULT Background =\n"
    "#F Page\n\n== Header ==\n\u00ab\n\n\n" + std::string(39, ' ') + "\u00bb\n== Footer ==\n";

// Preferences that leave every mark shown.
const std::string plainHome = "#O Test\n#F Preferences\n\nscroll YES\n";

class Screen : public readertest::Qlread {
 protected:
  // The screen as a person sees it: every row's text, every cell's colours (a blank shows
  // its background only), and the cursor.
  std::string picture() {
    std::ostringstream s;
    for (int r = 1; r <= t.rows; ++r) {
      s << harness::rowText(t, r) << "|";
      for (int c = 1; c <= t.cols; ++c) {
        int a = harness::cellAttr(t, r, c);
        s << std::hex << (harness::cell(t, r, c).ch == U' ' ? a & 0xF0 : a) << ' ';
      }
      s << "\n";
    }
    s << "cursor " << std::dec << harness::cursorRow(t) << "," << harness::cursorCol(t);
    return s.str();
  }
  // Waits until the reader has dealt with every key sent so far: a message box opened after
  // them shows, and goes again, only once they are done.
  void settle() {
    key("M-F5");
    ASSERT_TRUE(shows(" ok ")) << harness::screenText(t);
    key("Enter");
    ASSERT_TRUE(harness::waitForTextGone(t, " ok ")) << harness::screenText(t);
    harness::waitQuiet(t, 60);
  }
  int rowOf(std::string_view text) { return find(text).first; }
};

TEST_F(Screen, EveryRedrawShowsWhatShowFrameShowed) {
  build("homeBase", plainHome);
  ASSERT_TRUE(startOn(overBackground, "First text"));
  settle();
  const std::string before = picture();
  ASSERT_EQ(rowOf("First text"), 3) << before;
  ASSERT_EQ(rowOf("== Footer =="), 7) << before;
  // Each lays the same frame out again over the background as it is stored.
  for (const char* k : {"M-F12", "C-F1", "C-F5", "C-F10", "C-F8", "C-F8"}) {
    SCOPED_TRACE(k);
    key(k);
    settle();
    EXPECT_EQ(picture(), before);
  }
}

TEST_F(Screen, RefreshRepaintsASpoiledTerminal) {
  ASSERT_TRUE(startOn(overBackground, "First text"));
  settle();
  const std::string before = picture();
  for (const char* k : {"M-F12", "C-F1"}) {
    SCOPED_TRACE(k);
    // Something else writes to the terminal: the reader cannot know.
    const char spoil[] = "\033[3;1HSPOILED\033[0;41m\033[12;30Hjunk\033[0m";
    vterm_input_write(t.vt, spoil, sizeof spoil - 1);
    ASSERT_NE(picture(), before);
    key(k);
    EXPECT_TRUE(harness::waitUntil(t, [&] { return picture() == before; })) << picture();
  }
}

TEST_F(Screen, TracesNeverReachTheHeldScreen) {
  struct Case {
    const char* name;
    bool log;
  } cases[] = {{"kept until the terminal is given back", false}, {"to the log", true}};
  build("base", overBackground);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string log = dir + "/qlread.log";
    std::vector<std::string> env;
    if (c.log) env.push_back("QUILLON_LOG=" + log);
    run({"base"}, env);
    ASSERT_TRUE(shows("First text"));
    settle();
    const std::string before = picture();
    findFrames("(on OR pear");
    settle();
    EXPECT_EQ(picture(), before) << "the top row scrolled away";
    key("M-F1");
    ASSERT_EQ(harness::waitExit(t), 0);
    std::string after = harness::screenText(t);
    std::ifstream in(log);
    std::string logged((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(after.find("parens:") != std::string::npos, !c.log) << after;
    EXPECT_EQ(logged.find("parens:") != std::string::npos, c.log) << logged;
    harness::stop(t);
  }
}

TEST_F(Screen, ResizeKeepsTheFrameOnScreen) {
  ASSERT_TRUE(startOn(overBackground, "First text"));
  struct Case {
    int rows, cols;
  } cases[] = {{22, 70}, {30, 100}, {25, 80}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.rows) + "x" + std::to_string(c.cols));
    harness::waitQuiet(t, 60);
    harness::resize(t, c.rows, c.cols);
    // The elevator's down arrow on the last row of the new screen (at most 25 rows).
    int last = std::min(c.rows, 25);
    EXPECT_TRUE(harness::waitUntil(t, [&] { return harness::rowText(t, last).find("\u2193") != std::string::npos; }))
        << harness::screenText(t);
    settle();
    EXPECT_EQ(find("First text"), std::make_pair(3, 1)) << harness::screenText(t);
    EXPECT_EQ(find("Line two"), std::make_pair(4, 1));
    EXPECT_EQ(rowOf("== Footer =="), 7);
  }
}

TEST_F(Screen, AfterAResizeTheCursorLineIsVisibleAndBoxesFit) {
  std::string source = "#O Test\n#F Long\n\n";
  for (int i = 1; i <= 60; ++i) source += "line " + std::to_string(i) + "\n";
  ASSERT_TRUE(startOn(source, "line 1"));
  for (int i = 0; i < 40; ++i) key("Down");
  settle();
  ASSERT_EQ(harness::rowText(t, harness::cursorRow(t)).substr(0, 7), "line 41");
  harness::resize(t, 12, 50);
  EXPECT_TRUE(harness::waitUntil(t, [&] { return harness::rowText(t, 12).find("\u2193") != std::string::npos; }))
      << harness::screenText(t);
  settle();
  EXPECT_EQ(harness::rowText(t, harness::cursorRow(t)).substr(0, 7), "line 41") << harness::screenText(t);
  // A message box stays inside the 47 columns left of the elevator.
  key("M-F5");
  ASSERT_TRUE(shows(" ok "));
  auto [row, col] = find("\u250c");  // the box's top left corner
  ASSERT_GT(row, 0) << harness::screenText(t);
  std::u32string top = harness::toUtf32(harness::rowText(t, row));
  std::size_t right = top.find(U'\u2510', static_cast<std::size_t>(col));
  ASSERT_NE(right, std::u32string::npos) << harness::screenText(t);
  EXPECT_LE(right + 1, 47u) << harness::screenText(t);
}

TEST_F(Screen, MonochromeCellsAreWhatAMonochromeScreenShows) {
  build("homeBase", plainHome);
  build("base", "#O Test\n#MARKUP ON\n#F First\n\nFirst text, go [[on->Second]] and read on.\n"
                "Line two of the first frame.\n#F Second\n\nSecond text.\n");
  run({"base"}, {"NO_COLOR=1"});
  ASSERT_TRUE(shows("First text"));
  settle();
  auto [br, bc] = find("on and");
  // The model: the top row (built-in buttons, name window) and the command row are black on
  // light grey, which is reverse video; the text light grey on black, which is normal, but
  // for the button (black on light grey). No cell shows a colour.
  for (int r = 1; r <= 25; ++r)
    for (int c = 1; c <= 77; ++c) {
      bool button = r == br && (c == bc || c == bc + 1);
      bool reverse = r == 1 || r == 25 || button;
      harness::Cell cell = harness::cell(t, r, c);
      ASSERT_EQ(cell.reverse, reverse) << "at " << r << "," << c << "\n" << harness::screenText(t);
      ASSERT_EQ(cell.fg, harness::defaultColour) << r << "," << c;
      ASSERT_EQ(cell.bg, harness::defaultColour) << r << "," << c;
    }
}

TEST_F(Screen, TheCursorIsWhereTheReaderActs) {
  build("homeBase", plainHome);
  std::string source = "#O Test\n#MARKUP ON\n#F Start\n\nGo [[on->Second]] or [[there->Third]].\n";
  for (int i = 2; i <= 40; ++i) source += "line " + std::to_string(i) + "\n";
  source += "#F Second\n\nSecond.\n#F Third\n\nThird.\n";
  ASSERT_TRUE(startOn(source, "Go on or there."));
  settle();
  // No mouse event yet: no pointer block in the middle of the screen.
  EXPECT_EQ(harness::cellAttr(t, 13, 41) & 0xF0, 0x00);
  // F8 without scrolling: the cursor on the button it chose.
  key("F8");
  key("F8");
  settle();
  EXPECT_EQ(harness::cursorRow(t), 2);
  EXPECT_EQ(harness::cursorCol(t), find("there.").second);
  // Down to the end of the long text and further: the cursor stays on its last line, shown on
  // the last row.
  for (int i = 0; i < 45; ++i) key("Down");
  settle();
  EXPECT_EQ(harness::rowText(t, 24).substr(0, 7), "line 40") << harness::screenText(t);
  EXPECT_EQ(harness::cursorRow(t), 24);
}

TEST_F(Screen, MarksStayPainted) {
  build("homeBase", "#O Test\n#F Preferences\n\nmakeMarks YES\nmakeReferences YES\n|editColor|WHITE RED\n");
  build("base", "#O Test\n#MARKUP ON\n#F Start\n\nA [[button->Next]] then a long line " + std::string(80, 'x') +
                    " [[far->Far]].\nAlpha beta gamma.\n#F Next\n\nNext.\n#F Far\n\nFar.\n");
  run({"base"});
  ASSERT_TRUE(shows("A button then"));
  settle();
  // After sideways scrolling the marks in view are painted, not in the plain text colour.
  struct Case {
    const char* key;
    const char* mark;
  } cases[] = {{"End", "far"}, {"Home", "button"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    key(c.key);
    settle();
    auto [r, col] = find(c.mark);
    ASSERT_GT(r, 0) << harness::screenText(t);
    EXPECT_EQ(harness::cellAttr(t, r, col), 0x70);
  }
  // A block covers the cells swept, no more.
  auto [r, c] = find("beta");
  rightSweep(r, c, c + 3);
  ASSERT_TRUE(shows("Make Block"));
  key("2");
  ASSERT_TRUE(harness::waitForTextGone(t, "Make Block"));
  harness::click(t, 20, 60, 2);  // the pointer away from the block (a middle click, Help: none)
  settle();
  EXPECT_EQ(harness::cellAttr(t, r, c), 0x4F);
  EXPECT_EQ(harness::cellAttr(t, r, c + 3), 0x4F);
  EXPECT_EQ(harness::cellAttr(t, r, c + 4) & 0xF0, 0x00) << "the blank after the block";
  // The Reference Value prompt is a framed box.
  key("M-F9");
  key("R");
  ASSERT_TRUE(shows("Reference Value")) << harness::screenText(t);
  auto [pr, pc] = find("Reference Value");
  EXPECT_EQ(harness::cell(t, pr - 1, pc - 1).ch, U'\u2554') << harness::screenText(t);
  key("Esc");
  EXPECT_TRUE(harness::waitForTextGone(t, "Reference Value"));
}

TEST_F(Screen, TheHilitePickerWorksFromTheKeyboard) {
  ASSERT_TRUE(startOn("#O Test\n#MARKUP ON\n#F Start\n\nThe start frame.\n#F Marked\n\nSome [[marked text#3]] here.\n",
                      "The start frame."));
  struct Case {
    const char* keys;
    const char* shown;
  } cases[] = {{"Esc", "The start frame."}, {"Down Down Enter", "Some marked text here."}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    key("M-F4");
    ASSERT_TRUE(shows("Pick outside menu to escape")) << harness::screenText(t);
    auto [r, col] = find("Hilite 1");
    ASSERT_GT(r, 0);
    EXPECT_TRUE(harness::waitUntil(t, [&] { return harness::cell(t, r, col + 8).ch == U'\u25c4'; }))
        << "the selection shows on the first colour\n" << harness::screenText(t);
    harness::waitQuiet(t, 60);
    harness::sendKeys(t, c.keys);
    EXPECT_TRUE(harness::waitForTextGone(t, "Pick outside menu to escape"));
    EXPECT_TRUE(shows(c.shown)) << harness::screenText(t);
  }
}

}  // namespace
