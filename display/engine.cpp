// Frame text engine. Owns no state of its own: the view state lives in the list's view
// fields and the window's offset and margins, so that every list keeps its place while it is
// not shown. Invariants kept here: after a redraw the window rows show lines top.. in order;
// the top line never passes max(1, lines - height + 1), so a list shorter than the window
// shows from its head; textStart stays within 1..240 - width; and the list position is the
// same after a call as before it (scans are bracketed with callLine/retLine).
//
// Rows are moved with the screen's band scroll so that the terminal can shift them itself;
// only the rows that came into view are written.
#include "display/engine.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "base/lists.h"
#include "base/strings.h"
#include "display/found.h"
#include "display/prefs.h"
#include "screen/screen.h"
#include "screen/windows.h"
#include "textbase/frames.h"
#include "textbase/history.h"

namespace display {
namespace {

int height() { return screen::interiorHeight(); }
int width() { return screen::interiorWidth(); }

// The current line, counting a cursor before the first line as line 1.
int currentLine() { return std::max(1, base::whichLine()); }

int maxTop() { return std::max(1, base::nrLines() - height() + 1); }

void putCursor(int row, int column) { screen::gotoXY(row, column - screen::textStart() + 1); }

// Writes list line n (blank when there is none) in window row r, cleared to the row's end.
void writeLineAt(int r, int n) {
  screen::gotoXY(r, 1);
  if (n >= 1 && n <= base::nrLines()) {
    base::callLine(n);
    screen::writeWindowText(base::lineText());
    base::retLine();
  }
  screen::clearToEnd();
}

// Screen position of the active window's interior.
struct Interior {
  int top, left, height, width;
};
Interior interior() {
  const screen::Window& w = screen::windowInfo(screen::whichWindow());
  int b = w.border != 0 ? 1 : 0;
  return {w.top + b, w.left + b, w.height - 2 * b, w.width - 2 * b};
}

// Writes lines v.top .. into every row.
void writeAllRows() {
  base::ListView& v = base::activeView();
  screen::clearWindow();
  int n = std::min(base::nrLines() - v.top + 1, height());
  if (n <= 0) return;
  base::callLine(v.top);
  for (int i = 1; i <= n; ++i) {
    screen::gotoXY(i, 1);
    screen::writeWindowText(base::lineText());
    screen::clearToEnd();
    base::nextLine();
  }
  base::retLine();
}

// Moves the view so that newTop is the top line: the rows still in view are shifted in one
// band scroll and only the rows that came into view are written.
void shiftTo(int newTop) {
  base::ListView& v = base::activeView();
  int h = height();
  int k = newTop - v.top;
  if (k == 0) return;
  v.top = static_cast<int16_t>(newTop);
  if (k >= h || -k >= h) {
    writeAllRows();
    return;
  }
  Interior in = interior();
  screen::shiftArea(in.top, in.left, in.height, in.width, k, screen::windowAttr());
  if (k > 0) {
    for (int r = h - k + 1; r <= h; ++r) writeLineAt(r, newTop + r - 1);
  } else {
    for (int r = 1; r <= -k; ++r) writeLineAt(r, newTop + r - 1);
  }
}

int clampTop(int top) { return std::clamp(top, 1, maxTop()); }

// Scrolls toward the head or the tail after placeCursor found the cursor past a margin; a
// move too far for scrolling redraws. Either way the cursor ends on its line.
void scrollView(bool towardHead, int r) {
  base::ListView& v = base::activeView();
  int h = height();
  int scroll = displayPrefs().scroll ? 1 : 0;
  if (towardHead ? r < -(scroll * h) : r > 2 * scroll * h) {
    redrawView(true);
    return;
  }
  shiftTo(clampTop(currentLine() - h / 2));
  v.row = static_cast<int16_t>(currentLine() - v.top + 1);
  putCursor(v.row, v.column);
}

// The checks that come first in showCursor and the one-line moves; true when they redrew.
bool pendingRedraw() {
  base::ListView& v = base::activeView();
  if (outOfHorizontalView()) {
    redrawView(true);
    return true;
  }
  if (v.redraw) {
    redrawView(false);
    return true;
  }
  return false;
}

// Paints text columns from..to of text in window row r, clipped to what the window shows.
void paintPiece(const Interior& in, int r, std::string_view text, int from, int to, int attr) {
  int first = screen::textStart();
  int last = first + in.width - 1;
  from = std::max(from, first);
  to = std::min(to, last);
  if (from > to || r < 1 || r > in.height) return;
  std::string piece(static_cast<std::size_t>(to - from + 1), ' ');
  for (int c = from; c <= to; ++c)
    if (c >= 1 && static_cast<std::size_t>(c) <= text.size()) piece[static_cast<std::size_t>(c - from)] = text[static_cast<std::size_t>(c - 1)];
  screen::writeText(in.top + r - 1, in.left + from - first, attr, piece);
}

// Length of a line without its trailing blanks.
int textLength(std::string_view s) {
  std::size_t n = s.size();
  while (n > 0 && s[n - 1] == ' ') --n;
  return static_cast<int>(n);
}

}  // namespace

bool viewShown() { return screen::windowTag() == base::whichList() && base::whichList() > 0; }

bool outOfHorizontalView() {
  int c = base::activeView().newColumn - screen::textStart() + 1;
  return c < 1 || c > width();
}

void redrawView(bool force) {
  int shape = screen::cursorShape();
  screen::setCursorShape(0);
  base::ListView& v = base::activeView();
  if (base::nrLines() == 0) {
    v.redraw = false;
    if (force) screen::clearWindow();
  } else {
    int h = height(), w = width();
    if (outOfHorizontalView()) {
      force = true;
      screen::setTextStart(std::max(1, std::min(displayColumns - w, v.newColumn - (3 * w) / 4)));
    }
    int cur = currentLine();
    int newTop = std::min(std::max(1, cur - h / 2), maxTop());
    v.row = static_cast<int16_t>(cur - newTop + 1);
    if (force || v.redraw || newTop != v.top) {
      v.redraw = false;
      v.top = static_cast<int16_t>(newTop);
      writeAllRows();
    }
    v.column = v.newColumn;
  }
  if (!v.redraw) putCursor(v.row, v.column);
  screen::setCursorShape(shape);
}

void placeCursor() {
  base::ListView& v = base::activeView();
  v.newColumn = static_cast<int16_t>(std::max<int>(1, v.newColumn));
  if (v.redraw) {
    redrawView(false);
    return;
  }
  if (outOfHorizontalView()) {
    redrawView(true);
    return;
  }
  v.column = v.newColumn;
  int h = height();
  int r = currentLine() - v.top + 1;
  uint8_t way = base::whichWay();
  if (v.top > 1 && way == base::wayBackward && r <= screen::topMargin()) {
    scrollView(true, r);
  } else if (way == base::wayForward && base::nrLines() - h >= v.top && r > h - screen::bottomMargin()) {
    scrollView(false, r);
  } else if (r < screen::topMargin() || r > h - screen::bottomMargin()) {
    redrawView(false);
  } else {
    v.row = static_cast<int16_t>(r);
    putCursor(v.row, v.column);
  }
}

void showCursor() {
  base::ListView& v = base::activeView();
  if (pendingRedraw()) return;
  if (v.newRow == v.row) {
    v.column = v.newColumn;
    putCursor(v.row, v.column);
  } else {
    placeCursor();
  }
}

namespace {

// The top line that shows the last line of text on the last row: a text that ends with the
// empty line closing it is not scrolled on to show that line alone.
int textEndTop() {
  int end = base::nrLines();
  if (end > 1) {
    base::callLine(end);
    if (base::lineText().empty()) --end;
    base::retLine();
  }
  return std::max(1, end - height() + 1);
}

// A one-line move toward the head (up) or the tail: past its margin the text moves under the
// cursor by one row instead, as long as there is text to bring in.
void cursorLineMove(bool up) {
  base::ListView& v = base::activeView();
  if (pendingRedraw()) return;
  if (v.newRow == v.row) return;
  bool past = up ? v.newRow <= screen::topMargin() : v.newRow > height() - screen::bottomMargin();
  if (past) {
    int nt = up ? std::max(1, v.top - 1) : clampTop(v.top + 1);
    // Only at the end of the text can the closing empty line be what would come in; the look
    // at the last line walks the list, so it is made only there.
    if (!up && nt >= maxTop()) nt = std::max<int>(v.top, std::min(nt, textEndTop()));
    if (nt != v.top) {
      shiftTo(nt);
      v.newRow = v.row;
    }
  }
  v.column = v.newColumn;
  v.row = v.newRow;
  putCursor(v.row, v.column);
}

}  // namespace

void cursorLineUp() { cursorLineMove(true); }
void cursorLineDown() { cursorLineMove(false); }

void viewLineUp() {
  base::ListView& v = base::activeView();
  shiftTo(std::max(1, v.top - 1));
  v.row = v.newRow;
  putCursor(v.row, v.column);
}

void viewLineDown() {
  base::ListView& v = base::activeView();
  shiftTo(clampTop(v.top + 1));
  v.row = v.newRow;
  putCursor(v.row, v.column);
}

void redrawFromCursor(int n) {
  base::ListView& v = base::activeView();
  int h = height();
  int cur = currentLine();
  if (cur < v.top || cur > v.top + h - 1 || v.redraw || outOfHorizontalView()) {
    placeCursor();
    return;
  }
  int attr = screen::windowAttr();
  // Characters only: the colours of painted marks stay on the screen.
  screen::setWindowAttr(-1);
  v.newRow = static_cast<int16_t>(cur - v.top + 1);
  int count = std::min(base::nrLines() - cur + 1, std::min(n, h + v.top - cur));
  for (int i = count - 1; i >= 0; --i) writeLineAt(v.newRow + i, cur + i);
  v.column = v.newColumn;
  if (v.newRow >= screen::topMargin() && v.newRow <= h - screen::bottomMargin()) {
    v.row = v.newRow;
    putCursor(v.row, v.column);
  } else {
    placeCursor();
  }
  screen::setWindowAttr(attr);
}

void redrawCursorLine() {
  base::ListView& v = base::activeView();
  if (pendingRedraw()) return;
  writeLineAt(v.row, currentLine());
  v.column = v.newColumn;
  putCursor(v.row, v.column);
}

void paintRegion(bool flow, int attr, int line, int span, int startColumn, int endColumn) {
  base::ListView& v = base::activeView();
  int h = height();
  int last = line + span;
  int windowLast = v.top + h - 1;
  if (span < 0 || last < v.top || line > windowLast) return;
  if (base::nrLines() == 0) return;
  Interior in = interior();
  int from = std::max(line, static_cast<int>(v.top));
  int to = std::min(last, windowLast);
  if (flow) to = std::min(to, base::nrLines());
  base::callLine(std::min(from, base::nrLines()));
  for (int n = from; n <= to; ++n) {
    std::string_view text = n <= base::nrLines() ? base::lineText() : std::string_view();
    int r = n - v.top + 1;
    if (flow) {
      int first = base::firstNonBlank(text);
      int end = textLength(text);
      if (first > 0) {
        int a = n == line ? std::max(startColumn, first) : first;
        int b = n == last ? std::min(end, endColumn) : end;
        paintPiece(in, r, text, a, b, attr);
      }
    } else {
      paintPiece(in, r, text, std::max(startColumn, 1), endColumn, attr);
    }
    if (n < base::nrLines()) base::nextLine();
  }
  base::retLine();
}

void paintFrameMarks(int n, int row, int column) {
  const textbase::MarkTable& table = textbase::frameHandle(n).marks;
  if (table.list == 0 || !base::isList(table.list)) return;
  const DisplayPrefs& p = displayPrefs();
  bool painted = false;
  int count = textbase::countMarks(table);
  for (int i = 1; i <= count; ++i) {
    textbase::Mark m;
    if (!textbase::getMark(table, i, m)) continue;
    if (m.startLine == 0 || m.endColumn == 0) continue;
    if (m.kind == textbase::markXRef) {
      if (!p.showReferences) continue;
      paintRegion(true, p.referenceColor, m.startLine, m.span, m.startColumn, m.endColumn);
    } else if (m.kind == textbase::markHilite) {
      if (!p.showHighlights || !p.showHilites) continue;
      int c = m.id;
      if (c < 64)
        paintRegion(true, hiliteAttr(c), m.startLine, m.span, m.startColumn, m.endColumn);
      else
        paintRegion(false, hiliteAttr(c - 64), m.startLine, m.span, m.startColumn, m.endColumn);
    } else {
      if (!p.showButtons) continue;
      paintRegion(false, p.buttonColor, m.startLine, m.span, m.startColumn, m.endColumn);
    }
    painted = true;
  }
  if (painted) screen::gotoXY(row, column);
}

void paintMarks(int row, int column) {
  int n = textbase::currentFrame();
  if (n < 0 || !textbase::frameOpen(n)) return;
  // The block the frame remembers shows under its marks, as after it was made.
  textbase::FindEntry entry;
  if (n == textbase::displayFrame() && textbase::currentFindEntry(entry) && entry.line > 0 && entry.regionLine > 0) {
    paintRegion(true, displayPrefs().editColor, entry.regionLine, entry.regionSpan, entry.regionColumn,
                entry.regionEndColumn);
    screen::gotoXY(row, column);
  }
  paintFrameMarks(n, row, column);
  if (n == textbase::displayFrame() && !foundWordsOf(n).empty()) {
    paintFoundWords(n);
    screen::gotoXY(row, column);
  }
}

}  // namespace display
