/*
 * Opens, fills, switches and removes windows, then reads characters, attributes and state back
 * from the screen and compares them with worked-out values. The fixture starts the modules before
 * a test and stops them after it. The active window, the output position, the switches and the
 * active list are shared library state, so a test sets what a window depends on before openWindow
 * and activates a window or list before asking about it. Positions count from 1 on a screen of 25
 * by 80. Fatal errors run in a child process, which is judged by its exit code and message.
 */
#include "screen/windows.h"

#include "base/errors.h"
#include "base/hooks.h"
#include "base/lists.h"
#include "base/modules.h"
#include "screen/modules.h"
#include "screen/mouse.h"
#include "screen/screen.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

constexpr base::ModuleSet windowModules[] = {
    {base::modules, base::modErrors | base::modParts | base::modLists | base::modHooks},
    {screen::modules, screen::modMouse | screen::modDetachedScreen | screen::modWindows},
};

class Windows : public testing::Test {
 protected:
  void SetUp() override { base::startModules(windowModules); }
  void TearDown() override { base::stopModules(windowModules); }
};

// n characters of the screen from (row, col).
std::string textAt(int row, int col, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += static_cast<char>(screen::charAt(row, col + i));
  return s;
}

std::vector<uint8_t> wholeScreen() {
  // Two bytes for a cell, character and attribute: 25 * 80 * 2 = 4000. The buffer gets its full
  // size first because readArea fills it in place.
  std::vector<uint8_t> cells(static_cast<std::size_t>(screen::screenRows() * screen::screenColumns() * 2));
  screen::readArea(1, 1, screen::screenRows(), screen::screenColumns(), cells);
  return cells;
}

// Fills the screen with a pattern of letters in changing attributes.
void fillPattern() {
  // Attribute and letter change at different rates, so a block put back one cell off or in the
  // wrong colours is noticed. Cell (5, 10) gets attribute 45 and the letter P.
  for (int r = 1; r <= screen::screenRows(); ++r)
    for (int c = 1; c <= screen::screenColumns(); ++c)
      screen::writeCell(r, c, (r * 7 + c) % 256, static_cast<uint8_t>('A' + (r + c) % 26));
}

// gtest matches the message of a death test against standard error, so the child points standard
// output there before it fails.
void toStderr() { dup2(2, 1); }

TEST_F(Windows, Placement) {
  // The first two lines are the request, the third the place and size expected. Zero centres: (25
  // - 10) div 2 = 7 and (80 - 40) div 2 = 20. A negative row counts from the bottom: -3 puts the
  // last row on 23, so a height of 5 starts on 19.
  struct Case {
    bool elevator;
    int row, col, height, width;
    int top, left, h, w;
  };
  static const Case cases[] = {
      {false, 0, 0, 10, 40, 7, 20, 10, 40},   // centred
      {true, 0, 0, 10, 40, 7, 18, 10, 40},    // centred in the 77 usable columns
      {false, -1, 1, 5, 80, 21, 1, 5, 80},    // bottom on the last row
      {false, -3, -1, 5, 10, 19, 71, 5, 10},  // counted from the bottom and the right
      {true, 1, -1, 3, 10, 1, 68, 3, 10},     // right edge on the last usable column
      {false, 20, 70, 10, 20, 20, 70, 6, 11}, // cut to the screen
      {true, 1, 70, 3, 20, 1, 70, 3, 8},      // cut to the usable columns
      {false, 0, 0, 40, 100, 1, 1, 25, 80},   // larger than the screen
      {false, 30, 90, 5, 5, 25, 80, 1, 1},    // off the screen: kept on its last cell
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.row << "," << c.col << " " << c.height << "x" << c.width
                                    << (c.elevator ? " elevator" : ""));
    screen::setElevator(c.elevator);
    screen::openWindow(c.row, c.col, c.height, c.width, 0x17, 0x1F, 2);
    const screen::Window& w = screen::windowInfo(screen::whichWindow());
    EXPECT_EQ(w.top, c.top);
    EXPECT_EQ(w.left, c.left);
    EXPECT_EQ(w.height, c.h);
    EXPECT_EQ(w.width, c.w);
    // The saved area follows the cut size, not the requested one: the case cut to 6 by 11 saves
    // 132 bytes.
    EXPECT_EQ(w.saveSize, c.h * c.w * 2);
    screen::removeWindow();
  }
  EXPECT_EQ(screen::windowCount(), 0);
}

