// Windows: the window table (entry 0 the whole screen, 1 to windowCount the open stack), the
// active window's text output, and the elevator in the three rightmost screen columns.
//
// Invariants: 0 <= windowCount <= 32 and 0 <= activeWin <= windowCount; an entry holds a saved
// area exactly when it is open with save-under, and that block is saveSize bytes (released with
// the same size); the text cursor of a window stays inside its interior, except that curCol
// may stand one past the last column after text was written up to the edge (so that the next
// text wraps or is cut instead of overwriting it). Every index from a caller is checked before
// it reaches the table. Row shifts go through the screen's band scroll, so the presenter can
// move rows on the terminal instead of repainting them.
#include "screen/windows.h"

#include "base/errors.h"
#include "base/hooks.h"
#include "base/lists.h"
#include "platform/clock.h"
#include "platform/terminal.h"
#include "screen/mouse.h"
#include "screen/screen.h"

#include <algorithm>
#include <array>
#include <span>
#include <string>

namespace screen {
namespace {

constexpr int defaultExplodeDelay = 11;  // milliseconds between two frames of an explode
constexpr int elevatorWidth = 3;
constexpr uint8_t upArrow = 0x18;
constexpr uint8_t downArrow = 0x19;

struct WindowState {
  std::array<Window, maxWindows + 1> win;  // the window table; entry 0 is the whole screen
  int count = 0;                 // windowCount: open windows, 0 to 32
  int active = 0;                // activeWin: output goes here
  int currentAttr = 7;           // the active window's attribute
  bool saveUnderDefault = true;  // saveUnder of windows opened from now on
  int cursorDefault = 1;         // cursorKind of windows opened from now on
  bool explode = false;          // windows grow from their middle when opened
  int explodeDelay = defaultExplodeDelay;  // pause after each explode frame, ms
  bool wrap = false;             // wrapText: writeWindowText continues on the next rows
  std::array<int, windowStackDepth> stack{};  // window numbers saved by pushWindow
  int depth = 0;                 // entries used in stack
  bool elevatorOn = false;       // the elevator is shown and takes three columns
  int track = 0;                 // trackLength: rows of the track once drawn, 0 before
  int thumbPos = 0;              // first track row of the thumb (1-based), 0 none yet
  int thumbSize = 0;             // rows of the thumb
  int elevatorColour = 7;        // the preference elevatorColor
};

WindowState st;

Window initialEntry() {
  Window w;
  w.height = screenRows();
  w.width = screenColumns();
  w.centreRight = screenColumns();
  return w;
}

int innerTop(const Window& w) { return w.top + (w.border != 0 ? 1 : 0); }
int innerLeft(const Window& w) { return w.left + (w.border != 0 ? 1 : 0); }
int innerHeight(const Window& w) { return w.height - (w.border != 0 ? 2 : 0); }
int innerWidth(const Window& w) { return w.width - (w.border != 0 ? 2 : 0); }

Window& activeEntry() { return st.win[static_cast<std::size_t>(st.active)]; }

// The hardware cursor on the window's text cursor (on the last cell when the text cursor
// stands past the end of its row).
void placeCursor(const Window& w) {
  int col = std::min(w.curCol, std::max(innerWidth(w) - 1, 0));
  setCursorPos(innerLeft(w) + col, innerTop(w) + w.curRow);
}

int thumbAttr() { return makeAttr(background(st.elevatorColour), foreground(st.elevatorColour)); }

// Paints track rows first to last (1-based) as thumb or track, as they now are.
void paintTrack(int first, int last) {
  const int col = screenColumns() - 1;
  for (int k = std::max(first, 1); k <= std::min(last, st.track); ++k) {
    bool onThumb = k >= st.thumbPos && k < st.thumbPos + st.thumbSize;
    paintArea(k + 1, col, 1, 1, onThumb ? thumbAttr() : st.elevatorColour);
  }
}

// Moves the thumb, repainting only the track rows whose state changes.
void moveThumb(int pos, int size) {
  const int oldPos = st.thumbPos, oldSize = st.thumbSize;
  if (pos == oldPos && size == oldSize) return;
  st.thumbPos = pos;
  st.thumbSize = size;
  const int col = screenColumns() - 1;
  for (int k = 1; k <= st.track; ++k) {
    bool was = k >= oldPos && k < oldPos + oldSize;
    bool is = k >= pos && k < pos + size;
    if (was != is) paintArea(k + 1, col, 1, 1, is ? thumbAttr() : st.elevatorColour);
  }
}

// The whole elevator: a single-line box with arrows, the track and the thumb.
void drawElevator() {
  const int rows = screenRows(), cols = screenColumns();
  if (rows < 3 || cols < elevatorWidth) {
    st.track = 0;
    return;
  }
  const int left = cols - elevatorWidth + 1, right = cols, c = st.elevatorColour, t = thumbAttr();
  drawBox(1, left, rows, elevatorWidth, c, c, 2);
  writeCell(1, left, t, ' ');
  writeCell(1, left + 1, t, upArrow);
  writeCell(1, right, t, ' ');
  writeCell(rows, left, t, ' ');
  writeCell(rows, left + 1, t, downArrow);
  writeCell(rows, right, t, ' ');
  st.track = rows - 2;
  paintTrack(1, st.track);
}

// The thumb for a window of h interior rows showing a list of count lines from line top.
void thumbFor(int h, int top, int count, int& pos, int& size) {
  const int L = st.track, t = top - 1, c = count - 1;
  if (h < c) {
    size = std::max(1, L * h / c);
    pos = (L - size) * t / (c - h) + 1;
    // A top line past the last page must not put the thumb off the track.
    pos = std::clamp(pos, 1, std::max(L, 1));
    size = std::clamp(L - pos + 1, 1, size);
  } else {
    size = L;
    pos = 1;
  }
}

// The elevator for window n's list, repainted where it changed.
void updateElevator(int n) {
  const Window& w = st.win[static_cast<std::size_t>(n)];
  if (!st.elevatorOn || w.elevatorList == 0 || !base::isList(w.elevatorList)) return;
  if (st.track != screenRows() - 2) drawElevator();
  if (st.track <= 0) return;
  base::pushList();
  base::activeList(w.elevatorList);
  const int top = base::topLine(), count = base::nrLines();
  base::popList();
  int pos = 1, size = 1;
  thumbFor(innerHeight(w), top, count, pos, size);
  moveThumb(pos, size);
}

void explodeBox(const Window& w) {
  const int bottomEnd = w.top + w.height - 1, rightEnd = w.left + w.width - 1;
  int top = w.top + w.height / 2, bottom = w.top + w.height - w.height / 2;
  int left = w.left + w.width / 2, right = w.left + w.width - w.width / 2;
  const int step = std::min(4, w.width / w.height + 1);
  do {
    top = std::max(w.top, top - 1);
    bottom = std::min(bottomEnd, bottom + 1);
    left = std::max(w.left, left - step);
    right = std::min(rightEnd, right + step);
    drawBox(top, left, bottom - top + 1, right - left + 1, w.attr, w.borderAttr, w.border);
    flushScreen();
    platform::sleepMillis(st.explodeDelay);
  } while (top != w.top || bottom != bottomEnd || left != w.left || right != rightEnd);
}

// Writes one piece (already cut to the row) at the cursor, or centred, and moves the cursor
// just after it.
void putPiece(Window& w, std::string_view piece) {
  const int iw = innerWidth(w), len = static_cast<int>(piece.size());
  int start = w.curCol + 1;  // interior column of the first character
  if (w.justify == justifyCentre) {
    int span = w.centreLeft + w.centreRight - 1 - len;
    start = (span >= 0 ? span / 2 : -((-span + 1) / 2)) + 1;
  }
  // Only what falls inside the interior is written.
  int from = std::max(0, 1 - start), to = std::min(len, iw - start + 1);
  if (to > from)
    writeText(innerTop(w) + w.curRow, innerLeft(w) + start - 1 + from, w.attr,
              piece.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from)));
  w.curCol = std::clamp(start - 1 + len, 0, iw);
  placeCursor(w);
}

}  // namespace

