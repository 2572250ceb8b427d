// Command codes: reading the next one for the loop, turning clicks into codes by the window
// clicked, and the cursor record that the commands work from. The cursor record always names
// a place in the frame text (and the same place in the background text), whichever window
// the click fell in.
#include <algorithm>

#include "base/lists.h"
#include "dialogs/input.h"
#include "display/layout.h"
#include "reader/reader.h"
#include "reader/ui.h"
#include "screen/screen.h"
#include "screen/windows.h"
#include "textbase/frames.h"
#include "textbase/history.h"

namespace reader {

namespace {

// The text list of the display frame, 0 when there is none.
int frameTextList() {
  int n = textbase::currentFrame();
  if (n < 1 || !textbase::frameOpen(n)) return 0;
  int h = textbase::frameHandle(n).textList;
  return base::isList(h) ? h : 0;
}

// The next event for the command reader: a key code, or a click as the negated button set
// with the window under the pointer and the row and column inside it.
int nextEvent(bool idle, int& window, int& row, int& column) {
  dialogs::Event e = dialogs::readEvent(true, idle);
  window = e.window;
  row = e.row;
  column = e.col;
  return e.key;
}

// The background text as the back window shows it.
int backgroundTextList() { return display::backgroundList(); }

// The line of list h shown on row r of a window whose view starts at the list's top line.
int lineOnRow(int h, int r, int& row) {
  base::pushList();
  base::activeList(h);
  int line = base::topLine() + r - 1;
  line = std::min(line, base::nrLines());
  line = std::max(line, 1);
  row = line - base::topLine() + 1;
  base::popList();
  return line;
}

}  // namespace

int clickCode(int buttons, int window, const ClickAreas& a) {
  bool left = (buttons & 1) != 0;
  if ((buttons & 4) != 0) return code::help;
  if (window == 0) return code::mainMenu;
  auto on = [window](int w) { return w > 0 && w == window; };
  if (on(a.backtrack)) return left ? code::backtrack : code::recall;
  if (on(a.homeward)) return code::homeward;
  if (on(a.name)) return left ? code::openTextbase : code::closeTextbase;
  if (on(a.previous)) return a.lineBefore ? code::showPrevious : code::showNext;
  if (on(a.next)) return a.lineAfter ? code::showNext : code::showPrevious;
  if (on(a.text)) return left ? code::followAtMouse : code::markAtMouse;
  if (on(a.back)) return code::followAtMouse;
  if (on(a.command)) return code::findFrames;
  if (left) return code::otherWindowLeft;
  if ((buttons & 2) != 0) return code::otherWindowRight;
  return code::refresh;
}

int translateClick(int buttons, int window) {
  ClickAreas a;
  auto handle = [](int area) { return display::areaShown(area) ? display::areaWindow(area) : -1; };
  a.backtrack = handle(display::backtrackArea);
  a.homeward = handle(display::homewardArea);
  a.name = handle(display::nameArea);
  a.previous = handle(display::previousArea);
  a.next = handle(display::nextArea);
  a.text = handle(display::textArea);
  a.back = handle(display::backArea);
  a.command = handle(display::commandArea);
  int list = textbase::findList();
  if (list != 0 && base::isList(list)) {
    base::pushList();
    base::activeList(list);
    a.lineBefore = base::aLastLine();
    a.lineAfter = base::aNextLine();
    base::popList();
  }
  return clickCode(buttons, window, a);
}

int readCommand(int& window, int& row, int& column, bool idle) {
  int c = nextEvent(idle, window, row, column);
  while (c == code::refresh) {
    screen::repaintScreen();
    dialogs::pushCommand("~cF5~~cF1~");
    c = nextEvent(idle, window, row, column);
  }
  if (c != 0) readerState().lastWasMouse = c < 0;
  if (c < 0) {
    base::pushList();
    int translated = translateClick(-c, window);
    base::popList();
    setCursor(window, row, column);
    return translated;
  }
  if (c == code::followAtMouse || c == code::markAtMouse) return 0;
  return c;
}

void setCursor(int w, int r, int c) {
  ReaderState& s = readerState();
  base::pushList();
  int textWindow = display::areaWindow(display::textArea);
  int backWindow = display::areaWindow(display::backArea);
  if (w < 0) w = textWindow;
  s.cursorWindow = w;
  int text = frameTextList();
  int back = backgroundTextList();
  bool inText = w == textWindow && w > 0;
  if (inText && text != 0) {
    s.cursorLine = lineOnRow(text, r, r);
  } else if (!inText && w == backWindow && w > 0 && back != 0) {
    s.cursorLine = lineOnRow(back, r, r);
  } else {
    s.cursorLine = r;
  }
  s.cursorRow = r;
  s.cursorColumn = c;

  // The same place in the background text.
  if (back == 0) {
    s.backLine = 0;
    s.backColumn = 0;
  } else if (inText && backWindow > 0 && screen::isWindowOpen(backWindow) && screen::isWindowOpen(textWindow)) {
    const screen::Window& tw = screen::windowInfo(textWindow);
    const screen::Window& bw = screen::windowInfo(backWindow);
    int backRow = tw.top - bw.top + s.cursorRow;
    base::activeList(back);
    s.backLine = base::topLine() + backRow - 1;
    s.backColumn = s.cursorColumn + tw.left - bw.left;
  } else {
    s.backLine = s.cursorLine;
    s.backColumn = s.cursorColumn;
  }

  // The place remembered with the frame, so that coming back puts the cursor there.
  int line = 1, column = 1;
  if (inText) {
    line = s.cursorLine;
    column = c;
  } else if (text != 0) {
    base::activeList(text);
    line = std::max(1, base::whichLine());
    column = std::max(1, base::whichChar());
  }
  int list = textbase::findList();
  if (list != 0 && base::isList(list)) {
    base::activeList(list);
    if (base::whichLine() > 0) {
      textbase::FindEntry e;
      if (textbase::decodeFindEntry(base::lineText(), e)) {
        e.line = static_cast<int16_t>(line);
        e.column = static_cast<int16_t>(column);
        base::putLine(textbase::encodeFindEntry(e));
      }
    }
  }
  textbase::TextbaseHandle tb = textbase::activeTextbase();
  if (textbase::validTextbase(tb)) {
    textbase::TextbaseRecord& r = textbase::textbaseRecord(tb);
    r.secondFrame = s.current;
    r.line = static_cast<int16_t>(line);
    r.column = static_cast<int16_t>(column);
  }
  base::popList();
}

}  // namespace reader