TEST_F(Windows, OpenDrawsTheBoxAndRemoveRestoresTheScreen) {
  fillPattern();
  const std::vector<uint8_t> before = wholeScreen();
  const std::size_t heapBefore = base::heapInUse();
  screen::openWindow(5, 10, 4, 6, 0x1E, 0x1F, 2);
  EXPECT_EQ(screen::windowCount(), 1);
  EXPECT_EQ(screen::whichWindow(), 1);
  EXPECT_EQ(textAt(5, 10, 6), "\xDA\xC4\xC4\xC4\xC4\xBF");
  EXPECT_EQ(textAt(6, 10, 6), "\xB3    \xB3");
  EXPECT_EQ(textAt(8, 10, 6), "\xC0\xC4\xC4\xC4\xC4\xD9");
  EXPECT_EQ(screen::attrAt(5, 10), 0x1F);
  EXPECT_EQ(screen::attrAt(6, 11), 0x1E);
  EXPECT_EQ(screen::interiorHeight(), 2);
  EXPECT_EQ(screen::interiorWidth(), 4);
  EXPECT_EQ(screen::cursorRow(), 6);  // hardware cursor on the interior's first cell
  EXPECT_EQ(screen::cursorColumn(), 11);
  EXPECT_GT(base::heapInUse(), heapBefore);
  screen::removeWindow();
  EXPECT_EQ(wholeScreen(), before);
  EXPECT_EQ(base::heapInUse(), heapBefore);
  EXPECT_EQ(screen::whichWindow(), 0);
}

TEST_F(Windows, WithoutSaveUnderTheWindowStays) {
  fillPattern();
  // Set before openWindow, which decides then whether to save. Removal later has nothing to put
  // back, so the box stays visible.
  screen::setSaveUnder(false);
  screen::openWindow(2, 2, 3, 3, 0x70, 0x70, 3);
  EXPECT_FALSE(screen::windowInfo(1).saveUnder);
  EXPECT_EQ(screen::windowInfo(1).savedArea, nullptr);
  screen::removeWindow();
  EXPECT_EQ(textAt(2, 2, 3), "\xC9\xCD\xBB");
  EXPECT_EQ(textAt(3, 2, 3), "\xBA \xBA");
}

TEST_F(Windows, NestedWindowsRestoreInStackOrder) {
  fillPattern();
  const std::vector<uint8_t> before = wholeScreen();
  screen::openWindow(3, 3, 10, 30, 0x17, 0x17, 2);
  const std::vector<uint8_t> withOne = wholeScreen();
  screen::openWindow(5, 20, 10, 30, 0x4F, 0x4F, 3);
  screen::openWindow(0, 0, 5, 5, 0x2F, 0x2F, 0);
  EXPECT_EQ(screen::windowCount(), 3);
  // The link leads to the window that was active at opening; removal goes back along it, from 3 to
  // 2 to 1.
  EXPECT_EQ(screen::windowInfo(3).previous, 2);
  screen::removeWindow();
  screen::removeWindow();
  EXPECT_EQ(wholeScreen(), withOne);
  EXPECT_EQ(screen::whichWindow(), 1);
  EXPECT_EQ(screen::windowAttr(), 0x17);
  screen::removeWindow();
  EXPECT_EQ(wholeScreen(), before);
}

TEST_F(Windows, RemoveWithNothingOpenOnlyPrints) {
  testing::internal::CaptureStdout();
  screen::removeWindow();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "removeWindow: No Window To Remove.\n");
  EXPECT_EQ(screen::windowCount(), 0);
}

TEST_F(Windows, AWindowOfALowerOwnerIsLeftOpen) {
  screen::openWindow(1, 1, 3, 3, 7, 7, 0);
  // The window was opened before the owner was raised to 1. While the owner is 1, removeWindow
  // leaves it open; it closes once the owner is 0 again.
  base::setPartOwner(1);
  screen::removeWindow();
  EXPECT_EQ(screen::windowCount(), 1);
  base::setPartOwner(0);
  screen::removeWindow();
  EXPECT_EQ(screen::windowCount(), 0);
}

