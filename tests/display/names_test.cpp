// The name at a position and the normalisation of a region.
#include "setup.h"

#include "display/names.h"

namespace {

class NamesTest : public DisplayTest {};

TEST_F(NamesTest, NameAtCases) {
  struct Case {
    std::vector<std::string> text;
    int line, column;
    std::string name;
    int startColumn, endLine, endColumn;
  } cases[] = {
      {{"Click here for more information about things", ""}, 1, 18, "more information about things", 16, 1, 44},
      // A line end inside a name becomes one blank; the end lies on the next line.
      {{"see the big", "   red button here"}, 1, 9, "big red button here", 9, 2, 18},
      {{"a, b"}, 1, 2, "", 2, display::noLimit, display::noLimit},  // on a separator
      {{"abc"}, 1, 5, "", 5, display::noLimit, display::noLimit},   // beyond the end of the line
      {{"file.name ok"}, 1, 6, "file.name ok", 1, 1, 12},
      // Too long: cut back before the last break character until it fits.
      {{"more information about things and other stuff far beyond"}, 1, 1,
       "more information about things and other", 1, 1, 39},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int h = makeList(c.text);
    base::gotoLine(1);
    int line = c.line, column = c.column, endLine = display::noLimit, endColumn = display::noLimit;
    EXPECT_EQ(display::nameAt(h, line, column, endLine, endColumn), c.name);
    EXPECT_EQ(column, c.startColumn);
    EXPECT_EQ(endLine, c.endLine);
    EXPECT_EQ(endColumn, c.endColumn);
    EXPECT_EQ(base::whichLine(), 1);
    base::removeList(h);
  }
}

TEST_F(NamesTest, NameStopsAtItsEndPositionAfterTheWord) {
  int h = makeList({"the quick brown fox"});
  int line = 1, column = 5, endLine = 1, endColumn = 12;
  // The word under the end runs on to its last character.
  EXPECT_EQ(display::nameAt(h, line, column, endLine, endColumn), "quick brown");
  EXPECT_EQ(endColumn, 15);
}

TEST_F(NamesTest, NormaliseRegion) {
  struct Case {
    int fl, fc, ll, lc;
    int efl, efc, ell, elc;
  } cases[] = {
      {1, 1, 5, 80, 2, 3, 4, 6},    // blank lines at both ends
      {2, 1, 2, 99, 2, 3, 2, 9},    // leading blanks skipped, end cut to the text
      {1, 1, 1, 5, 0, 1, 1, 5},     // only blank text: no region
      {4, 5, 4, 2, 0, 5, 4, 2},     // end before start
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.fl << "," << c.fc << " " << c.ll << "," << c.lc);
    int h = makeList({"   ", "  abcdefg", "", "abcdef", "    "});
    int fl = c.fl, fc = c.fc, ll = c.ll, lc = c.lc;
    display::normaliseRegion(h, fl, fc, ll, lc);
    EXPECT_EQ(fl, c.efl);
    if (c.efl != 0) {
      EXPECT_EQ(fc, c.efc);
      EXPECT_EQ(ll, c.ell);
      EXPECT_EQ(lc, c.elc);
    }
    base::removeList(h);
  }
}

}  // namespace