void initWindows() {
  st = WindowState{};
  for (Window& w : st.win) w = initialEntry();
}

void resetWindowModule() {
  for (Window& w : st.win) {
    if (w.savedArea) base::release(w.savedArea, static_cast<std::size_t>(w.saveSize));
    w.savedArea = nullptr;
  }
  st = WindowState{};
}

void openWindow(int row, int col, int height, int width, int attr, int borderAttr, int border) {
  if (st.count >= maxWindows) base::fail(201, "Ran out of windows");
  const int ur = usableRows(), uc = usableColumns();
  if (row == 0) row = std::max(1, (ur - height) / 2);
  else if (row < 0) row = std::max(1, ur + row - height + 2);
  if (col == 0) col = std::max(1, (uc - width) / 2);
  else if (col < 0) col = std::max(1, uc + col - width + 2);
  // A window never starts off the usable area and is never empty, so that its saved area and
  // its interior stay within the screen.
  row = std::clamp(row, 1, std::max(ur, 1));
  col = std::clamp(col, 1, std::max(uc, 1));
  height = std::clamp(height, 1, std::max(ur - row + 1, 1));
  width = std::clamp(width, 1, std::max(uc - col + 1, 1));

  if (st.win[static_cast<std::size_t>(st.count)].cursorKind == 1) setCursorShape(0);
  const int n = ++st.count;
  Window& w = st.win[static_cast<std::size_t>(n)];
  if (w.savedArea) base::release(w.savedArea, static_cast<std::size_t>(w.saveSize));
  w = Window{};
  w.top = row;
  w.left = col;
  w.height = height;
  w.width = width;
  w.attr = attr;
  w.borderAttr = borderAttr;
  w.border = border;
  w.saveSize = height * width * 2;
  w.centreRight = innerWidth(w);
  w.saveUnder = st.saveUnderDefault;
  w.cursorKind = st.cursorDefault;
  w.previous = st.active;
  w.owner = base::partOwner();
  if (w.saveUnder) {
    w.savedArea = static_cast<uint8_t*>(base::allocate(static_cast<std::size_t>(w.saveSize)));
    readArea(row, col, height, width,
             std::span<uint8_t>(w.savedArea, static_cast<std::size_t>(w.saveSize)));
  }
  st.active = n;
  st.currentAttr = attr;
  if (st.explode) explodeBox(w);
  drawBox(row, col, height, width, attr, borderAttr, border);
  setCursorShape(w.cursorKind);
  placeCursor(w);
}