TEST_F(Windows, ExplodeEndsWithTheSameBox) {
  screen::openWindow(4, 4, 7, 21, 0x1E, 0x1F, 4);
  const std::vector<uint8_t> plain = wholeScreen();
  screen::removeWindow();
  screen::setExplode(true);
  // The odd sizes leave the growing box little room: one cell, two rows, three columns. They have
  // no plain picture to compare with and show that opening comes to an end.
  for (auto [h, w] : {std::pair{7, 21}, std::pair{1, 1}, std::pair{2, 9}, std::pair{12, 3}}) {
    screen::openWindow(4, 4, h, w, 0x1E, 0x1F, 4);
    if (h == 7) {
      EXPECT_EQ(wholeScreen(), plain);
    }
    screen::removeWindow();
  }
}

TEST_F(Windows, OutputGoesToTheActiveWindow) {
  screen::openWindow(2, 2, 5, 12, 0x17, 0x17, 2);   // interior rows 3-5, columns 3-12
  screen::openWindow(10, 40, 4, 10, 0x70, 0x70, 0); // no border: interior is the window
  // Output goes to the window made active, even when another was opened later. Position (2, 3)
  // inside window 1 is screen row 2 + 2 = 4, column 2 + 3 = 5.
  screen::activeWindow(1);
  EXPECT_EQ(screen::windowAttr(), 0x17);
  screen::gotoXY(2, 3);
  screen::writeWindowText("hi");
  EXPECT_EQ(textAt(4, 5, 2), "hi");
  EXPECT_EQ(screen::attrAt(4, 5), 0x17);
  EXPECT_EQ(screen::outputRow(), 2);
  EXPECT_EQ(screen::outputColumn(), 5);
  screen::gotoXY(4, 1);  // outside the interior: ignored
  screen::gotoXY(1, 11);
  EXPECT_EQ(screen::outputRow(), 2);
  EXPECT_EQ(screen::outputColumn(), 5);
  screen::activeWindow(2);
  screen::writeWindowText("xyz");
  EXPECT_EQ(textAt(10, 40, 3), "xyz");
  EXPECT_EQ(screen::cursorRow(), 10);
  EXPECT_EQ(screen::cursorColumn(), 43);
  screen::writeWindowChar('!');
  EXPECT_EQ(screen::charAt(10, 43), '!');
  EXPECT_EQ(screen::outputColumn(), 4);  // writeWindowChar does not move
  // Unlike '!', these two move the output position: 10 goes to the next row and 13 back to column
  // 1.
  screen::writeWindowChar(10);
  screen::writeWindowChar(13);
  EXPECT_EQ(screen::outputRow(), 2);
  EXPECT_EQ(screen::outputColumn(), 1);
}

TEST_F(Windows, WrapBreaksAfterTheLastBlankThatFits) {
  screen::setWrapText(true);
  screen::openWindow(1, 1, 6, 42, 7, 7, 2);  // interior width 40, rows 2-5, columns 2-41
  // The 50 characters do not fit in 40 columns. The break falls after the blank at 35, so the 15
  // b's move down whole and the rest of the first row stays blank.
  std::string text = std::string(34, 'a') + " " + std::string(15, 'b');  // the blank at 35
  ASSERT_EQ(text.size(), 50u);
  screen::writeWindowText(text);
  EXPECT_EQ(textAt(2, 2, 40), std::string(34, 'a') + std::string(6, ' '));
  EXPECT_EQ(textAt(3, 2, 16), std::string(15, 'b') + " ");
  EXPECT_EQ(screen::outputRow(), 2);
  EXPECT_EQ(screen::outputColumn(), 16);

  // No blank late enough in the row: broken at the edge.
  screen::clearWindow();
  // Breaking at the blank in column 11 would leave 29 columns empty. Instead the row takes 10 + 1
  // + 29 = 40 characters and the last 10 go below.
  screen::writeWindowText(std::string(10, 'c') + " " + std::string(39, 'd'));
  EXPECT_EQ(textAt(2, 2, 40), std::string(10, 'c') + " " + std::string(29, 'd'));
  EXPECT_EQ(textAt(3, 2, 11), std::string(10, 'd') + " ");

  // A text that ends exactly at the edge: the next one starts on the next row.
  screen::clearWindow();
  // Columns 38 to 40 take xyz exactly. The move to the next row shows with the next text, which is
  // why a second write follows.
  screen::gotoXY(1, 38);
  screen::writeWindowText("xyz");
  screen::writeWindowText("next");
  EXPECT_EQ(textAt(2, 39, 3), "xyz");
  EXPECT_EQ(textAt(3, 2, 4), "next");
}

