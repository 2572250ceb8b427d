/*
 * Drives the line-list module through its public calls and checks what each leaves behind. Most
 * calls work on one shared active list with a cursor, so a test selects a list and places the
 * cursor before it edits. The fixture starts the modules before each test and stops them after it,
 * so handles count from 1 again. One helper builds a list, another reads it back in both
 * directions, and fatal errors run in a child process whose exit code and message are matched.
 */
#include "base/lists.h"

#include "base/errors.h"
#include "base/modules.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

// Points standard output at standard error, because a death test matches its pattern against
// standard error only. It is called inside the death statement, so the redirection stays in the
// child process.
void toStderr() { dup2(2, 1); }

constexpr base::ModuleSet listModules[] = {{base::modules, base::modErrors | base::modParts | base::modLists}};

// Starting the modules afresh for each test lets the tests name handles as plain numbers: the
// first list is 1, the second 2. A list left over from an earlier test would shift those numbers.
class Lists : public testing::Test {
 protected:
  void SetUp() override { base::startModules(listModules); }
  void TearDown() override { base::stopModules(listModules); }

  // A new active list holding lines, cursor on the last one; returns its handle.
  static int make(const std::vector<std::string>& lines) {
    // newLine inserts after the cursor and leaves the cursor where it was, so each insertion is
    // followed by nextLine. Without that step a, b, c would end up as a, c, b. With no lines
    // given, the result is an empty list with the cursor at 0.
    base::newList();
    for (const auto& l : lines) {
      base::newLine(l);
      base::nextLine();
    }
    return base::whichList();
  }

  // The lines of the active list, first to last, walked forward and checked backward; the
  // cursor is put back on its line.
  static std::vector<std::string> lines() {
    // Only the line number is kept. The walk below also changes what whichWay returns, so a test
    // that checks the direction has to do so before it calls this helper.
    const int at = base::whichLine();
    std::vector<std::string> out;
    if (base::aCurrentLine()) {
      base::headLine();
      for (;;) {
        std::string s;
        base::getLine(s);
        out.push_back(s);
        // The test for a follower comes before the step, so the loop ends with the cursor on the
        // last line, where the backward walk has to begin.
        if (!base::aNextLine()) break;
        base::nextLine();
      }
      EXPECT_EQ(base::whichLine(), base::nrLines());
      // Compares against the collected texts in reverse, which shows that the backward links agree
      // with the forward ones. The last step is taken from the first line, after which there must
      // be no previous line.
      for (auto it = out.rbegin(); it != out.rend(); ++it) {
        EXPECT_EQ(std::string(base::lineText()), *it);
        base::lastLine();
      }
      EXPECT_FALSE(base::aLastLine());
    }
    EXPECT_EQ(static_cast<int>(out.size()), base::nrLines());
    base::gotoLine(at);
    return out;
  }
};

using Lines = std::vector<std::string>;

// Calls that move or edit are accepted on an empty list: they leave the count at 0 and do not mark
// the list as changed.
TEST_F(Lists, EmptyList) {
  base::newList();
  EXPECT_EQ(base::whichList(), 1);
  EXPECT_FALSE(base::aCurrentLine());
  EXPECT_FALSE(base::aLastLine());
  EXPECT_FALSE(base::aNextLine());
  std::string s = "old";
  // With no current line, getLine empties the string it is given instead of leaving the old text
  // in it.
  base::getLine(s);
  EXPECT_EQ(s, "");
  base::headLine();
  EXPECT_EQ(base::whichLine(), 0);
  // headLine sets the direction even though there is no line to go to, while tailLine below leaves
  // it as it was.
  EXPECT_EQ(base::whichWay(), base::wayBackward);
  base::tailLine();
  EXPECT_EQ(base::whichWay(), base::wayBackward);  // nothing happened
  base::putLine("x");
  base::oldLine();
  base::freeLine();
  base::lastLine();
  base::nextLine();
  EXPECT_EQ(base::nrLines(), 0);
  EXPECT_FALSE(base::changedList(1));
}