void removeWindow() {
  if (st.count == 0) {
    platform::writeConsole("removeWindow: No Window To Remove.\n");
    return;
  }
  Window& w = st.win[static_cast<std::size_t>(st.count)];
  if (w.owner < base::partOwner()) return;
  w.elevatorList = 0;
  if (w.cursorKind == 1) setCursorShape(0);
  if (w.savedArea) {
    writeArea(w.top, w.left, w.height, w.width,
              std::span<const uint8_t>(w.savedArea, static_cast<std::size_t>(w.saveSize)));
    base::release(w.savedArea, static_cast<std::size_t>(w.saveSize));
    w.savedArea = nullptr;
  }
  --st.count;
  activeWindow(w.previous);
  const Window& now = activeEntry();
  if (now.elevatorList != 0 && base::isList(now.elevatorList)) {
    st.elevatorOn = true;
    drawElevator();
    updateElevator(st.active);
  }
}

void resetWindows() {
  for (Window& w : st.win) {
    if (w.savedArea) base::release(w.savedArea, static_cast<std::size_t>(w.saveSize));
    w = initialEntry();
  }
  st.count = 0;
  st.active = 0;
  st.currentAttr = 7;
  clearArea(1, 1, screenRows(), screenColumns(), 7);
  if (st.elevatorOn) drawElevator();
  setCursorShape(1);
}

void setSaveUnder(bool flag) { st.saveUnderDefault = flag; }
void setExplode(bool flag) { st.explode = flag; }
bool explode() { return st.explode; }
void setWrapText(bool flag) { st.wrap = flag; }
bool wrapText() { return st.wrap; }

void activeWindow(int n) {
  if (activeEntry().cursorKind == 1) setCursorShape(0);
  if (n < 0 || n > st.count) base::fail(204, "activeWindow: " + base::valueText(n, 1) + " not open");
  st.active = n;
  Window& w = activeEntry();
  setCursorShape(w.cursorKind);
  st.currentAttr = w.attr;
  placeCursor(w);
}

int whichWindow() { return st.active; }
int windowCount() { return st.count; }
bool isWindowOpen(int n) { return n >= 0 && n <= st.count; }

void pushWindow() {
  if (st.depth >= windowStackDepth) base::fail(203, "Window stack overflow");
  st.stack[static_cast<std::size_t>(st.depth++)] = st.active;
}

void popWindow() {
  if (st.depth == 0) return;
  const int n = st.stack[static_cast<std::size_t>(--st.depth)];
  if (n > maxWindows) return;
  activeWindow(n);
  updateElevator(n);
}

const Window& windowInfo(int n) {
  if (n < 0 || n > maxWindows) n = 0;
  return st.win[static_cast<std::size_t>(n)];
}