TEST_F(Windows, WithoutWrapTextIsCutAtTheEdge) {
  screen::openWindow(1, 1, 3, 12, 7, 7, 2);  // interior width 10
  screen::gotoXY(1, 6);
  screen::writeWindowText("abcdefgh");
  screen::writeWindowText("zz");  // nothing fits any more
  EXPECT_EQ(textAt(2, 1, 12), "\xB3     abcde\xB3");
  // The output position is past the edge now, so there is nothing to clear and the e in the last
  // column must survive.
  screen::clearToEnd();
  EXPECT_EQ(screen::charAt(2, 11), 'e');
  screen::gotoXY(1, 1);
  // Text is taken from its third character on, so ab is skipped and cdef is written. The value
  // stays in force until it is set back to 1.
  screen::setTextStart(3);
  screen::writeWindowText("abcdef");
  EXPECT_EQ(textAt(2, 2, 5), "cdef ");
  screen::setTextStart(1);
  screen::gotoXY(1, 3);
  screen::clearToEnd();
  // The literal is split because a hex escape takes in as many hex digits as follow: without the
  // gap, c and d would be read as part of the escape.
  EXPECT_EQ(textAt(2, 1, 12), "\xB3" "cd        \xB3");
}

TEST_F(Windows, CentredText) {
  screen::openWindow(1, 1, 3, 42, 7, 7, 2);  // interior width 40, starting at column 2
  // With 40 columns and 4 characters, 18 cells stay free on both sides: the text takes columns 19
  // to 22 and leaves the output at 23.
  screen::setJustify(screen::justifyCentre, 1, 40);
  screen::writeWindowText("abcd");
  EXPECT_EQ(screen::charAt(2, 19 + 1), 'a');  // interior column 19
  EXPECT_EQ(screen::outputColumn(), 23);
}

TEST_F(Windows, WriteWindowNumber) {
  struct Case {
    int32_t value, width;
    char fill;
    const char* text;
  };
  // Fill '$' puts one sign before the digits and pads with blanks. A number wider than its width
  // is not cut: 42 in width 2 gives $42. Zeros go before the minus sign, a width of -2 gives two
  // hex digits, and width 0 turns 3 into TRUE.
  static const Case cases[] = {
      {42, 6, '$', "   $42"}, {42, 6, '*', "****42"}, {42, 2, '$', "$42"},
      {42, 6, ' ', "    42"}, {-7, 4, '0', "00-7"},   {255, -2, '$', "FF"},
      {3, 0, '*', "TRUE"},
  };
  screen::openWindow(1, 1, 3, 20, 7, 7, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    screen::clearWindow();
    screen::writeWindowNumber(c.value, c.width, c.fill);
    std::string want = c.text;
    EXPECT_EQ(textAt(1, 1, static_cast<int>(want.size()) + 1), want + " ");
  }
}

TEST_F(Windows, NewLineOnTheLastRowScrollsTheInterior) {
  screen::openWindow(1, 1, 5, 6, 7, 7, 2);  // interior 3 x 4
  for (const char* s : {"one", "two", "thre", "four"}) {
    // The new line comes before a text and not after it, so nothing scrolls once the last text is
    // written. With three rows, the fourth text pushes the first out at the top.
    if (std::string(s) != "one") screen::windowNewLine();
    screen::writeWindowText(s);
  }
  EXPECT_EQ(textAt(2, 1, 6), "\xB3two \xB3");
  EXPECT_EQ(textAt(3, 1, 6), "\xB3thre\xB3");
  EXPECT_EQ(textAt(4, 1, 6), "\xB3" "four\xB3");
  EXPECT_EQ(textAt(5, 1, 6), "\xC0\xC4\xC4\xC4\xC4\xD9");
  EXPECT_EQ(screen::outputRow(), 3);
}

