// Find and replace driven through the input queue (answers pushed as command text), so that
// no form is shown.
#include "setup.h"

#include "display/find.h"
#include "screen/keycodes.h"

namespace {

class FindTest : public DisplayTest {
 protected:
  static void at(int line, int column) {
    base::gotoLine(line);
    base::activeView().column = static_cast<int16_t>(column);
    base::activeView().newColumn = static_cast<int16_t>(column);
  }
  static bool run(int code) { return display::runCommands(std::string(1, static_cast<char>(code))); }
};

constexpr int findKey = screen::keyCtrlHome, replaceKey = screen::keyAltHome, againKey = screen::keyCtrlEnd;

TEST_F(FindTest, CountAndOptions) {
  struct Case {
    const char* script;
    int line, column;  // where the cursor starts
    int toLine, toColumn;
    int count;
  } cases[] = {
      // Count 2 from the middle of line 1: its one more match counts once, then line 3.
      {"FOO\rU2\r", 1, 5, 3, 4, 2},
      {"foo\rU\r", 1, 5, 1, 9, 1},
      {"FOO\r\r", 1, 1, 1, 1, 1},   // no U: case matters, nothing found, no move
      {"foo\rG\r", 1, 5, 1, 5, 0},  // letters without digits: count 0, no move
      {"zzz\rU\r", 2, 2, 2, 2, 1},  // not found: the cursor stays
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    makeList({"foo bar foo", "none", "xx foo foo", "foo"});
    showIn(2, 1, 10, 40);
    at(c.line, c.column);
    dialogs::pushCommand(c.script);
    run(findKey);
    EXPECT_EQ(dialogs::queueText(), "");
    EXPECT_EQ(base::whichLine(), c.toLine);
    EXPECT_EQ(base::activeView().column, c.toColumn);
    EXPECT_EQ(display::findState().count, c.count);
    screen::removeWindow();
  }
}

TEST_F(FindTest, FindAgainStartsPastTheMatch) {
  makeList({"ab ab", "ab"});
  showIn(2, 1, 10, 40);
  dialogs::pushCommand("ab\rU\r");
  run(findKey);
  EXPECT_EQ(base::activeView().column, 1);
  run(againKey);
  EXPECT_EQ(base::activeView().column, 4);
  run(againKey);
  EXPECT_EQ(base::whichLine(), 2);
  EXPECT_EQ(base::activeView().column, 1);
}

TEST_F(FindTest, GlobalReplaceResumesAfterEachReplacement) {
  int h = makeList({"aaa"});
  showIn(2, 1, 10, 40);
  dialogs::pushCommand("a\raa\rG\r");
  EXPECT_TRUE(run(replaceKey));
  EXPECT_EQ(lines(h), std::vector<std::string>{"aaaaaa"});
  EXPECT_EQ(display::findState().count, -1);
  EXPECT_EQ(screenRow(2, 1, 6), "aaaaaa");
}

TEST_F(FindTest, ScriptedReplaceOverLines) {
  int h = makeList({"one foo", "foo foo", "bar", "FOO"});
  showIn(2, 1, 10, 40);
  dialogs::pushCommand("foo\rx\rgu\r");
  EXPECT_TRUE(run(replaceKey));
  EXPECT_EQ(lines(h), (std::vector<std::string>{"one x", "x x", "bar", "x"}));
  EXPECT_EQ(dialogs::queueText(), "");
  EXPECT_EQ(display::findState().options, "GU");
  EXPECT_EQ(base::whichLine(), 4);
}

TEST_F(FindTest, ReplaceCountAndShorterReplacementAdvances) {
  int h = makeList({"aaaa aa", "aa"});
  showIn(2, 1, 10, 40);
  dialogs::pushCommand("aa\ra\r2\r");
  run(replaceKey);
  // "aaaa" -> "aaa" at 1, then the search resumes one column on: "aaa" -> "aa".
  EXPECT_EQ(lines(h), (std::vector<std::string>{"aa aa", "aa"}));
  // Again: from one column past the last match, two more.
  run(againKey);
  EXPECT_EQ(lines(h), (std::vector<std::string>{"aa a", "a"}));
}

TEST_F(FindTest, AReplacementThatWouldPassTheLineLimitIsRefused) {
  // A frame keeps 219 characters of a line; the refusal is answered with the Enter queued
  // after the replace's own three lines.
  std::string longLine = "0" + std::string(214, 'x');
  struct Case {
    const char* options;
    std::vector<std::string> before, after;
  } cases[] = {
      {"\r", {longLine}, {longLine}},
      {"G\r", {"0 0", longLine}, {"0000000 0000000", longLine}},  // the ones before it are made
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    int h = makeList(c.before);
    showIn(2, 1, 10, 40);
    dialogs::pushCommand(std::string("0\r0000000\r") + c.options + "\r");
    run(replaceKey);
    EXPECT_EQ(lines(h), c.after);
    EXPECT_EQ(dialogs::queueText(), "");
    EXPECT_EQ(base::whichLine(), static_cast<int>(c.before.size()));  // at the refused match
    screen::removeWindow();
  }
  EXPECT_EQ(display::lineTooLong(), "The line would be longer than 219 characters");
}

TEST_F(FindTest, LongTextsCutAndSetFindText) {
  makeList({std::string(70, 'q') + "!", "Word here"});
  showIn(2, 1, 10, 40);
  dialogs::pushCommand(std::string(70, 'q') + "\r\r");
  run(findKey);
  EXPECT_EQ(display::findState().findText.size(), display::findTextLimit);
  display::setFindText("word");
  EXPECT_EQ(display::findState().mode, display::FindMode::find);
  at(1, 1);
  run(againKey);
  EXPECT_EQ(base::whichLine(), 2);
  EXPECT_EQ(base::activeView().column, 1);
}

TEST_F(FindTest, EscapeFromTheFormFindsNothing) {
  makeList({"abc", "abc"});
  showIn(2, 1, 10, 40);
  at(2, 2);
  dialogs::pushCommand("\x1b");
  run(findKey);
  EXPECT_TRUE(display::findState().escaped);
  EXPECT_EQ(display::findState().mode, display::FindMode::none);
  run(againKey);
  EXPECT_EQ(base::whichLine(), 2);
  EXPECT_EQ(base::activeView().column, 2);
}

}  // namespace