int windowAttr() { return activeEntry().attr; }
void setWindowAttr(int a) {
  activeEntry().attr = a;
  st.currentAttr = a;
}
int windowCursor() { return activeEntry().cursorKind; }
void setWindowCursor(int k) {
  activeEntry().cursorKind = k;
  setCursorShape(k);
}
int textStart() { return activeEntry().textStart; }
void setTextStart(int n) { activeEntry().textStart = n; }
void setMargins(int top, int bottom) {
  activeEntry().topMargin = top;
  activeEntry().bottomMargin = bottom;
}
int topMargin() { return activeEntry().topMargin; }
int bottomMargin() { return activeEntry().bottomMargin; }
int windowTag() { return activeEntry().tag; }
void setWindowTag(int w) { activeEntry().tag = w; }
void setJustify(int j, int left, int right) {
  Window& w = activeEntry();
  w.justify = j;
  w.centreLeft = left;
  w.centreRight = right;
}
int interiorHeight() { return innerHeight(activeEntry()); }
int interiorWidth() { return innerWidth(activeEntry()); }
int outputRow() { return activeEntry().curRow + 1; }
int outputColumn() { return activeEntry().curCol + 1; }
int usableRows() { return screenRows(); }
int usableColumns() { return screenColumns() - (st.elevatorOn ? elevatorWidth : 0); }

void gotoXY(int row, int col) {
  Window& w = activeEntry();
  if (row < 1 || row > innerHeight(w) || col < 1 || col > innerWidth(w)) return;
  w.curRow = row - 1;
  w.curCol = col - 1;
  placeCursor(w);
}

void writeWindowText(std::string_view s) {
  Window& w = activeEntry();
  const int iw = innerWidth(w);
  if (iw <= 0 || innerHeight(w) <= 0) return;
  if (w.textStart > 1) {
    const auto skip = static_cast<std::size_t>(w.textStart - 1);
    s = skip < s.size() ? s.substr(skip) : std::string_view();
  }
  // The horizontal offset applies to the text as given, once: the rows a long text wraps onto
  // show it from where the previous row ended.
  std::string piece;
  while (true) {
    std::string_view remainder;
    bool more = false;
    if (st.wrap) {
      if (w.curCol >= iw) windowNewLine();
      const int room = iw - w.curCol;
      if (static_cast<int>(s.size()) > room) {
        const int limit = std::max(3 * iw / 4 + 1, w.curCol) - w.curCol;
        int cut = room;
        for (int p = room; p > limit; --p) {
          if (s[static_cast<std::size_t>(p - 1)] == ' ') {
            cut = p;
            break;
          }
        }
        piece.assign(s.substr(0, static_cast<std::size_t>(cut)));
        piece.append(static_cast<std::size_t>(room - cut), ' ');
        remainder = s.substr(static_cast<std::size_t>(cut));
        more = true;
      } else {
        piece.assign(s);
      }
    } else {
      const int room = std::max(0, iw - w.curCol);
      piece.assign(s.substr(0, std::min(s.size(), static_cast<std::size_t>(room))));
    }
    putPiece(w, piece);
    if (!more) return;
    windowNewLine();
    s = remainder;
  }
}

void writeWindowChar(uint8_t ch) {
  if (ch == 13) {
    windowNewLine();
    return;
  }
  if (ch == 10) return;
  const Window& w = activeEntry();
  if (w.curCol < innerWidth(w) && w.curRow < innerHeight(w))
    writeCell(innerTop(w) + w.curRow, innerLeft(w) + w.curCol, w.attr, ch);
}

void writeWindowNumber(int32_t value, int32_t width, char fill) {
  std::string text = base::valueText(value, width);
  if (width > 0 && fill != ' ') {
    std::size_t blanks = text.find_first_not_of(' ');
    if (blanks == std::string::npos) blanks = text.size();
    if (fill == '$') {
      if (blanks > 0) text[blanks - 1] = '$';
      else text.insert(text.begin(), '$');
    } else {
      text.replace(0, blanks, blanks, fill);
    }
  }
  writeWindowText(text);
}

void windowNewLine() {
  Window& w = activeEntry();
  const int ih = innerHeight(w), iw = innerWidth(w);
  if (ih <= 0 || iw <= 0) return;
  w.curCol = 0;
  if (w.curRow < ih - 1) ++w.curRow;
  else shiftArea(innerTop(w), innerLeft(w), ih, iw, 1, w.attr);
  placeCursor(w);
}

void clearWindow() {
  Window& w = activeEntry();
  clearArea(innerTop(w), innerLeft(w), innerHeight(w), innerWidth(w), w.attr);
  w.curRow = 0;
  w.curCol = 0;
  placeCursor(w);
}

void clearToEnd() {
  const Window& w = activeEntry();
  const int iw = innerWidth(w);
  if (w.curCol < iw)
    clearArea(innerTop(w) + w.curRow, innerLeft(w) + w.curCol, 1, iw - w.curCol, w.attr);
}