TEST_F(Windows, ScrollFillAndClear) {
  screen::openWindow(1, 1, 6, 6, 0x17, 0x17, 2);  // interior 4 x 4 at rows 2-5
  for (int r = 1; r <= 4; ++r) {
    screen::gotoXY(r, 1);
    screen::writeWindowText(std::string(4, static_cast<char>('0' + r)));
  }
  screen::scrollWindow(2, 2, 1);  // rows 2-3 up: 3 onto 2, 3 blank
  EXPECT_EQ(textAt(3, 2, 4), "3333");
  EXPECT_EQ(textAt(4, 2, 4), "    ");
  EXPECT_EQ(textAt(5, 2, 4), "4444");
  // Before this the rows hold 1111, 3333, blank and 4444. The count of 10 is cut to 4 and
  // direction 2 moves them down, so 4444 drops out.
  screen::scrollWindow(1, 10, 2);  // cut to the interior: all rows down
  EXPECT_EQ(textAt(2, 2, 4), "    ");
  EXPECT_EQ(textAt(3, 2, 4), "1111");
  EXPECT_EQ(textAt(5, 2, 4), "    ");
  EXPECT_EQ(textAt(6, 1, 6), "\xC0\xC4\xC4\xC4\xC4\xD9");  // the border is untouched
  screen::scrollWindow(1, 0, 1);  // nothing
  EXPECT_EQ(textAt(3, 2, 4), "1111");

  // The result is true when the given corner lies outside the interior, as with row 0 or column 5,
  // and false when cells were filled. The third call is cut from 9 by 9 to the 2 by 2 cells that
  // remain.
  EXPECT_TRUE(screen::fillInWindow(0, 1, 2, 2, 0x4E, '*'));
  EXPECT_TRUE(screen::fillInWindow(1, 5, 2, 2, 0x4E, '*'));
  EXPECT_FALSE(screen::fillInWindow(3, 3, 9, 9, 0x4E, '*'));
  EXPECT_EQ(textAt(4, 1, 6), "\xB3" "33**\xB3");
  EXPECT_EQ(textAt(5, 1, 6), "\xB3  **\xB3");
  EXPECT_EQ(screen::attrAt(5, 5), 0x4E);
  EXPECT_EQ(screen::attrAt(5, 6), 0x17);
  screen::clearWindow();
  EXPECT_EQ(textAt(4, 1, 6), "\xB3    \xB3");
  EXPECT_EQ(screen::outputRow(), 1);
}

TEST_F(Windows, BorderText) {
  screen::openWindow(1, 1, 4, 20, 0x1E, 0x1F, 2);
  screen::borderText(screen::topEdge, screen::justifyLeft, "Left");
  screen::borderText(screen::bottomEdge, screen::justifyRight, "Right");
  EXPECT_EQ(textAt(1, 1, 8), "\xDA\xC4Left\xC4\xC4");
  EXPECT_EQ(textAt(4, 13, 8), "\xC4Right\xC4\xD9");
  // The text takes the window's attribute 0x1E, not the border's 0x1F.
  EXPECT_EQ(screen::attrAt(1, 3), 0x1E);
  screen::borderText(screen::topEdge, screen::justifyCentre, "Mid");
  EXPECT_EQ(textAt(1, 9, 3), "Mid");  // ((1 + 20 - 1 - 3) div 2) + 1
  screen::borderText(screen::topEdge, 8, "no");
  screen::borderText(screen::topEdge, screen::justifyLeft, std::string(40, 'x'));
  EXPECT_EQ(textAt(1, 18, 3), "xx\xBF");  // kept clear of the corner
  EXPECT_EQ(screen::charAt(2, 1), 0xB3);

  screen::openWindow(10, 1, 3, 10, 7, 7, 0);  // no border: nothing
  screen::borderText(screen::topEdge, screen::justifyLeft, "zz");
  EXPECT_EQ(textAt(10, 3, 2), "  ");
}