TEST_F(Lists, BuildingAndTheCursorBeforeTheFirstLine) {
  base::newList();
  // The first line put into an empty list becomes the current one, so the cursor goes from 0 to 1.
  // Later insertions leave it in place.
  base::newLine("a");
  EXPECT_EQ(base::whichLine(), 1);
  base::newLine("c");  // after the current line, cursor stays
  EXPECT_EQ(base::whichLine(), 1);
  base::nextLine();
  base::newLine("d");
  base::gotoLine(0);
  EXPECT_EQ(base::whichLine(), 0);
  base::newLine("first");  // at line 0: a new first line, cursor still before it
  EXPECT_EQ(base::whichLine(), 0);
  base::nextLine();
  EXPECT_EQ(base::whichLine(), 1);
  std::string s;
  base::getLine(s);
  EXPECT_EQ(s, "first");
  EXPECT_EQ(lines(), (Lines{"first", "a", "c", "d"}));
}

TEST_F(Lists, OneLineListAtLineZero) {
  make({"only"});
  base::gotoLine(0);
  EXPECT_FALSE(base::aNextLine());
  base::nextLine();
  EXPECT_EQ(base::whichLine(), 0);
  make({"a", "b", "c"});
  base::gotoLine(0);
  base::nextLine();
  EXPECT_EQ(base::whichLine(), 1);
  EXPECT_EQ(std::string(base::lineText()), "a");
}

TEST_F(Lists, GotoLineAndWay) {
  make({"1", "2", "3", "4", "5", "6"});
  struct Step {
    int target, line;
    uint8_t way;
  } steps[] = {
      {3, 3, base::wayBackward}, {5, 5, base::wayForward}, {99, 6, base::wayForward},
      {1, 1, base::wayBackward}, {4, 4, base::wayForward}, {2, 2, base::wayBackward},
      {-3, 0, base::wayBackward}, {2, 2, base::wayForward},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.target);
    base::gotoLine(s.target);
    EXPECT_EQ(base::whichLine(), s.line);
    EXPECT_EQ(std::string(base::lineText()), std::to_string(s.line == 0 ? 1 : s.line));
    EXPECT_EQ(base::whichWay(), s.way);
  }
  // callLine saves the present line before it jumps. The cursor stands on 2, so 2 is saved, then
  // 5, and the two retLine calls give back 5 and then 2.
  base::callLine(5);
  base::callLine(1);
  EXPECT_EQ(base::whichLine(), 1);
  base::retLine();
  EXPECT_EQ(base::whichLine(), 5);
  base::retLine();
  EXPECT_EQ(base::whichLine(), 2);
}

// Removes lines from the end, from the head and finally the only one left, since the cursor ends
// up differently each time.
TEST_F(Lists, FreeLine) {
  make({"a", "b", "c"});
  base::freeLine();  // the last line: cursor on the new last line
  EXPECT_EQ(base::whichLine(), 2);
  EXPECT_EQ(std::string(base::lineText()), "b");
  base::headLine();
  base::freeLine();  // the follower takes over the number
  EXPECT_EQ(base::whichLine(), 1);
  EXPECT_EQ(std::string(base::lineText()), "b");
  // Removing the only line leaves the cursor at 0, and the heap count shows that the memory of all
  // three lines was given back.
  base::freeLine();
  EXPECT_EQ(base::whichLine(), 0);
  EXPECT_EQ(base::nrLines(), 0);
  EXPECT_FALSE(base::aCurrentLine());
  EXPECT_EQ(base::heapInUse(), 0u);
}

// Positions saved by callLine are line numbers, so removing a line has to lower those behind it.
// Otherwise retLine would come back one line too far down.
TEST_F(Lists, OldLineMovesSavedPositions) {
  make({"a", "b", "c", "d"});
  base::gotoLine(4);
  base::callLine(1);  // saves 4
  base::callLine(2);  // saves 1
  base::callLine(3);  // saves 2
  base::gotoLine(2);
  base::oldLine();  // removes b: saved 4 becomes 3, 1 and 2 stay
  EXPECT_EQ(base::whichWay(), base::wayNone);
  EXPECT_EQ(lines(), (Lines{"a", "c", "d"}));
  // Positions come back in reverse order of saving. The 2 now names c, which moved up into the
  // number of the removed line; 1 still names a, and the former 4 arrives at 3, where d now
  // stands.
  base::retLine();
  EXPECT_EQ(base::whichLine(), 2);
  base::retLine();
  EXPECT_EQ(base::whichLine(), 1);
  base::retLine();
  EXPECT_EQ(base::whichLine(), 3);
  // Differs from freeLine, which takes the last line out of the list and moves the cursor up.
  base::oldLine();  // the last line is emptied, not removed
  EXPECT_EQ(lines(), (Lines{"a", "c", ""}));
  EXPECT_EQ(base::whichLine(), 3);
}

