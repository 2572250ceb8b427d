// Editor: movement, tab and backtab, reflow and page moves on lists shown in a window.
#include "setup.h"

#include "screen/keycodes.h"

namespace {

class EditorTest : public DisplayTest {
 protected:
  // Runs one command code on the active list.
  static bool run(int code) { return display::runCommands(std::string(1, static_cast<char>(code))); }
  static void at(int line, int column) {
    base::gotoLine(line);
    base::activeView().column = static_cast<int16_t>(column);
    base::activeView().newColumn = static_cast<int16_t>(column);
  }
};

// The editor's command codes: tab is Alt+Right's code (and ^I's), backtab Shift+Tab's.
constexpr int tabKey = screen::keyAltRight, backtabKey = screen::keyShiftTab;
constexpr int wordLeftKey = screen::keyCtrlLeft, wordRightKey = screen::keyCtrlRight;
constexpr int lineDownKey = screen::keyLineDown, pageUpKey = screen::keyPageUp, pageDownKey = screen::keyPageDown;
constexpr int endKey = screen::keyEnd, rightKey = screen::keyRight;
constexpr int viewDownKey = screen::keyCtrlLineDown, viewUpKey = screen::keyCtrlLineUp;

TEST_F(EditorTest, TabAlignsUnderTheNextWordAbove) {
  int h = makeList({"abc  def", "xy"});
  showIn(2, 1, 10, 40);
  display::redrawView(true);
  at(2, 2);
  EXPECT_TRUE(run(tabKey));
  EXPECT_EQ(lines(h)[1], "x    y");
  EXPECT_EQ(base::activeView().column, 6);
  EXPECT_EQ(screenRow(3, 1, 6), "x    y");
}

TEST_F(EditorTest, TabChangesNothingOnTheFirstLineOrWithoutALongerLineAbove) {
  struct Case {
    int line, column;
  } cases[] = {{1, 2}, {2, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    int h = makeList({"ab cd", "xy"});
    showIn(2, 1, 10, 40);
    at(c.line, c.column);
    EXPECT_FALSE(run(tabKey));
    EXPECT_EQ(lines(h), (std::vector<std::string>{"ab cd", "xy"}));
    EXPECT_EQ(base::activeView().newColumn, c.column);
    screen::removeWindow();
  }
}

TEST_F(EditorTest, TabMovesTheBlockRightOfTheInsertion) {
  makeList({"abc  def", "xy z"});
  showIn(2, 1, 10, 40);
  base::setRegion(2, 3, 2, 4);
  at(2, 2);
  run(tabKey);
  int fl = 0, fc = 0, ll = 0, lc = 0;
  base::getRegion(fl, fc, ll, lc);
  EXPECT_EQ(fc, 7);
  EXPECT_EQ(lc, 8);
}

TEST_F(EditorTest, BacktabGoesToTheWordStartAbove) {
  makeList({"abc  defgh", "x"});
  showIn(2, 1, 10, 40);
  struct Case {
    int from, to;
  } cases[] = {{8, 6}, {6, 1}, {4, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from);
    at(2, c.from);
    EXPECT_FALSE(run(backtabKey));
    EXPECT_EQ(base::activeView().column, c.to);
  }
}

TEST_F(EditorTest, WordMoves) {
  makeList({"one two", "", "  three, four", "five", "six"});
  showIn(2, 1, 10, 40);
  struct Case {
    int key, line, column, toLine, toColumn;
  } cases[] = {
      {wordLeftKey, 5, 1, 4, 5},   // column 1: the end of the line above
      {wordLeftKey, 1, 1, 1, 1},   // at the head it stays
      {wordLeftKey, 3, 10, 3, 3},  // over ", " back to the start of "three"
      {wordLeftKey, 3, 3, 2, 1},   // only separators left: the end of the empty line
      {wordLeftKey, 1, 6, 1, 5},   // inside a word: its first character
      {wordRightKey, 1, 1, 1, 5},  // to the next word
      {wordRightKey, 1, 5, 1, 8},  // the last word: the end of the line
      {wordRightKey, 1, 8, 2, 1},  // from the end: the next line
      {wordRightKey, 3, 1, 3, 3},
      {wordRightKey, 3, 3, 3, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.key << " " << c.line << "," << c.column);
    at(c.line, c.column);
    run(c.key);
    EXPECT_EQ(base::whichLine(), c.toLine);
    EXPECT_EQ(base::activeView().column, c.toColumn);
  }
}

TEST_F(EditorTest, WithinLineMovesAndNoRightLimit) {
  makeList({"abc   "});
  showIn(2, 1, 10, 20);
  at(1, 2);
  run(endKey);
  EXPECT_EQ(base::activeView().column, 4);
  at(1, 20);
  run(rightKey);
  EXPECT_EQ(base::activeView().column, 21);
  EXPECT_GT(screen::textStart(), 1);  // the view follows sideways
}

TEST_F(EditorTest, ReflowSplitsAtTheLastBlankAndCarriesTheRest) {
  std::string words;
  while (words.size() < 70) words += "word ";
  words.resize(70);  // blanks at 5, 10, ... 40, ...
  int h = makeList({words, "next line", ""});
  base::activeView().wrap = true;
  showIn(2, 1, 10, 40);
  at(1, 1);
  run(lineDownKey);
  std::vector<std::string> got = lines(h);
  ASSERT_GE(got.size(), 2u);
  EXPECT_EQ(got[0], words.substr(0, 39));
  EXPECT_EQ(got[1], "word word word word word word next line");
  EXPECT_EQ(base::whichLine(), 2);
  EXPECT_EQ(display::lineInsert().added, 0);
}

TEST_F(EditorTest, ReflowInsertsALineWhenTheRestDoesNotFitTheNext) {
  std::string words;
  while (words.size() < 70) words += "word ";
  words.resize(70);
  std::string full(215, 'y');  // the rest and this reach 240
  int h = makeList({words, full});
  base::activeView().wrap = true;
  showIn(2, 1, 10, 40);
  at(1, 1);
  run(lineDownKey);
  std::vector<std::string> got = lines(h);
  ASSERT_GE(got.size(), 3u);
  EXPECT_EQ(got[1], "word word word word word word");
  EXPECT_EQ(display::lineInsert().line, 1);
  EXPECT_GE(display::lineInsert().added, 1);
}

TEST_F(EditorTest, ReflowCutsAWordLongerThanTheWindow) {
  int h = makeList({std::string(60, 'x')});
  base::activeView().wrap = true;
  showIn(2, 1, 10, 40);
  at(1, 1);
  run(lineDownKey);
  EXPECT_EQ(lines(h), (std::vector<std::string>{std::string(40, 'x'), std::string(20, 'x')}));
}

TEST_F(EditorTest, ReflowKeepsIndentationAndMovesTheBlock) {
  int h = makeList({"  aaaa bbbb cccc", "", "after"});
  base::activeView().wrap = true;
  base::setRegion(1, 13, 3, 2);
  showIn(2, 1, 10, 12);
  at(1, 12);
  run(lineDownKey);
  std::vector<std::string> got = lines(h);
  EXPECT_EQ(got[0], "  aaaa bbbb");
  EXPECT_EQ(got[1], "  cccc");
  int fl = 0, fc = 0, ll = 0, lc = 0;
  base::getRegion(fl, fc, ll, lc);
  EXPECT_EQ(fl, 2);   // at the cursor column: onto the new line
  EXPECT_EQ(ll, 4);   // below: one line down
}

TEST_F(EditorTest, PageMoves) {
  makeList(numbered(100));
  showIn(2, 1, 20, 40, 2);
  at(3, 4);
  run(pageUpKey);
  EXPECT_EQ(base::whichLine(), 1);
  EXPECT_EQ(base::activeView().column, 1);
  at(1, 1);
  display::redrawView(true);
  run(pageDownKey);
  EXPECT_EQ(base::activeView().top, 21);
  EXPECT_EQ(base::whichLine(), 21);
  EXPECT_EQ(screenRow(2, 1, 7), "line 21");
  run(pageDownKey);
  EXPECT_EQ(base::activeView().top, 41);
  run(pageUpKey);
  EXPECT_EQ(base::activeView().top, 21);
  EXPECT_EQ(base::whichLine(), 21);
  at(95, 1);
  run(pageDownKey);
  EXPECT_EQ(base::whichLine(), 100);
  EXPECT_EQ(screenRow(21, 1, 8), "line 100");
}

TEST_F(EditorTest, ScrollTheViewByALine) {
  makeList(numbered(100));
  showIn(2, 1, 10, 40, 2);
  base::ListView& v = base::activeView();
  struct Case {
    int key, line, top, toLine, toTop, toRow;
  } cases[] = {
      {viewDownKey, 50, 45, 50, 46, 5},  // the text moves up under a cursor that stays on its line
      {viewUpKey, 50, 45, 50, 44, 7},
      {viewDownKey, 47, 45, 48, 46, 3},  // the cursor would reach the top margin: it moves on a line
      {viewUpKey, 52, 45, 51, 44, 8},    // ... or the bottom margin: it moves back a line
      {viewUpKey, 3, 1, 2, 1, 2},        // at the head: a line up
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.key << " " << c.line);
    base::gotoLine(c.top == 1 ? 1 : 50);
    display::redrawView(true);
    ASSERT_EQ(v.top, c.top) << "set-up";
    base::gotoLine(c.line);  // within the window
    run(c.key);
    EXPECT_EQ(base::whichLine(), c.toLine);
    EXPECT_EQ(v.top, c.toTop);
    EXPECT_EQ(v.row, c.toRow);
    std::string first = screenRow(2, 1, 8);
    base::trimRightBlanks(first);
    EXPECT_EQ(first, "line " + std::to_string(c.toTop));
  }
}

TEST_F(EditorTest, SequencesRegisteredWithTheirTextKeyFlags) {
  EXPECT_EQ(base::translateSequence("\x11\x03"), std::string(1, static_cast<char>(screen::keyCtrlPageDown)));
  int index = 1;
  ASSERT_EQ(base::lookupSequence("\x0b\x0e", index), 2);
  EXPECT_TRUE(base::sequenceAt(index).motion);  // ^K^N carries the text-key flag
  index = 1;
  ASSERT_EQ(base::lookupSequence("\x01", index), 2);
  EXPECT_FALSE(base::sequenceAt(index).motion);
  EXPECT_EQ(base::sequenceAt(display::editorSequences + 1).keyLength, base::freeKeyLength);
}

}  // namespace