TEST_F(Windows, WindowAtFindsTheTopWindowUnderAPosition) {
  screen::openWindow(2, 2, 10, 20, 7, 7, 2);  // interior rows 3-10, columns 3-20
  screen::openWindow(5, 10, 3, 5, 7, 7, 0);   // rows 5-7, columns 10-14
  // row and col are the question; r and c are what windowAt leaves in the same variables. Inside a
  // window they become interior positions: (4, 10) is (2, 8) in window 1. A border or the bare
  // screen gives 0 and a place off the screen -1, both with the position unchanged.
  struct Case {
    int row, col, win, r, c;
  };
  static const Case cases[] = {
      {5, 10, 2, 1, 1},  {7, 14, 2, 3, 5},  {4, 10, 1, 2, 8}, {3, 3, 1, 1, 1},
      {2, 2, 0, 2, 2},   {25, 80, 0, 25, 80}, {0, 5, -1, 0, 5}, {5, 81, -1, 5, 81},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.row << "," << c.col);
    int r = c.row, col = c.col;
    EXPECT_EQ(screen::windowAt(r, col), c.win);
    EXPECT_EQ(r, c.r);
    EXPECT_EQ(col, c.c);
  }
}

TEST_F(Windows, PushAndPopWindow) {
  screen::openWindow(1, 1, 3, 3, 0x11, 7, 0);
  screen::openWindow(5, 5, 3, 3, 0x22, 7, 0);
  screen::pushWindow();
  screen::activeWindow(1);
  EXPECT_EQ(screen::whichWindow(), 1);
  screen::popWindow();
  EXPECT_EQ(screen::whichWindow(), 2);
  EXPECT_EQ(screen::windowAttr(), 0x22);
  screen::popWindow();  // nothing saved: nothing happens
  EXPECT_EQ(screen::whichWindow(), 2);
  EXPECT_TRUE(screen::isWindowOpen(2));
  EXPECT_FALSE(screen::isWindowOpen(3));
  EXPECT_FALSE(screen::isWindowOpen(-1));
}

TEST_F(Windows, ResetWindowsClosesEverythingWithoutRestoring) {
  fillPattern();
  screen::openWindow(1, 1, 5, 5, 0x1F, 0x1F, 2);
  screen::openWindow(3, 3, 5, 5, 0x2F, 0x2F, 2);
  screen::setWindowCursor(0);
  screen::resetWindows();
  EXPECT_EQ(screen::windowCount(), 0);
  EXPECT_EQ(screen::whichWindow(), 0);
  EXPECT_EQ(screen::windowAttr(), 7);
  EXPECT_EQ(screen::cursorShape(), 1);
  EXPECT_EQ(textAt(1, 1, 80), std::string(80, ' '));
  EXPECT_EQ(screen::attrAt(12, 40), 7);
  EXPECT_EQ(screen::windowInfo(0).centreRight, 80);
  // The windows were not removed one by one, so the reset itself has to free their saved areas.
  EXPECT_EQ(base::heapInUse(), 0u);
}

TEST_F(Windows, CursorFollowsTheActiveWindow) {
  screen::openWindow(1, 1, 3, 3, 7, 7, 0);
  EXPECT_EQ(screen::cursorShape(), 1);
  screen::setWindowCursor(0);
  EXPECT_EQ(screen::cursorShape(), 0);
  // A window keeps its own cursor shape, and a new one starts with 1. Removing window 2 later
  // brings back shape 0 together with window 1.
  screen::openWindow(5, 5, 3, 3, 7, 7, 0);
  EXPECT_EQ(screen::cursorShape(), 1);
  screen::activeWindow(1);
  EXPECT_EQ(screen::cursorShape(), 0);
  screen::activeWindow(2);
  screen::removeWindow();
  EXPECT_EQ(screen::whichWindow(), 1);
  EXPECT_EQ(screen::cursorShape(), 0);
}

// A list of n lines "line 1" ... "line n", made active; returns its handle.
int makeList(int n) {
  base::newList();
  for (int i = 1; i <= n; ++i) {
    base::newLine("line " + std::to_string(i));
    base::nextLine();
  }
  base::headLine();
  return base::whichList();
}