TEST_F(Lists, PutLineInPlaceAndGrown) {
  const int h = make({"abcdef", "x", "z"});
  // Building the list has marked it as changed, so the mark is cleared here. Otherwise the check
  // further down would prove nothing about putLine.
  base::resetList(h);
  base::gotoLine(2);
  const std::size_t before = base::heapInUse();
  base::putLine("y");  // fits: written in place
  EXPECT_EQ(base::heapInUse(), before);
  // The text is longer than the line's block can hold, so the line gets another block. The cursor,
  // the line count and the links of both neighbours must come through that exchange intact.
  base::putLine("a much longer line");
  EXPECT_EQ(base::whichLine(), 2);
  EXPECT_EQ(base::nrLines(), 3);
  EXPECT_TRUE(base::changedList(h));
  EXPECT_EQ(base::whichWay(), base::wayNone);
  EXPECT_EQ(lines(), (Lines{"abcdef", "a much longer line", "z"}));
  base::headLine();
  base::putLine("the head line grows");  // the head node is replaced too
  EXPECT_EQ(lines(), (Lines{"the head line grows", "a much longer line", "z"}));
  // A line holds at most 255 characters; of the 300 given here the rest is dropped without an
  // error.
  base::putLine(std::string(300, 'q'));
  EXPECT_EQ(base::lineText().size(), 255u);
}

// Fixes the exact cost of a line: 16 bytes for three characters and 13 for none, 29 together. The
// list itself adds nothing to this count, and a change to the layout of a line shows up here
// first.
TEST_F(Lists, LinesAreGuardedBlocksSizedToTheirText) {
  make({});
  base::newLine("abc");
  EXPECT_EQ(base::heapInUse(), 3u + 12u + 1u);  // text + 12, and the guard byte
  base::newLine("");
  EXPECT_EQ(base::heapInUse(), 16u + 13u);
  base::removeList(1);
  EXPECT_EQ(base::heapInUse(), 0u);
}

// Lines appended in bulk share one block that belongs to their list: editing them, moving
// them into another list and removing either list must neither lose a line nor free a block
// twice or while its lines are in use (the sanitizers see both), and the heap is whole at the
// end.
TEST_F(Lists, LinesAppendedInBulk) {
  // The list starts with a line that has its own block, so that separately held lines and lines
  // from the shared block are mixed in one list.
  const int h = make({"first"});
  const std::string longLine(300, 'z');
  const std::vector<std::string_view> bulk = {"a", "", "ccc", longLine};
  // Returns how many lines were added and moves the cursor to the last of them: one line before
  // plus four makes 5. This differs from newLine, which leaves the cursor on its line.
  EXPECT_EQ(base::appendLines(bulk), 4);
  EXPECT_EQ(base::whichLine(), 5);
  EXPECT_TRUE(base::changedList(h));
  EXPECT_EQ(lines(), (Lines{"first", "a", "", "ccc", std::string(255, 'z')}));
  EXPECT_EQ(base::appendLines({}), 0);

  base::gotoLine(2);
  base::putLine("b");             // fits where "a" stood
  base::gotoLine(3);
  base::putLine("a longer line");  // a node of its own; the old one stays in the block
  base::gotoLine(4);
  base::freeLine();
  EXPECT_EQ(lines(), (Lines{"first", "b", "a longer line", std::string(255, 'z')}));

  const int other = make({"x"});
  // Moves the lines of h in after the cursor, leaving h empty but still in use until it is
  // removed. If the shared block stayed with h, removeList would free it, and the read below would
  // touch freed memory.
  base::nsrtList(h);  // the block goes with its lines
  base::removeList(h);
  base::activeList(other);
  EXPECT_EQ(lines(), (Lines{"x", "first", "b", "a longer line", std::string(255, 'z')}));
  // Gives up the moved block, after which the list must still accept a new bulk append.
  base::clearList(other);
  EXPECT_EQ(base::nrLines(), 0);
  const std::vector<std::string_view> more = {"y"};
  base::appendLines(more);
  EXPECT_EQ(lines(), (Lines{"y"}));
  base::removeList(other);
  EXPECT_EQ(base::heapInUse(), 0u);

  // A list has room for 32767 lines, and a bulk append takes what fits.
  make({});
  // One line short of the limit, so exactly one of the four lines in the next append fits. The
  // call returns 1 and leaves the cursor on that line, whereas newLine on a full list is fatal.
  const std::vector<std::string_view> many(base::maxListLines - 1, "m");
  EXPECT_EQ(base::appendLines(many), base::maxListLines - 1);
  EXPECT_EQ(base::appendLines(bulk), 1);
  EXPECT_EQ(base::nrLines(), base::maxListLines);
  EXPECT_EQ(std::string(base::lineText()), "a");
}

