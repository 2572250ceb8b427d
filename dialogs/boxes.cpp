// Message boxes and pop-up menus. The box is centred for an 80-column screen; the menu is moved
// up and left until it fits. Both keep the screen under them (the window manager's save-under)
// and give back the cursor where they found it.
#include "dialogs/boxes.h"

#include <algorithm>
#include <string>
#include <vector>

#include "base/errors.h"
#include "base/strings.h"
#include "dialogs/colours.h"
#include "dialogs/input.h"
#include "screen/keycodes.h"
#include "screen/mouse.h"
#include "screen/screen.h"
#include "screen/windows.h"

namespace dialogs {

namespace {

constexpr int maxAnswerRecord = 40;  // the answers together, less their delimiters
constexpr int maxAnswers = 32;
constexpr int maxAnswer = 13;
constexpr int maxMenuLabel = 64;

struct MenuItem {
  int code = 0;       // what choosing the item returns
  std::string label;  // the text shown, at most 64 characters
};

// After a click in the menu: until its button is up.
void waitForButtonsUp() {
  int b = 1, c = 0, r = 0;
  while (b != 0) {
    screen::readMouse(b, c, r);
    if (b != 0) idleWait(-1);
  }
}

char upperChar(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

int reverseOf(int attr) { return screen::makeAttr(screen::background(attr), screen::foreground(attr)); }

bool choosable(const std::string& label) {
  return label.empty() || !base::isDelimiter(label.front());
}

std::vector<MenuItem> parseItems(std::string_view items) {
  std::vector<MenuItem> out;
  int n = base::fieldCount(items);
  for (int i = 1; i <= n; ++i) {
    MenuItem m;
    m.code = i;
    m.label = base::field(items, i);
    std::size_t colon = m.label.find(':');
    if (colon != std::string::npos && !m.label.empty() && m.label.front() >= '0' && m.label.front() <= '9') {
      int code = 0;
      for (std::size_t k = 0; k < colon && m.label[k] >= '0' && m.label[k] <= '9'; ++k)
        code = std::min(code * 10 + (m.label[k] - '0'), 0xFFFF);
      m.code = code;
      m.label.erase(0, colon + 1);
    }
    if (m.label.size() > maxMenuLabel) m.label.resize(maxMenuLabel);
    out.push_back(std::move(m));
  }
  return out;
}

}  // namespace

int askAnswer(std::string_view message, std::string_view answers) {
  const int n = std::min(base::fieldCount(answers), maxAnswers);
  std::vector<std::string> labels;
  int total = 0;
  for (int i = 1; i <= base::fieldCount(answers); ++i) total += static_cast<int>(base::field(answers, i).size());
  if (total > maxAnswerRecord) base::fail(171, "Answer record length > 40");
  int longest = 0;
  for (int i = 1; i <= n; ++i) {
    std::string a = base::field(answers, i);
    if (a.size() > maxAnswer) base::fail(172, "Answer field " + std::to_string(i) + " size > 13");
    longest = std::max(longest, static_cast<int>(a.size()));
    labels.push_back(std::move(a));
  }
  if (n == 0) return 0;
  std::string text(message.substr(0, 255));
  const int b = longest + 4;
  // Centred as on an 80-column screen, moved left and up as far as a smaller screen needs to
  // hold the box; never wider than the screen.
  const int usable = std::max(1, screen::usableColumns());
  const int width = std::min(std::max(std::min(64, static_cast<int>(text.size())), (b + 2) * n) + 4, usable);
  const int left = std::clamp(40 - width / 2, 1, usable - width + 1);
  const int top = std::clamp(9, 1, std::max(1, screen::usableRows() - 7 + 1));
  const int savedRow = screen::cursorRow(), savedCol = screen::cursorColumn();
  const DialogColours& dc = dialogColours();

  screen::openWindow(top, left, 7, width, dc.dialog[0], dc.dialog[1], 2);
  const int box = screen::whichWindow();
  screen::setWindowCursor(0);
  // A message longer than the box is wide goes on over the box's second line, so that a
  // reason at its end is read, not cut off: broken at a blank where the rest then fits, else
  // where the first line is full.
  std::string rest;
  const auto line = static_cast<std::size_t>(width - 4);
  if (text.size() > line) {
    std::size_t cut = text.rfind(' ', line);
    if (cut == std::string::npos || cut == 0 || text.size() - cut - 1 > line) cut = line;
    rest = text.substr(cut);
    text.resize(cut);
    base::trimBlanks(rest);
  }
  screen::gotoXY(1, 1);
  screen::writeWindowText(" " + text);
  if (!rest.empty()) {
    screen::gotoXY(2, 1);
    screen::writeWindowText(" " + rest);
  }
  std::vector<int> buttons;
  const int boxLeft = screen::windowInfo(box).left;
  for (int i = 0; i < n; ++i) {
    screen::openWindow(top + 3, boxLeft + 3 + i * (b + 2), 3, b, dc.dialog[2], dc.dialog[3], 2);
    buttons.push_back(screen::whichWindow());
    screen::gotoXY(1, (b - 2 - static_cast<int>(labels[static_cast<std::size_t>(i)].size())) / 2 + 1);
    screen::writeWindowText(labels[static_cast<std::size_t>(i)]);
  }

  int selected = 1;
  int chosen = 0;
  while (chosen == 0) {
    screen::activeWindow(buttons[static_cast<std::size_t>(selected - 1)]);
    screen::setWindowCursor(1);
    screen::gotoXY(1, 2);
    Event ev = readEvent(false, false);
    int k = ev.key;
    if (k == screen::keyLineUp || k == screen::keyLeft || k == screen::keyF7) {
      selected = std::max(1, selected - 1);
    } else if (k == screen::keyRight || k == screen::keyLineDown || k == screen::keyF8) {
      selected = std::min(n, selected + 1);
    } else if (k == screen::keyEnter || k == screen::keyF9) {
      chosen = selected;
    } else if (k > 0) {
      for (int i = 0; i < n && chosen == 0; ++i) {
        const std::string& a = labels[static_cast<std::size_t>(i)];
        if (!a.empty() && upperChar(a.front()) == upperChar(static_cast<char>(k))) chosen = i + 1;
      }
      if (chosen == 0 && k >= '1' && k < '1' + n) chosen = k - '0';
    } else if (k < 0) {
      for (int i = 0; i < n; ++i)
        if (ev.window == buttons[static_cast<std::size_t>(i)]) chosen = i + 1;
    }
  }
  for (int i = 0; i <= n; ++i) screen::removeWindow();
  screen::setCursorPos(savedCol, savedRow);
  return chosen;
}

int popupMenu(int row, int column, int attr, std::string_view items) {
  waitForRelease();
  std::vector<MenuItem> menu = parseItems(items);
  const int n = static_cast<int>(menu.size());
  if (n == 0) return 0;
  int width = 0;
  for (const MenuItem& m : menu) width = std::max(width, static_cast<int>(m.label.size()));
  column = std::clamp(column, 1, std::max(1, screen::usableColumns() - width - 1));
  row = std::clamp(row, 1, std::max(1, screen::screenRows() - n - 1));
  const int reverse = reverseOf(attr);
  screen::openWindow(row, column, n + 2, width + 2, attr, attr, 4);
  screen::setWindowCursor(0);
  const screen::Window& w = screen::windowInfo(screen::whichWindow());
  auto draw = [&](int i, int a) {
    std::string s = menu[static_cast<std::size_t>(i - 1)].label;
    s.resize(static_cast<std::size_t>(width), ' ');
    screen::writeText(w.top + i, w.left + 1, a, s);
  };
  for (int i = 1; i <= n; ++i) draw(i, i == 1 ? reverse : attr);

  int current = 1;
  int result = -1;
  int lastCol = -1, lastRow = -1;  // where the pointer was; -1 until first read
  screen::showMouse();
  auto moveTo = [&](int i) {
    i = std::clamp(i, 1, n);
    if (i == current) return;
    draw(current, attr);
    current = i;
    draw(current, reverse);
  };
  auto choose = [&](int i) {
    if (choosable(menu[static_cast<std::size_t>(i - 1)].label)) result = menu[static_cast<std::size_t>(i - 1)].code;
  };
  while (result < 0) {
    if (inputAvailable()) {
      int k = readKey();
      if (keyFlags().textKey || k == screen::keyF7 || k == screen::keyF8) {
        if (k == screen::keyLineUp || k == screen::keyF7) moveTo(current - 1);
        if (k == screen::keyLineDown || k == screen::keyF8) moveTo(current + 1);
        screen::setMousePos(w.left + 1, w.top + current);
        lastCol = w.left + 1;
        lastRow = w.top + current;
      } else if (k == screen::keyEnter || k == screen::keyF9) {
        choose(current);
      } else if (k > 48 && k <= 48 + n) {
        choose(k - 48);
      } else if (screen::isFunctionKey(k)) {
        result = k;
      } else if (k == screen::keyEscape) {
        result = 0;
      }
      continue;
    }
    int b = 0, c = lastCol, r = lastRow;
    screen::readMouse(b, c, r);
    bool over = r > w.top && r < w.top + w.height - 1 && c > w.left && c < w.left + w.width - 1;
    // The pointer picks an item when it moves onto it or clicks it: a terminal reports no
    // pointer until the mouse is used, so where it last was says nothing.
    if (over && (b != 0 || (lastCol >= 0 && (c != lastCol || r != lastRow)))) moveTo(r - w.top);
    lastCol = c;
    lastRow = r;
    if (b != 0) {
      if (over) choose(current);
      else result = 0;
      waitForButtonsUp();
      continue;
    }
    idleWait(-1);
  }
  screen::hideMouse();
  screen::removeWindow();
  return result;
}

}  // namespace dialogs