TEST_F(Windows, ElevatorThumbFollowsTheList) {
  screen::setElevator(true);
  screen::resetWindows();  // draws the elevator
  // 25 rows less one for the arrow at each end. The elevator takes columns 78 to 80, which leaves
  // 77 usable.
  EXPECT_EQ(screen::trackLength(), 23);
  EXPECT_EQ(textAt(1, 78, 3), " \x18 ");
  EXPECT_EQ(textAt(25, 78, 3), " \x19 ");
  EXPECT_EQ(textAt(12, 78, 3), "\xB3 \xB3");
  EXPECT_EQ(screen::attrAt(1, 79), 0x70);
  EXPECT_EQ(screen::attrAt(1, 80), 0x70);
  EXPECT_EQ(screen::attrAt(12, 78), 0x07);
  EXPECT_EQ(screen::usableColumns(), 77);

  const int list = makeList(101);
  screen::openWindow(1, 1, 22, 77, 7, 7, 2);  // interior height 20
  screen::showElevator(1, list);
  EXPECT_EQ(screen::windowInfo(1).elevatorList, list);
  // 20 of 101 lines are visible, and 23 * 20 div 101 is 4.
  EXPECT_EQ(screen::thumbSize(), 4);
  EXPECT_EQ(screen::thumbPos(), 1);
  for (int r = 2; r <= 24; ++r) {
    SCOPED_TRACE(r);
    // Position 1 of the track is screen row 2, below the arrow, so a thumb of 4 covers rows 2 to
    // 5. At position 12 it covers 13 to 16.
    EXPECT_EQ(screen::attrAt(r, 79), r <= 5 ? 0x70 : 0x07);
  }

  base::newTop(51);  // t = 50 of c - h = 80: position 19 * 50 div 80 + 1
  screen::showElevator(1, list);
  EXPECT_EQ(screen::thumbPos(), 12);
  EXPECT_EQ(screen::thumbSize(), 4);
  for (int r = 2; r <= 24; ++r) {
    SCOPED_TRACE(r);
    EXPECT_EQ(screen::attrAt(r, 79), (r >= 13 && r <= 16) ? 0x70 : 0x07);
  }
  EXPECT_EQ(screen::elevatorZone(5), screen::zoneAbove);
  EXPECT_EQ(screen::elevatorZone(14), screen::zoneThumb);
  EXPECT_EQ(screen::elevatorZone(17), screen::zoneBelow);

  // A list that fits the window fills the track.
  const int small = makeList(10);
  screen::showElevator(1, small);
  EXPECT_EQ(screen::thumbPos(), 1);
  EXPECT_EQ(screen::thumbSize(), 23);

  // Not a list, or the elevator off: nothing changes.
  screen::showElevator(1, 31);
  EXPECT_EQ(screen::windowInfo(1).elevatorList, small);
  screen::setElevator(false);
  EXPECT_EQ(screen::elevatorZone(1), screen::zoneThumb);
  EXPECT_EQ(screen::usableColumns(), 80);
}

TEST_F(Windows, ElevatorRedrawnWhenItsWindowIsActiveAgain) {
  screen::setElevator(true);
  screen::resetWindows();
  const int list = makeList(101);
  screen::openWindow(1, 1, 22, 77, 7, 7, 2);
  screen::showElevator(1, list);
  screen::setElevator(false);
  screen::setSaveUnder(false);
  screen::openWindow(1, 1, 25, 80, 0x1F, 0x1F, 0);  // covers the elevator, restores nothing
  EXPECT_EQ(screen::charAt(1, 79), ' ');
  // Nothing was saved, so the elevator can reappear only by being drawn anew. Window 1 becomes
  // active and its elevator comes back on, although it was switched off before.
  screen::removeWindow();
  EXPECT_TRUE(screen::elevatorOn());
  EXPECT_EQ(screen::charAt(1, 79), 0x18);
  EXPECT_EQ(screen::attrAt(3, 79), 0x70);
}