// Copying leaves the source as it was and puts the cursor on the last copied line. Moving with
// nsrtList empties the source and leaves the cursor on its line.
TEST_F(Lists, CopyAndInsertLists) {
  const int src = make({"x", "y"});
  const int dst = make({"a", "b"});
  base::headLine();
  base::copyList(src);
  EXPECT_EQ(base::whichLine(), 3);
  EXPECT_EQ(lines(), (Lines{"a", "x", "y", "b"}));
  base::activeList(src);
  EXPECT_EQ(lines(), (Lines{"x", "y"}));
  // The copy has to stop at the lines present when it began. Following the list as it grows would
  // find fresh lines to copy without end.
  base::copyList(src);  // into itself: the lines as they were
  EXPECT_EQ(lines(), (Lines{"x", "y", "x", "y"}));

  base::activeList(dst);
  base::resetList(dst);
  base::gotoLine(1);
  base::nsrtList(src);
  EXPECT_EQ(base::whichLine(), 1);
  // Four lines of the source join the four already there, going in between a and x.
  EXPECT_EQ(base::nrLines(), 8);
  EXPECT_TRUE(base::changedList(dst));
  EXPECT_EQ(lines(), (Lines{"a", "x", "y", "x", "y", "x", "y", "b"}));
  base::activeList(src);
  EXPECT_EQ(base::nrLines(), 0);
  // The emptied source must be drawn again too, although it is not the active list.
  EXPECT_TRUE(base::listView(src).redraw);

  base::newList();
  const int empty = base::whichList();
  base::nsrtList(dst);
  // The receiving list was empty and its cursor at 0, so the cursor moves to the first of the
  // lines that arrive.
  EXPECT_EQ(base::whichLine(), 1);
  EXPECT_EQ(base::nrLines(), 8);
  EXPECT_EQ(std::string(base::lineText()), "a");
  base::nsrtList(empty);  // moving a list into itself does nothing
  EXPECT_EQ(base::nrLines(), 8);
}

// Clearing empties a list and puts its view back to the starting state while the handle stays
// valid; removing gives up the handle as well.
TEST_F(Lists, ClearAndRemove) {
  const int h = make({"a", "b"});
  base::ListView& v = base::activeView();
  // Values away from the defaults, so that the checks after clearList show them being set and not
  // merely left alone.
  v.top = 7;
  v.wrap = true;
  v.redraw = false;
  base::setRegion(1, 2, 3, 4);
  base::callLine(1);
  base::resetList(h);
  base::clearList(h);
  EXPECT_TRUE(base::changedList(h));  // it had lines
  EXPECT_EQ(base::nrLines(), 0);
  EXPECT_EQ(v.top, 1);
  EXPECT_FALSE(v.wrap);
  EXPECT_TRUE(v.redraw);
  int fl = 0, fc = 0, ll = 0, lc = 0;
  base::getRegion(fl, fc, ll, lc);
  EXPECT_EQ(fl + fc + ll + lc, 10);  // the region survives clearList
  // Clearing a list that is already empty does not count as a change, which the mark, cleared in
  // between, then shows.
  base::clearList(h);
  base::resetList(h);
  base::clearList(h);
  EXPECT_FALSE(base::changedList(h));

  base::newList();
  const int other = base::whichList();
  EXPECT_EQ(base::listsInUse(), 2);
  base::activeList(h);
  base::removeList(other);  // not the active list: the active handle stays
  EXPECT_EQ(base::whichList(), h);
  base::removeList(h);
  // Removing the active list leaves its handle negated, here -1, as a sign that no list is active.
  // Fatal messages then print that negative number.
  EXPECT_EQ(base::whichList(), -h);
  EXPECT_FALSE(base::isList(h));
  EXPECT_FALSE(base::isList(0));
  // Handles run from 1 to 32. isList answers false outside that range, where activeList would end
  // the program.
  EXPECT_FALSE(base::isList(33));
  EXPECT_EQ(base::listsInUse(), 0);
  base::setRegion(1, 1, 1, 1);  // no list: no error
  base::clearRegion();
  base::newList();
  EXPECT_EQ(base::whichList(), 1);  // the lowest free slot
}

