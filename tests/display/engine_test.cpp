// Text engine: the view arithmetic on line lists shown in windows of a detached screen.
#include "setup.h"

#include "textbase/marks.h"

namespace {

class EngineTest : public DisplayTest {};

TEST_F(EngineTest, SidewaysOffsetForColumn200In78Columns) {
  std::string wide;
  for (int i = 0; i < 250; ++i) wide += static_cast<char>('a' + i % 26);
  makeList({wide});
  showIn(2, 1, 10, 78);
  base::activeView().newColumn = 200;
  display::placeCursor();
  EXPECT_EQ(screen::textStart(), 142);
  EXPECT_EQ(screen::charAt(2, 1), static_cast<uint8_t>(wide[141]));
  EXPECT_EQ(base::activeView().column, 200);
  EXPECT_EQ(screen::cursorColumn(), 200 - 142 + 1);
}

TEST_F(EngineTest, OffsetNeverPassesTheDisplayLimit) {
  makeList({std::string(255, 'x')});
  showIn(2, 1, 10, 78);
  base::activeView().newColumn = 255;
  display::redrawView(false);
  EXPECT_EQ(screen::textStart(), 240 - 78);
}

TEST_F(EngineTest, ShortListFromTheTopWithBlankRows) {
  makeList(numbered(3));
  screen::fillArea(1, 1, 25, 80, 0x07, '#');
  showIn(2, 1, 10, 40);
  base::gotoLine(3);
  display::redrawView(true);
  EXPECT_EQ(base::activeView().top, 1);
  EXPECT_EQ(screenRow(2, 1, 6), "line 1");
  EXPECT_EQ(screenRow(4, 1, 6), "line 3");
  EXPECT_EQ(screenRow(5, 1, 40), std::string(40, ' '));
  EXPECT_EQ(screenRow(11, 1, 40), std::string(40, ' '));
  EXPECT_EQ(base::activeView().row, 3);
}

TEST_F(EngineTest, EmptyListClearsRedrawAndSetsNoRow) {
  makeList({});
  screen::fillArea(1, 1, 25, 80, 0x07, '#');
  showIn(2, 1, 10, 40);
  base::activeView().row = 7;
  display::redrawView(true);
  EXPECT_FALSE(base::activeView().redraw);
  EXPECT_EQ(base::activeView().row, 7);
  EXPECT_EQ(screenRow(2, 1, 40), std::string(40, ' '));
}

TEST_F(EngineTest, TopLineAtTheEnds) {
  struct Case {
    int line, top;
  } cases[] = {{1, 1}, {50, 45}, {100, 91}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    makeList(numbered(100));
    showIn(2, 1, 10, 40);
    base::gotoLine(c.line);
    display::redrawView(true);
    EXPECT_EQ(base::activeView().top, c.top);
    EXPECT_EQ(base::activeView().row, c.line - c.top + 1);
    if (c.line == 100) {
      EXPECT_EQ(screenRow(11, 1, 8), "line 100");
    }
    screen::removeWindow();
  }
}

// Rows moved by a band scroll keep their attributes; a redraw clears them. A cell painted in
// 0x4F tells the two apart.
TEST_F(EngineTest, ScrollPreferenceNoRedrawsPastTheBottomOnly) {
  for (bool scroll : {true, false}) {
    SCOPED_TRACE(scroll);
    display::displayPrefs().scroll = scroll;
    makeList(numbered(100));
    showIn(2, 1, 10, 40, 2);
    base::gotoLine(50);
    display::redrawView(true);  // top 45, the cursor on row 6
    screen::paintArea(6, 1, 1, 1, 0x4F);  // window row 5
    // Down to row 9, past the bottom margin: the view scrolls to centre line 53.
    base::gotoLine(53);
    display::placeCursor();
    EXPECT_EQ(base::activeView().top, 48);
    EXPECT_EQ(screenRow(2, 1, 7), "line 48");
    if (scroll) {
      EXPECT_EQ(screen::attrAt(3, 1), 0x4F);  // shifted up by three rows
    } else {
      for (int r = 2; r <= 11; ++r) EXPECT_EQ(screen::attrAt(r, 1), 0x07) << r;
    }
    // One line above the top margin scrolls by rows either way.
    screen::paintArea(6, 1, 1, 1, 0x4F);
    base::gotoLine(49);
    display::placeCursor();
    EXPECT_EQ(base::activeView().top, 44);
    EXPECT_EQ(screen::attrAt(10, 1), 0x4F);
    EXPECT_EQ(screenRow(2, 1, 7), "line 44");
    EXPECT_EQ(screenRow(11, 1, 7), "line 53");
    screen::removeWindow();
  }
}

TEST_F(EngineTest, OneLineMovesShiftTheTextUnderTheCursor) {
  makeList(numbered(40));
  showIn(2, 1, 10, 40, 3);
  base::gotoLine(20);
  display::redrawView(true);  // top 15, row 6
  base::ListView& v = base::activeView();
  for (int i = 0; i < 3; ++i) {
    base::nextLine();
    v.newRow = static_cast<int16_t>(v.row + 1);
    display::cursorLineDown();
  }
  // Row 7 is the last inside the margins; the later moves scroll the text instead.
  EXPECT_EQ(v.top, 17);
  EXPECT_EQ(v.row, 7);
  EXPECT_EQ(screenRow(11, 1, 7), "line 26");
  EXPECT_EQ(base::whichLine(), 23);
}

TEST_F(EngineTest, FlowRegionStartingAboveTheWindow) {
  std::vector<std::string> text = numbered(20);
  text[4] = "    indented five";  // line 5
  text[5] = "  six and more";      // line 6
  makeList(text);
  showIn(2, 1, 10, 40);
  base::gotoLine(10);
  display::redrawView(true);
  ASSERT_EQ(base::activeView().top, 5);
  display::paintRegion(true, 0x4F, 3, 3, 10, 5);
  // Row 1 (line 5) from its first non-blank column to its end, as a middle row.
  EXPECT_EQ(screen::attrAt(2, 4), 0x07);
  EXPECT_EQ(screen::attrAt(2, 5), 0x4F);
  EXPECT_EQ(screen::attrAt(2, 17), 0x4F);
  EXPECT_EQ(screen::attrAt(2, 18), 0x07);
  // Row 2 (line 6, the last) from its first non-blank column to column 5.
  EXPECT_EQ(screen::attrAt(3, 2), 0x07);
  EXPECT_EQ(screen::attrAt(3, 3), 0x4F);
  EXPECT_EQ(screen::attrAt(3, 5), 0x4F);
  EXPECT_EQ(screen::attrAt(3, 6), 0x07);
  EXPECT_EQ(screen::attrAt(4, 1), 0x07);
  EXPECT_EQ(base::whichLine(), 10);
}

TEST_F(EngineTest, RectangleOverShortLinesAndSidewaysClipping) {
  makeList({"ab", "abcdefghij", ""});
  showIn(2, 1, 5, 20);
  display::redrawView(true);
  display::paintRegion(false, 0x4F, 1, 2, 2, 6);
  for (int r = 2; r <= 4; ++r)
    for (int c = 1; c <= 8; ++c) EXPECT_EQ(screen::attrAt(r, c), c >= 2 && c <= 6 ? 0x4F : 0x07) << r << "," << c;
  EXPECT_EQ(screenRow(2, 1, 6), "ab    ");
  // Scrolled sideways by 3: text column 6 shows in window column 3.
  screen::setTextStart(4);
  base::activeView().newColumn = 6;
  display::redrawView(true);
  EXPECT_EQ(screen::textStart(), 4);
  display::paintRegion(false, 0x1E, 2, 0, 2, 6);
  EXPECT_EQ(screen::attrAt(3, 3), 0x1E);
  EXPECT_EQ(screen::attrAt(3, 4), 0x07);
  EXPECT_EQ(screen::charAt(3, 3), 'f');
}

TEST_F(EngineTest, MarksPaintedByKindAndFlagsAndFreeSlotsSkipped) {
  textbase::ensureFrameLists(textbase::backgroundHandle);
  textbase::MarkTable& table = textbase::frameHandle(textbase::backgroundHandle).marks;
  auto add = [&](int kind, int id, int line, int col, int span, int end) {
    textbase::Mark m;
    m.kind = kind;
    m.id = id;
    m.startLine = line;
    m.startColumn = col;
    m.span = span;
    m.endColumn = end;
    return textbase::addMark(table, m);
  };
  add(textbase::markButton, 0, 1, 1, 0, 3);    // painted
  add(textbase::markButton, 0, 2, 1, 0, 0);    // end column 0
  add(textbase::markXRef, 0, 3, 2, 0, 4);      // painted when references are shown
  add(textbase::markHilite, 17, 4, 1, 0, 2);   // colour 17: background of highlight2Color
  add(textbase::markButton, 0, 0, 1, 0, 5);    // start line 0
  display::DisplayPrefs& p = display::displayPrefs();
  p.showButtons = true;
  p.showHighlights = true;
  p.highlightColor[1] = 0x20;
  makeList({"buttons", "nothing", "xref here", "hilite", "line five"});
  showIn(2, 1, 10, 40);
  display::redrawView(true);
  display::paintFrameMarks(textbase::backgroundHandle, 1, 1);
  EXPECT_EQ(screen::attrAt(2, 3), 0x70);
  EXPECT_EQ(screen::attrAt(2, 4), 0x07);
  EXPECT_EQ(screen::attrAt(3, 1), 0x07);
  EXPECT_EQ(screen::attrAt(4, 2), 0x07);  // references hidden
  EXPECT_EQ(screen::attrAt(5, 1), 0x21);
  EXPECT_EQ(screen::attrAt(6, 1), 0x07);
  p.showReferences = true;
  p.showHilites = false;
  display::redrawView(true);
  display::paintFrameMarks(textbase::backgroundHandle, 1, 1);
  EXPECT_EQ(screen::attrAt(4, 2), 0x70);
  EXPECT_EQ(screen::attrAt(5, 1), 0x07);
}

TEST_F(EngineTest, RedrawFromCursorKeepsPaintedAttributes) {
  makeList(numbered(5));
  showIn(2, 1, 10, 40);
  display::redrawView(true);
  screen::paintArea(3, 1, 1, 4, 0x4F);
  base::gotoLine(2);
  base::putLine("LINE 2 changed");
  display::redrawFromCursor(10);
  EXPECT_EQ(screenRow(3, 1, 14), "LINE 2 changed");
  EXPECT_EQ(screen::attrAt(3, 1), 0x4F);
  EXPECT_EQ(screen::attrAt(3, 5), 0x07);
}

}  // namespace
