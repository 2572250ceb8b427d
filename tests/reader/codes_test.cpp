// The click table, the recall window's keys, the printed form of a frame's text and the load
// error messages: the reader's services that need no screen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/errors.h"
#include "base/lists.h"
#include "base/modules.h"
#include "base/strings.h"
#include "reader/reader.h"
#include "screen/keycodes.h"

namespace {

constexpr base::ModuleSet listModules[] = {
    {base::modules, base::modErrors | base::modParts | base::modStrings | base::modLists}};

class ListTest : public testing::Test {
 protected:
  void SetUp() override { base::startModules(listModules); }
  void TearDown() override { base::stopModules(listModules); }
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
  namespace code = reader::code;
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
      {4, 1, a, code::help},                  // middle button on a button
      {1, 0, a, code::mainMenu},              // no window
      {1, 1, a, code::backtrack},             // backtrack, left
      {2, 1, a, code::recall},                // backtrack, right
      {2, 2, a, code::homeward},              // homeward, any button
      {1, 3, a, code::openTextbase},          // name window left
      {2, 3, a, code::closeTextbase},         // name window right
      {1, 5, firstLine, code::showNext},      // previous on the first line
      {1, 5, lastLine, code::showPrevious},
      {1, 6, lastLine, code::showPrevious},   // next on the last line
      {1, 6, firstLine, code::showNext},
      {1, 8, a, code::followAtMouse},         // text window left
      {2, 8, a, code::markAtMouse},           // text window right
      {2, 7, a, code::followAtMouse},         // back window
      {1, 9, a, code::findFrames},            // command window
      {1, 1, disabled, code::otherWindowLeft},  // a disabled window falls through
      {2, 12, a, code::otherWindowRight},
      {8, 12, a, code::refresh},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(reader::clickCode(c.buttons, c.window, c.areas), c.code) << c.buttons << " on " << c.window;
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

// The recall window's keys. On a menu longer than the window, PgDn shows the last page whole
// with the selection on its first line; when everything fits, the last page is the first.
TEST(RecallKeys, MoveTheSelectedCellAndTheLinesShown) {
  using reader::RecallKey;
  struct Step {
    int code;
    RecallKey answer;
    int row, column, top;
  };
  struct Case {
    int lines, height;
    std::vector<Step> steps;
  } cases[] = {
      {3, 2, {{screen::keyLineDown, RecallKey::moved, 2, 0, 1}, {screen::keyLineDown, RecallKey::moved, 3, 0, 2},
              {screen::keyLineDown, RecallKey::moved, 3, 0, 2}, {screen::keyRight, RecallKey::moved, 3, 1, 2},
              {screen::keyLeft, RecallKey::moved, 3, 0, 2},     {screen::keyLineUp, RecallKey::moved, 2, 0, 2},
              {screen::keyPageUp, RecallKey::moved, 1, 0, 1},   {screen::keyLineUp, RecallKey::moved, 1, 0, 1},
              {screen::keyPageDown, RecallKey::moved, 2, 0, 2}, {screen::keyEnter, RecallKey::chosen, 2, 0, 2},
              {screen::keyEscape, RecallKey::cancelled, 2, 0, 2}}},
      {10, 4, {{screen::keyPageDown, RecallKey::moved, 7, 0, 7}, {screen::keyLineUp, RecallKey::moved, 6, 0, 6},
               {screen::keyPageDown, RecallKey::moved, 7, 0, 7}, {screen::keyLineDown, RecallKey::moved, 8, 0, 7},
               {screen::keyPageUp, RecallKey::moved, 1, 0, 1},   {'x', RecallKey::cancelled, 1, 0, 1}}},
      {3, 5, {{screen::keyPageDown, RecallKey::moved, 1, 0, 1}, {screen::keyLineDown, RecallKey::moved, 2, 0, 1},
              {screen::keyRight, RecallKey::moved, 2, 1, 1},    {screen::keyRight, RecallKey::moved, 2, 0, 1}}},
  };
  for (const Case& c : cases) {
    reader::RecallCursor at;
    for (const Step& s : c.steps) {
      SCOPED_TRACE(testing::Message() << c.lines << " lines in " << c.height << ", key " << s.code);
      EXPECT_EQ(reader::recallStep(s.code, c.lines, c.height, at), s.answer);
      EXPECT_EQ(at.row, s.row);
      EXPECT_EQ(at.column, s.column);
      EXPECT_EQ(at.top, s.top);
    }
  }
}

}  // namespace