TEST_F(Lists, TopAndRowLine) {
  const int h = make({"1", "2", "3", "4", "5"});
  base::newTop(3);
  EXPECT_EQ(base::topLine(), 3);
  EXPECT_EQ(base::rowLine(h, 2), 4);
  EXPECT_EQ(base::rowLine(h, 9), 5);
  // A top beyond the five lines is read back as 1.
  base::newTop(6);
  EXPECT_EQ(base::topLine(), 1);
  // No list has this handle, and the answer is -1 instead of a fatal error.
  EXPECT_EQ(base::rowLine(h + 1, 1), -1);
  EXPECT_EQ(base::whichChar(), 1);
  base::activeView().column = 9;
  EXPECT_EQ(base::whichChar(), 9);
}

TEST_F(Lists, SortExample) {
  const int h = make({"b", "a ", "a"});
  base::resetList(h);
  base::sortList(h);
  EXPECT_EQ(base::whichLine(), 1);
  EXPECT_TRUE(base::changedList(h));
  EXPECT_EQ(lines(), (Lines{"a ", "a", "b"}));
  base::resetList(h);
  base::sortList(h);  // already in order: nothing moves
  EXPECT_FALSE(base::changedList(h));
  const int empty = make({});
  base::sortList(empty);
  EXPECT_EQ(base::nrLines(), 0);
}

// The selection sort as written: later lines win only when strictly smaller, and the
// displaced line is swapped to where the smallest one was.
Lines referenceSort(Lines v) {
  // Fills the shorter text with blanks before comparing. Thus "a" and "a " are equal, while "a"
  // followed by byte 1 comes before "a", since 1 is less than a blank.
  auto less = [](const std::string& a, const std::string& b) {
    std::string x = a, y = b;
    x.resize(std::max(a.size(), b.size()), ' ');
    y.resize(x.size(), ' ');
    return x < y;  // char_traits compares as unsigned bytes
  };
  // Written as i + 1 < size because size - 1 would wrap around to a huge number for an empty
  // vector.
  for (std::size_t i = 0; i + 1 < v.size(); ++i) {
    std::size_t best = i;
    for (std::size_t j = i + 1; j < v.size(); ++j)
      if (less(v[j], v[best])) best = j;
    // This swap can reverse equal lines. From "b", "b ", "a" it makes "a", "b ", "b", where a
    // stable sort would keep "b" before "b ".
    if (best != i) std::swap(v[i], v[best]);
  }
  return v;
}

TEST_F(Lists, SortMatchesTheSelectionSortOnRandomLists) {
  // A fixed seed gives the same lists in each run, so the round number in a failure is enough to
  // find its data again.
  std::mt19937 rng(7);
  // Lines past eight bytes that share their first eight, so that ties there are settled by
  // the rest of the line.
  const char* pieces[] = {"a",         "a ",         "a  ",          "b",          "ab",
                          "a\x01",     "\xe9",       "",             " ",          "a b",
                          "abcdefgh",  "abcdefgh ",  "abcdefgh\x01", "abcdefghi",  "abcdefg\x01"};
  int unstable = 0;  // rounds where a stable sort would give another order
  for (int round = 0; round < 60; ++round) {
    SCOPED_TRACE(round);
    const int n = 1 + static_cast<int>(rng() % 300);
    Lines v;
    // Trailing blanks make lines that the sort holds equal but the test can tell apart.
    for (int i = 0; i < n; ++i) v.push_back(std::string(pieces[rng() % std::size(pieces)]) + std::string(rng() % 3, ' '));
    const int h = make(v);
    base::sortList(h);
    const Lines got = lines();
    const Lines expected = referenceSort(v);
    EXPECT_EQ(got, expected);
    Lines stable = v;
    std::stable_sort(stable.begin(), stable.end(), [](const std::string& a, const std::string& b) {
      // True just when a is strictly smaller than b: the reference sort swaps the pair b, a only
      // in that case and leaves equal lines alone.
      return referenceSort({b, a}) != Lines{b, a};
    });
    if (stable != expected) ++unstable;
    // Needed in each round, since 60 rounds would otherwise run out of the 32 lists.
    base::removeList(h);
  }
  // Shows that the random data really held cases where the order of equal lines matters. Without
  // them, a stable sort would pass this test too.
  EXPECT_GT(unstable, 0);
}

