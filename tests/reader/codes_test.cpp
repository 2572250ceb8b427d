// The click table, the name at a position, region normalisation and the printed form of a
// frame's text: the reader's pure services, on line lists of their own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/errors.h"
#include "base/lists.h"
#include "base/strings.h"
#include "reader/reader.h"
#include "reader/ui.h"

namespace {

class ListTest : public testing::Test {
 protected:
  void SetUp() override {
    base::initErrors();
    base::initStrings();
    base::initLists();
    base::initParts();
  }
  void TearDown() override {
    base::resetParts();
    base::resetLists();
    base::resetStrings();
    base::resetErrors();
  }
  int makeList(const std::vector<std::string>& lines) {
    base::newList();
    int h = base::whichList();
    for (const std::string& l : lines) {
      base::newLine(l);
      base::nextLine();
    }
    base::headLine();
    return h;
  }
};

TEST(ClickTable, EveryRow) {
  reader::ClickAreas a;
  a.backtrack = 1;
  a.homeward = 2;
  a.name = 3;
  a.previous = 5;
  a.next = 6;
  a.back = 7;
  a.text = 8;
  a.command = 9;
  reader::ClickAreas firstLine = a;
  firstLine.lineAfter = true;
  reader::ClickAreas lastLine = a;
  lastLine.lineBefore = true;
  reader::ClickAreas disabled = a;
  disabled.backtrack = -1;
  struct Case {
    int buttons, window;
    const reader::ClickAreas& areas;
    int code;
  } cases[] = {
      {4, 1, a, 208},          // middle button on a button: Help
      {1, 0, a, 209},          // no window: main menu
      {1, 1, a, 211},          // backtrack, left
      {2, 1, a, 246},          // backtrack, right: Recall
      {2, 2, a, 210},          // homeward, any button
      {1, 3, a, 224},          // name window left: Open Textbase
      {2, 3, a, 225},          // name window right: Close Textbase
      {1, 5, firstLine, 213},  // previous on the first line: Show Next
      {1, 5, lastLine, 212},
      {1, 6, lastLine, 212},   // next on the last line: Show Previous
      {1, 6, firstLine, 213},
      {1, 8, a, 234},          // text window left: follow at mouse
      {2, 8, a, 237},          // text window right: mark at mouse
      {2, 7, a, 234},          // back window
      {1, 9, a, 217},          // command window: Find Frames
      {1, 1, disabled, 165},   // a disabled window falls through
      {2, 12, a, 174},
      {8, 12, a, 255},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(reader::clickCode(c.buttons, c.window, c.areas), c.code) << c.buttons << " on " << c.window;
  }
}

TEST_F(ListTest, NameAtPosition) {
  int h = makeList({"Intro line", "Click here for more information about things"});
  struct Case {
    int line, column;
    const char* name;
    int endLine, endColumn;
  } cases[] = {
      {2, 16, "more information about things", 2, 44},  // the fourth word to the end of the text
      {2, 18, "more information about things", 2, 44},  // inside the word: from its start
      {2, 15, "", 0, 0},                                 // on a separator
      {2, 50, "", 0, 0},                                 // beyond the end of its line
      {1, 1, "Intro line Click here for more", 2, 19},   // over the line end, cut before the last break
  };
  for (const Case& c : cases) {
    int line = c.line, column = c.column, endLine = reader::noLimit, endColumn = reader::noLimit;
    std::string name = reader::nameAt(h, line, column, endLine, endColumn);
    EXPECT_EQ(name, c.name) << c.line << "," << c.column;
    if (!name.empty()) {
      EXPECT_EQ(endLine, c.endLine);
      EXPECT_EQ(endColumn, c.endColumn);
    }
  }
}

TEST_F(ListTest, NameOverALineEndHasOneSpace) {
  int h = makeList({"See the Second", "   frame"});
  int line = 1, column = 9, endLine = 2, endColumn = 9;
  EXPECT_EQ(reader::nameAt(h, line, column, endLine, endColumn), "Second frame");
  EXPECT_EQ(column, 9);
  EXPECT_EQ(endLine, 2);
  EXPECT_EQ(endColumn, 8);
}

TEST_F(ListTest, NormaliseRegion) {
  int h = makeList({"", "   text here   ", "", "more", "   "});
  struct Case {
    int fl, fc, ll, lc;
    int efl, efc, ell, elc;
  } cases[] = {
      {1, 5, 5, 9, 2, 4, 4, 4},      // empty lines at both ends are skipped
      {2, 1, 2, 40, 2, 4, 2, 12},    // columns limited to the text
      {4, 3, 4, 2, 0, 3, 4, 2},      // the end before the start: no region
      {5, 1, 5, 3, 0, 1, 4, 4},      // only blanks: the end moves up before the start
  };
  for (const Case& c : cases) {
    int fl = c.fl, fc = c.fc, ll = c.ll, lc = c.lc;
    reader::normaliseRegion(h, fl, fc, ll, lc);
    EXPECT_EQ(fl, c.efl) << c.fl << "," << c.fc << "-" << c.ll << "," << c.lc;
    if (c.efl != 0) {
      EXPECT_EQ(fc, c.efc);
      EXPECT_EQ(ll, c.ell);
      EXPECT_EQ(lc, c.elc);
    }
  }
}

TEST_F(ListTest, PrintedFrameHasFormFeeds) {
  std::vector<std::string> lines;
  for (int i = 1; i <= 120; ++i) lines.push_back("line " + std::to_string(i));
  int h = makeList(lines);
  std::string printed = reader::printedText(h);
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at < printed.size()) {
    std::size_t end = printed.find('\n', at);
    out.push_back(printed.substr(at, end - at));
    at = end + 1;
  }
  ASSERT_EQ(out.size(), 123u);
  EXPECT_EQ(out[0], "     line 1");
  EXPECT_EQ(out[54], "\f");
  EXPECT_EQ(out[55], "     line 55");
  EXPECT_EQ(out[110], "\f");
  EXPECT_EQ(out[111], "     line 110");
  EXPECT_EQ(out[121], "     line 120");
  EXPECT_EQ(out[122], "\f");
}

TEST(LoadErrors, Messages) {
  EXPECT_EQ(reader::loadErrorText(0, 0), "");
  EXPECT_EQ(reader::loadErrorText(5, 0), "Frame is private");
  EXPECT_EQ(reader::loadErrorText(62, 0), "No frame found");
  EXPECT_EQ(reader::loadErrorText(51, 0x1F), "System error 51,001F");
}

}  // namespace