bool fillInWindow(int row, int col, int height, int width, int attr, uint8_t ch) {
  const Window& w = activeEntry();
  const int ih = innerHeight(w), iw = innerWidth(w);
  if (row < 1 || row > ih || col < 1 || col > iw) return true;
  height = std::min(height, ih - row + 1);
  width = std::min(width, iw - col + 1);
  fillArea(innerTop(w) + row - 1, innerLeft(w) + col - 1, height, width, attr, ch);
  return false;
}

void scrollWindow(int first, int count, int direction) {
  if (count <= 0 || (direction != 1 && direction != 2)) return;
  const Window& w = activeEntry();
  const int lo = std::max(first, 1);
  const int hi = static_cast<int>(std::min<long>(static_cast<long>(first) + count - 1, innerHeight(w)));
  if (lo > hi) return;
  shiftArea(innerTop(w) + lo - 1, innerLeft(w), hi - lo + 1, innerWidth(w), direction == 1 ? 1 : -1,
            w.attr);
}

void borderText(int edge, int justify, std::string_view s) {
  const Window& w = activeEntry();
  if (w.border == 0) return;
  int row = 0;
  if (edge == topEdge) row = w.top;
  if (edge == bottomEdge) row = w.top + w.height - 1;
  if (row == 0) return;
  const int right = w.left + w.width - 1;
  // The text stays on its border row, clear of the corners.
  const auto roomBeside = static_cast<std::size_t>(std::max(w.width - 3, 0));
  if (justify == justifyLeft) {
    writeText(row, w.left + 2, w.attr, s.substr(0, std::min(s.size(), roomBeside)));
  } else if (justify == justifyRight) {
    s = s.substr(0, std::min(s.size(), roomBeside));
    writeText(row, right - 1 - static_cast<int>(s.size()), w.attr, s);
  } else if (justify == justifyCentre) {
    s = s.substr(0, std::min(s.size(), static_cast<std::size_t>(w.width)));
    writeCentred(row, w.left, right, w.attr, s);
  }
}

int windowAt(int& row, int& col) {
  if (row < 1 || row > screenRows() || col < 1 || col > screenColumns()) return -1;
  for (int n = st.count; n >= 0; --n) {
    const Window& w = st.win[static_cast<std::size_t>(n)];
    const int top = innerTop(w), left = innerLeft(w);
    if (row >= top && row < top + innerHeight(w) && col >= left && col < left + innerWidth(w)) {
      row = row - top + 1;
      col = col - left + 1;
      return n;
    }
  }
  return -1;
}

void setElevator(bool flag) {
  st.elevatorOn = flag;
  st.track = 0;  // drawn afresh when next shown
  st.thumbPos = 0;
  st.thumbSize = 0;
}

bool elevatorOn() { return st.elevatorOn; }
void setElevatorColour(int attr) { st.elevatorColour = attr & 0xFF; }

void showElevator(int win, int list) {
  if (!st.elevatorOn || !base::isList(list) || win < 0 || win > st.count) return;
  st.win[static_cast<std::size_t>(win)].elevatorList = list;
  updateElevator(win);
}

bool dragElevator() {
  const Window& w = activeEntry();
  const int list = w.elevatorList;
  if (!st.elevatorOn || list == 0 || !base::isList(list) || st.track <= 0) return false;
  while (true) {
    int buttons = 0, col = 0, row = 0;
    readMouse(buttons, col, row);
    if (buttons == 0) break;
    moveThumb(std::clamp(row - 1, 1, std::max(st.track - st.thumbSize + 1, 1)), st.thumbSize);
    flushScreen();
    // The reader's other tasks run meanwhile; without them the drag sleeps until input comes.
    if (base::uiHooks().dragIdle != nullptr) base::uiHooks().dragIdle();
    else waitForInput(-1);
  }
  const int h = innerHeight(w), span = st.track - st.thumbSize;
  base::pushList();
  base::activeList(list);
  const int count = base::nrLines();
  const int quotient = span <= 0 ? 2 : (st.thumbPos - 1) * (count - h + 1) / span;
  const int top = std::max(1, std::min(quotient + 1, count - h + 1));
  base::newTop(top);
  base::gotoLine(std::min(count, h / 2 + top));
  base::popList();
  return true;
}


int elevatorZone(int row) {
  if (!st.elevatorOn) return zoneThumb;
  if (row < st.thumbPos) return zoneAbove;
  if (row > st.thumbPos + st.thumbSize) return zoneBelow;
  return zoneThumb;
}

int trackLength() { return st.track; }
int thumbPos() { return st.thumbPos; }
int thumbSize() { return st.thumbSize; }

}  // namespace screen