TEST_F(Lists, FindInList) {
  make({"xaxa", "bbb", "cca"});
  base::headLine();
  int column = 1;
  EXPECT_TRUE(base::findInList("a", 2, column, {}));
  EXPECT_EQ(base::whichLine(), 3);
  EXPECT_EQ(column, 3);
  EXPECT_EQ(base::whichWay(), base::wayForward);

  // The direction is wayNone when the search ends on its starting line and wayForward when it
  // moved on. An empty key fails without moving, a count of 0 succeeds without moving, and a count
  // of -1 fails but leaves the cursor on the last hit.
  struct Case {
    const char* key;
    int n, startLine, startColumn;
    bool ignoreCase;
    bool found;
    int line, column;
    uint8_t way;
  } cases[] = {
      {"a", 1, 1, 1, false, true, 1, 2, base::wayNone},
      {"a", 1, 1, 3, false, true, 1, 4, base::wayNone},
      {"a", 1, 1, 5, false, true, 3, 3, base::wayForward},
      {"A", 1, 1, 1, false, false, 3, 1, base::wayForward},
      {"A", 1, 1, 1, true, true, 1, 2, base::wayNone},
      {"B", 1, 1, 1, true, true, 2, 1, base::wayForward},
      {"", 1, 2, 1, false, false, 2, 1, base::wayNone},
      {"a", 0, 2, 1, false, true, 2, 1, base::wayNone},
      {"a", -1, 1, 1, false, false, 3, 3, base::wayForward},
      {"a", 1, 3, 9, false, false, 3, 9, base::wayNone},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " n " + std::to_string(c.n) + " col " + std::to_string(c.startColumn));
    // Repositions the cursor for each case, because even a failed search can leave it on a later
    // line.
    base::gotoLine(c.startLine);
    column = c.startColumn;
    base::FindOptions options;
    if (c.ignoreCase) options.set(base::findIgnoreCase);
    EXPECT_EQ(base::findInList(c.key, c.n, column, options), c.found);
    EXPECT_EQ(base::whichLine(), c.line);
    EXPECT_EQ(column, c.column);
    EXPECT_EQ(base::whichWay(), c.way);
  }
}

TEST_F(Lists, FindFromBeforeTheFirstLineCountsLineOneOnce) {
  make({"xa", "b"});
  base::gotoLine(0);
  int column = 1;
  EXPECT_FALSE(base::findInList("a", 2, column, {}));
  EXPECT_EQ(base::whichLine(), 2);
  base::gotoLine(0);
  column = 1;
  EXPECT_TRUE(base::findInList("a", 1, column, {}));
  EXPECT_EQ(base::whichLine(), 1);
  EXPECT_EQ(column, 2);
  EXPECT_EQ(base::whichWay(), base::wayForward);
}

TEST_F(Lists, FindFieldLine) {
  make({"|key|one", "|Other|two", "|other|three"});
  base::headLine();
  EXPECT_TRUE(base::findFieldLine(1, "OTHER"));
  EXPECT_EQ(base::whichLine(), 2);
  EXPECT_TRUE(base::findFieldLine(2, "two"));
  EXPECT_EQ(base::whichLine(), 2);
  EXPECT_FALSE(base::findFieldLine(1, "key"));  // from the current line on
  EXPECT_EQ(base::whichLine(), 3);
}

TEST_F(Lists, PartsRecordOwners) {
  // Set before newList, because the owner in force at that moment is recorded with the new list.
  base::setPartOwner(7);
  base::newList();
  EXPECT_EQ(base::partOwner(), 7);
  EXPECT_EQ(base::partOwnerOf(base::partLineList, 1), 7);
  base::addPart(base::partTextbase, 1);
  base::removeList(1);
  // 255 means that no such part is recorded. The textbase part with the same number 1 stays, as
  // parts are told apart by kind and number.
  EXPECT_EQ(base::partOwnerOf(base::partLineList, 1), 255);
  EXPECT_EQ(base::partOwnerOf(base::partTextbase, 1), 7);
  base::dropPart(base::partTextbase, 1);
  base::dropPart(base::partTextbase, 1);  // none left: nothing
  EXPECT_EQ(base::partOwnerOf(base::partTextbase, 1), 255);
}