TEST_F(Windows, DragReleaseScrollsTheListToTheThumb) {
  screen::setElevator(true);
  screen::resetWindows();
  const int list = makeList(101);
  screen::openWindow(1, 1, 22, 77, 7, 7, 2);
  EXPECT_FALSE(screen::dragElevator());  // the window shows no list yet
  base::newTop(51);
  screen::showElevator(1, list);
  ASSERT_EQ(screen::thumbPos(), 12);
  // With no button held the drag ends at once, and the list follows the thumb:
  // top = 11 * (101 - 20 + 1) div (23 - 4) + 1 = 48, cursor on 10 + 48.
  EXPECT_TRUE(screen::dragElevator());
  base::activeList(list);
  EXPECT_EQ(base::topLine(), 48);
  EXPECT_EQ(base::whichLine(), 58);
}

int dragSteps = 0;
// Reached from the drag through the dragIdle hook; without it the button would stay down and the
// drag would not end. Driver positions count from 0 in steps of 8, so 78 * 8 is column 79 and 19 *
// 8 is row 20.
void releaseAfterTwoSteps() {
  // The pointer moves to screen row 20, then the button goes up.
  if (++dragSteps == 1) screen::setMouseDriverState(1, 78 * 8, 19 * 8);
  else screen::setMouseDriverState(0, 78 * 8, 19 * 8);
}

TEST_F(Windows, DragFollowsTheMouseUntilRelease) {
  screen::setMousePresent(true);
  screen::initMouse();
  screen::setMouseDriverState(1, 78 * 8, 2 * 8);  // the button held on the thumb
  screen::setElevator(true);
  screen::resetWindows();
  const int list = makeList(101);
  screen::openWindow(1, 1, 22, 77, 7, 7, 2);
  screen::showElevator(1, list);
  // The counter is global because the hook takes no arguments, so it is set back before use.
  dragSteps = 0;
  base::UiHooks hooks;
  hooks.dragIdle = releaseAfterTwoSteps;
  base::setUiHooks(hooks);
  EXPECT_TRUE(screen::dragElevator());
  EXPECT_EQ(screen::thumbPos(), 19);  // row 20 - 1, the last place a thumb of 4 fits is 20
  EXPECT_EQ(screen::attrAt(20, 79), 0x70);
  EXPECT_EQ(screen::attrAt(3, 79), 0x07);
  base::activeList(list);
  EXPECT_EQ(base::topLine(), 18 * 82 / 19 + 1);
}

using WindowsDeath = Windows;

TEST_F(WindowsDeath, ThirtyThirdWindow) {
  // The 33rd call has to fail, so 32 windows fit. The loop runs in the child process and leaves
  // the test's own window stack empty.
  EXPECT_EXIT(
      {
        toStderr();
        for (int i = 0; i < 33; ++i) screen::openWindow(1, 1, 2, 2, 7, 7, 0);
      },
      testing::ExitedWithCode(201), "\nQuillon Error: Ran out of windows\n");
}

TEST_F(WindowsDeath, ThirtyThirdPush) {
  EXPECT_EXIT(
      {
        toStderr();
        for (int i = 0; i < 33; ++i) screen::pushWindow();
      },
      testing::ExitedWithCode(203), "\nQuillon Error: Window stack overflow\n");
}

TEST_F(WindowsDeath, ActivatingAWindowThatIsNotOpen) {
  screen::openWindow(1, 1, 2, 2, 7, 7, 0);
  EXPECT_EXIT(
      {
        toStderr();
        screen::activeWindow(2);
      },
      testing::ExitedWithCode(204), "\nQuillon Error: activeWindow: 2 not open\n");
  // The first failure happened in its own child, so window 1 is still open here. The stack then
  // holds 1 below 0: the first pop goes to 0, the second meets the closed window 1 and fails.
  EXPECT_EXIT(
      {
        toStderr();
        screen::pushWindow();
        screen::activeWindow(1);
        screen::removeWindow();
        screen::pushWindow();  // saves 0
        screen::activeWindow(0);
        screen::popWindow();
        screen::popWindow();  // window 1 has closed since it was saved
      },
      testing::ExitedWithCode(204), "activeWindow: 1 not open");
}

}  // namespace
