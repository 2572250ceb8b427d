// Screen layout. Owns the area records, the first frame window and the window-name table.
// Invariants: an area's window is -1 or the handle it was opened as; the back and text
// windows, once open, lie at or above the first frame window on the window stack, and every
// window above them belongs to the current frame's display (the counter and its buttons) and
// is closed before the next frame is placed. When a window of an area is found closed (the
// stack was unwound underneath us) the area is marked not shown, so that the reuse cases
// never act on a window that is gone.
#include "display/layout.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "base/lists.h"
#include "display/engine.h"
#include "display/prefs.h"
#include "screen/screen.h"
#include "screen/windows.h"
#include "textbase/framefile.h"
#include "textbase/frames.h"

namespace display {
namespace {

constexpr uint8_t leftTriangle = 17;
constexpr uint8_t rightTriangle = 16;
constexpr uint8_t upTriangle = 30;
constexpr int elevatorColumns = 3;

constexpr std::array<std::string_view, areaCount> areaNames{
    "backtrack button", "homeward button", "name window", "previous button", "find list",
    "next button",      "back window",     "text window", "command window", "elevator"};

struct LayoutState {
  std::array<ScreenArea, areaCount> area;          // the area records
  std::array<std::string, windowNameSlots> names;  // window-name table by handle
  int firstFrame = -1;                             // the current frame's text window: the ones
                                                   //   above it are closed for the next frame
  bool relayout = false;                           // the next drawFrame starts with openLayout
  bool indicatorDue = false;                       // the command window's indicator is stale
  int16_t backShown = 0;                           // the back window's list: the background
                                                   //   text with its corner markers blanked
};
LayoutState st;

ScreenArea& area(int a) { return st.area[static_cast<std::size_t>(a)]; }

int usableWidth() { return screen::screenColumns() - elevatorColumns; }

// Opens a window for area a at its geometry and records the handle.
void openArea(int a) {
  ScreenArea& r = area(a);
  screen::openWindow(r.row, r.column, r.height, r.width, r.textAttr, r.frameAttr, r.border);
  r.window = static_cast<int16_t>(screen::windowCount());
  r.shown = true;
}

// Writes ch in column 2 of a button area's window.
void buttonChar(int a, uint8_t ch) {
  screen::pushWindow();
  screen::activeWindow(area(a).window);
  screen::clearWindow();
  screen::gotoXY(1, 2);
  screen::writeWindowText(std::string(1, static_cast<char>(ch)));
  screen::popWindow();
}

bool sameGeometry(const ScreenArea& a, const ScreenArea& b) {
  return a.row == b.row && a.column == b.column && a.height == b.height && a.width == b.width &&
         a.frameAttr == b.frameAttr && a.textAttr == b.textAttr && a.border == b.border;
}

// An area whose window is no longer on the stack is not shown any more.
void forgetClosed(int a) {
  ScreenArea& r = area(a);
  if (r.window > screen::windowCount()) {
    r.window = -1;
    r.shown = false;
  }
}

// The text window's geometry over the background list bg, found from the corner markers in
// the text as stored. The list is left as it is, so that every later layout (a redraw, a
// resize) finds the markers again; the back window shows a copy with them blanked. The
// window stays at least one row high above the command row.
ScreenArea placeOverBackground(int16_t bg) {
  const ScreenArea& back = area(backArea);
  int l1 = 0, c1 = 0, l2 = 0, c2 = 0;
  std::vector<std::string> shown;
  base::pushList();
  base::activeList(bg);
  base::callLine(base::whichLine());
  int lines = base::nrLines();
  base::headLine();
  for (int n = 1; n <= lines; ++n) {
    std::string s(base::lineText());
    for (std::size_t i = 0; i < s.size(); ++i) {
      auto ch = static_cast<uint8_t>(s[i]);
      if (ch != topLeftMarker && ch != bottomRightMarker) continue;
      (ch == topLeftMarker ? l1 : l2) = n;
      (ch == topLeftMarker ? c1 : c2) = static_cast<int>(i) + 1;
      s[i] = ' ';
    }
    shown.push_back(std::move(s));
    base::nextLine();
  }
  base::retLine();
  // The copy the back window shows, refilled for every layout.
  if (st.backShown == 0 || !base::isList(st.backShown)) {
    base::newList();
    st.backShown = static_cast<int16_t>(base::whichList());
  } else {
    base::clearList(st.backShown);
    base::activeList(st.backShown);
  }
  for (const std::string& s : shown) {
    base::newLine(s);
    base::nextLine();
  }
  base::headLine();
  base::popList();
  if (l1 == 0) {
    l1 = std::max(lines, 1);
    c1 = 1;
  }
  if (l2 == 0) {
    l2 = l1 + back.height;
    c2 = c1 + back.width;
  }
  ScreenArea t = area(textArea);
  int commandRow = area(commandArea).row;
  int u = usableWidth();
  t.row = static_cast<int16_t>(std::clamp(l1 + 1, 2, commandRow - 1));
  t.column = static_cast<int16_t>(std::clamp(c1, 1, u));
  t.height = static_cast<int16_t>(std::max(1, std::min(commandRow - t.row, l2 - l1 + 1)));
  t.width = static_cast<int16_t>(std::clamp(std::min(u, c2 - c1 + 1), 1, u - t.column + 1));
  return t;
}

// Without a background the copy goes, so that it holds no list slot.
void dropBackgroundCopy() {
  if (st.backShown != 0 && base::isList(st.backShown)) base::removeList(st.backShown);
  st.backShown = 0;
}

void refillNames() {
  for (std::string& n : st.names) n.clear();
  for (int a = 0; a < areaCount; ++a) {
    int h = area(a).window;
    if (a == elevatorArea) h = 0;
    if (h >= 0 && h < windowNameSlots && (a == elevatorArea || area(a).shown))
      st.names[static_cast<std::size_t>(h)] = std::string(areaNames[static_cast<std::size_t>(a)]);
  }
}

// Shows list h in window w from its head (the back window) or at its place (the text).
void showList(int w, int16_t h, bool fromHead) {
  screen::activeWindow(w);
  base::activeList(h);
  screen::clearWindow();
  if (fromHead) base::headLine();
  screen::setWindowTag(h);
  redrawView(true);
}

}  // namespace

void initLayout() {
  st = LayoutState{};
  computeLayout();
}

void resetLayout() { st = LayoutState{}; }

int16_t backgroundList() {
  return st.backShown != 0 && base::isList(st.backShown) && area(backArea).shown ? st.backShown : 0;
}

const ScreenArea& screenArea(int a) {
  static const ScreenArea none{};
  if (a < 0 || a >= areaCount) return none;
  return area(a);
}
int areaWindow(int a) { return screenArea(a).window; }
bool areaShown(int a) { return screenArea(a).shown; }

std::string windowName(int h) {
  if (h < 0 || h >= windowNameSlots) return {};
  return st.names[static_cast<std::size_t>(h)];
}

int firstFrameWindow() { return st.firstFrame; }

int findCounterWidth(int m) {
  int w = 6;
  for (int rest = m; rest >= 10; rest /= 10) w += 2;
  return w;
}

void computeLayout() {
  const DisplayPrefs& p = displayPrefs();
  int r = screen::screenRows();
  int u = usableWidth();
  int w = findCounterWidth(textbase::findCount());
  auto set = [&](int a, int row, int col, int h, int wd, uint8_t attr) {
    ScreenArea& x = area(a);
    x.row = static_cast<int16_t>(row);
    x.column = static_cast<int16_t>(col);
    x.height = static_cast<int16_t>(h);
    x.width = static_cast<int16_t>(wd);
    x.frameAttr = attr;
    x.textAttr = attr;
    x.border = 0;
  };
  set(backtrackArea, 1, 1, 1, 3, p.builtInColor);
  set(homewardArea, 1, 4, 1, 3, p.builtInColor);
  set(nameArea, 1, 7, 1, u - 6, p.messageColor);
  set(previousArea, 1, u - w - 5, 1, 3, p.builtInColor);
  set(findArea, 1, u - w - 2, 1, w, p.builtInColor);
  set(nextArea, 1, u - 2, 1, 3, p.builtInColor);
  set(backArea, 2, 1, r - 2, u, p.textColor);
  set(textArea, 2, 1, r - 2, u, p.textColor);
  set(commandArea, r, 1, 1, u, p.messageColor);
  set(elevatorArea, 1, screen::screenColumns() - 2, r, elevatorColumns, p.elevatorColor);
}

void openLayout() {
  screen::setElevatorColour(displayPrefs().elevatorColor);
  screen::setElevator(true);
  screen::resetWindows();
  for (ScreenArea& a : st.area) {
    a.window = -1;
    a.shown = false;
  }
  computeLayout();
  openArea(backtrackArea);
  buttonChar(backtrackArea, leftTriangle);
  openArea(homewardArea);
  buttonChar(homewardArea, upTriangle);
  openArea(nameArea);
  openArea(commandArea);
  screen::setWindowCursor(1);
  area(elevatorArea).shown = true;
  for (std::string& n : st.names) n.clear();
  st.firstFrame = -1;
  st.relayout = false;
  area(backArea).shown = false;
  area(textArea).shown = false;
  const ScreenArea& t = area(textArea);
  ScreenArea& b = area(backArea);
  b.row = 2;
  b.column = 1;
  b.height = static_cast<int16_t>(screen::screenRows() - 2);
  b.width = static_cast<int16_t>(usableWidth());
  b.textAttr = b.frameAttr = displayPrefs().textColor;
  b.border = 0;
  (void)t;
}

void requestRelayout() { st.relayout = true; }

void drawFrame() {
  bool firstGone = st.firstFrame < 1 || st.firstFrame > screen::windowCount();
  if (firstGone || st.relayout) openLayout();
  if (st.firstFrame >= 1)
    while (screen::windowCount() > st.firstFrame) screen::removeWindow();
  forgetClosed(backArea);
  forgetClosed(textArea);
  for (int a : {previousArea, findArea, nextArea}) {
    forgetClosed(a);
    area(a).shown = false;
  }

  int cur = textbase::currentFrame();
  const textbase::Published& pub = textbase::published();
  int16_t bg = pub.backgroundText;
  bool haveBackground = !pub.backgroundName.empty() && bg != 0 && base::isList(bg);
  ScreenArea& back = area(backArea);
  ScreenArea& text = area(textArea);
  ScreenArea want = back;  // without a background the text takes the back window's place
  want.window = text.window;
  want.shown = text.shown;
  if (haveBackground) {
    want = placeOverBackground(bg);
  } else {
    dropBackgroundCopy();
  }

  // What the new frame needs and what the previous one left, as bits: the windows of the
  // previous frame are reused where they can be, so that unchanged windows are not redrawn.
  constexpr int needsBack = 1;  // the new frame has a background, so a back window
  constexpr int hadText = 2;    // a text window was shown before
  constexpr int hadBack = 4;    // a back window was shown before
  const int windows = (haveBackground ? needsBack : 0) | (text.shown ? hadText : 0) | (back.shown ? hadBack : 0);
  auto openText = [&]() {
    text.row = want.row;
    text.column = want.column;
    text.height = want.height;
    text.width = want.width;
    text.textAttr = text.frameAttr = displayPrefs().textColor;
    text.border = 0;
    openArea(textArea);
  };
  switch (windows) {
    case 0:
      // Nothing shown yet and no background: the text window alone.
      openText();
      break;
    case needsBack:
      // Nothing shown yet: the back window, then the text window over it.
      openArea(backArea);
      openText();
      break;
    case hadText:
      // A frame without a background after another: its text window stays.
      break;
    case needsBack | hadText:
      // A background comes where there was none: the old text window becomes the back
      // window, and a new text window opens over it.
      back.window = text.window;
      back.shown = true;
      openText();
      break;
    case hadBack:
      // The background goes and no text window was shown: the back window becomes the
      // text window.
      text = back;
      back.shown = false;
      break;
    case needsBack | hadBack:
      // The back window stays; a text window opens over it.
      openText();
      break;
    case hadText | hadBack: {
      // The background goes: the back window becomes the text window, and the text window
      // that was over it closes.
      if (text.window == screen::windowCount()) screen::removeWindow();
      text = back;
      back.shown = false;
      break;
    }
    case needsBack | hadText | hadBack: {
      // A background again: the back window stays, and the text window too when its place
      // has not changed; otherwise it closes and a new one opens.
      ScreenArea probe = text;
      probe.row = want.row;
      probe.column = want.column;
      probe.height = want.height;
      probe.width = want.width;
      if (!sameGeometry(probe, text)) {
        if (text.window == screen::windowCount()) screen::removeWindow();
        openText();
      }
      break;
    }
  }
  if (!haveBackground) back.shown = false;
  // Everything above the text window belongs to this frame's display (the counter and its
  // buttons) and goes when the next frame is placed; the back window lies below it.
  st.firstFrame = text.window;
  screen::activeWindow(text.window);
  int margin = screen::screenRows() - 3;
  screen::setMargins(margin, margin);

  showFrameName();
  showFindPosition();
  if (cur >= 0 && textbase::frameOpen(cur)) {
    int16_t list = textbase::frameHandle(cur).textList;
    if (back.shown && haveBackground) showList(back.window, st.backShown, true);
    if (list != 0 && base::isList(list)) {
      showList(text.window, list, false);
      repaintFrameMarks();
      screen::showElevator(text.window, list);
    }
  }
  screen::activeWindow(text.window);
  refillNames();
  if (!back.shown) back.window = text.window;
  st.indicatorDue = true;
  showTextIndicator();
  screen::activeWindow(text.window);
}

void showFrameName() {
  ScreenArea& a = area(nameArea);
  if (!a.shown || a.window < 1 || a.window > screen::windowCount()) return;
  std::string title = textbase::published().name;
  int cur = textbase::currentFrame();
  if (cur >= 0 && textbase::frameOpen(cur) && textbase::validTextbase(textbase::frameHandle(cur).textbase))
    title = textbase::textbaseRecord(textbase::frameHandle(cur).textbase).name + "." + title;
  if (title.empty() || textbase::published().name.empty()) return;
  screen::pushWindow();
  screen::activeWindow(a.window);
  screen::clearWindow();
  screen::setJustify(screen::justifyCentre, 1, screen::interiorWidth());
  screen::gotoXY(1, 1);
  screen::writeWindowText(title);
  screen::setJustify(screen::justifyLeft, 1, screen::interiorWidth());
  screen::popWindow();
}

void showFindPosition() {
  int m = textbase::findCount();
  int n = 0;
  if (m > 0) {
    base::pushList();
    base::activeList(textbase::findList());
    n = base::whichLine();
    base::popList();
  }
  std::array<int, 3> areas{previousArea, findArea, nextArea};
  for (int a : areas) {
    forgetClosed(a);
    area(a).shown = false;
  }
  if (m <= 1) return;
  int w = findCounterWidth(m);
  int u = usableWidth();
  ScreenArea& prev = area(previousArea);
  ScreenArea& count = area(findArea);
  ScreenArea& next = area(nextArea);
  bool reuse = count.window >= 1 && count.window <= screen::windowCount() && count.width == w &&
               prev.window >= 1 && next.window >= 1 && next.window <= screen::windowCount();
  screen::pushWindow();
  if (!reuse) {
    // Windows left from an earlier counter go first when they are on top.
    if (next.window >= 1 && next.window == screen::windowCount() && count.window == next.window - 1 &&
        prev.window == count.window - 1) {
      screen::removeWindow();
      screen::removeWindow();
      screen::removeWindow();
    }
    const DisplayPrefs& p = displayPrefs();
    prev.row = count.row = next.row = 1;
    prev.height = count.height = next.height = 1;
    prev.column = static_cast<int16_t>(u - w - 5);
    prev.width = 3;
    count.column = static_cast<int16_t>(u - w - 2);
    count.width = static_cast<int16_t>(w);
    next.column = static_cast<int16_t>(u - 2);
    next.width = 3;
    for (int a : areas) area(a).textAttr = area(a).frameAttr = p.builtInColor;
    for (int a : areas) openArea(a);
  }
  for (int a : areas) area(a).shown = true;
  buttonChar(previousArea, n > 1 ? leftTriangle : rightTriangle);
  buttonChar(nextArea, n < m ? rightTriangle : leftTriangle);
  screen::activeWindow(count.window);
  screen::clearWindow();
  screen::gotoXY(1, 1);
  screen::writeWindowText(std::to_string(n) + " of " + std::to_string(m));
  screen::popWindow();
  refillNames();
}

void requestTextIndicator() { st.indicatorDue = true; }

void showTextIndicator() {
  int cur = textbase::currentFrame();
  if (!st.indicatorDue) return;
  if (cur < 0 || !textbase::frameOpen(cur)) return;
  int16_t list = textbase::frameHandle(cur).textList;
  const ScreenArea& c = area(commandArea);
  const ScreenArea& t = area(textArea);
  if (list == 0 || !base::isList(list) || !c.shown || !t.shown) return;
  if (c.window < 1 || c.window > screen::windowCount() || t.window < 1 || t.window > screen::windowCount()) return;
  screen::pushWindow();
  screen::activeWindow(c.window);
  screen::clearWindow();
  if (base::listView(list).top >= 0) {
    base::pushList();
    base::activeList(list);
    bool empty = base::nrLines() <= 1;
    base::popList();
    if (empty) screen::writeWindowText("empty");
  }
  screen::popWindow();
  st.indicatorDue = false;
}

void repaintFrameMarks() {
  int text = areaWindow(textArea);
  if (text < 0 || screen::whichWindow() != text || !areaShown(textArea)) return;
  int row = screen::outputRow(), column = screen::outputColumn();
  int back = areaWindow(backArea);
  int16_t backList = backgroundList();
  if (areaShown(backArea) && back >= 0 && back != text && screen::isWindowOpen(back) && backList != 0 &&
      base::isList(backList)) {
    base::pushList();
    screen::activeWindow(back);
    base::activeList(backList);
    paintFrameMarks(textbase::backgroundHandle, 1, 1);
    screen::activeWindow(text);
    base::popList();
  }
  paintMarks(row, column);
  screen::gotoXY(row, column);
  showFindPosition();
  screen::activeWindow(text);
}

}  // namespace display