TEST_F(Lists, FullListIsFatal) {
  make({});
  // Fills the list to its limit in this process. Each death test below works in a child, so list 1
  // is still full for all of them.
  for (int i = 0; i < base::maxListLines; ++i) base::newLine("");
  EXPECT_EQ(base::nrLines(), 32767);
  EXPECT_EXIT(
      {
        toStderr();
        base::newLine("one too many");
      },
      testing::ExitedWithCode(116), "^\nQuillon Error: List handle 1 full in newLine\n$");
  const int other = make({"x"});
  // Both calls would bring the total to 32768. The message names the receiving list 2, not the
  // full source list 1.
  EXPECT_EXIT(
      {
        toStderr();
        base::nsrtList(1);
      },
      testing::ExitedWithCode(116), "List handle 2 full in nsrtList");
  EXPECT_EXIT(
      {
        toStderr();
        base::copyList(1);
      },
      testing::ExitedWithCode(116), "List handle 2 full in copyList");
  (void)other;
}

// One fatal case: run does the steps that must end the program, code is the expected exit status,
// and message is the text between the fixed prefix and the closing newline.
struct Fatal {
  const char* name;
  std::function<void()> run;
  int code;
  const char* message;
};

TEST_F(Lists, FatalErrors) {
  // Code 111 stands for a handle outside 1 to 32 and 112 for one in range with no list behind it.
  // Before any list is made the active handle is 32, which is why the second case reports that
  // number. The limits are each exceeded by one: 32 lists, 32 pushes and 8 saved lines per list.
  const Fatal cases[] = {
      {"removed active list", [] { make({"a"}); make({}); make({}); base::removeList(3);
         // List 3 was active when it was removed, so the handle reported is -3.
         std::string s; base::getLine(s); }, 111, "List handle -3 error in getLine"},
      {"no list yet", [] { base::nrLines(); }, 112, "List handle 32 inactive in nrLines"},
      {"handle 0", [] { base::activeList(0); }, 111, "List handle 0 error in activeList"},
      {"handle 33", [] { base::sortList(33); }, 111, "List handle 33 error in sortList"},
      {"inactive 5", [] { make({}); base::activeList(5); }, 112, "List handle 5 inactive in activeList"},
      {"inactive source", [] { make({}); base::activeList(1); base::removeList(1); base::newList();
         // The first newList takes slot 1 again and the second takes slot 2, which is then
         // removed. List 1 is active and valid, so the error can only come from the source handle.
         base::newList(); base::removeList(2); base::activeList(1); base::copyList(2); }, 112,
       "List handle 2 inactive in copyList"},
      {"33 lists", [] { for (int i = 0; i < 33; ++i) base::newList(); }, 113, "No more lists available"},
      {"push 33", [] { for (int i = 0; i < 33; ++i) base::pushList(); }, 114, "List stack overflow"},
      {"pop empty", [] { base::pushList(); base::popList(); base::popList(); }, 115, "List stack underflow"},
      {"call 9", [] { make({"a"}); for (int i = 0; i < 9; ++i) base::callLine(1); }, 117,
       "List handle 1 call stack overflow in callLine"},
      {"ret empty", [] { make({"a"}); base::retLine(); }, 117, "List handle 1 call stack underflow in retLine"},
      {"parts", [] { for (int i = 0; i < 200; ++i) base::addPart(base::partTextbase, 1); base::newList(); }, 141,
       "Ran out of parts"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case runs in its own child and so begins with no lists and empty stacks, whatever the
    // cases before it did. The anchored pattern rejects any extra output.
    EXPECT_EXIT(
        {
          toStderr();
          c.run();
        },
        testing::ExitedWithCode(c.code), std::string("^\nQuillon Error: ") + c.message + "\n$");
  }
}

TEST_F(Lists, PushAndPopKeepTheActiveList) {
  const int a = make({"a"});
  const int b = make({"b"});
  base::activeList(a);
  base::pushList();
  base::activeList(b);
  EXPECT_EQ(base::whichList(), b);
  base::popList();
  EXPECT_EQ(base::whichList(), a);
  // Fills the stack exactly to its depth, which works only if the earlier push and pop left
  // nothing behind. One more push would be fatal.
  for (int i = 0; i < base::listStackDepth; ++i) base::pushList();
  for (int i = 0; i < base::listStackDepth; ++i) base::popList();
  EXPECT_EQ(base::whichList(), a);
}

}  // namespace
