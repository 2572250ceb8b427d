// The reader's adapters to the dialogs and the display: each operation puts what the reader
// has (the command line in the command window, an entry the user may cancel, the hilite pick
// as a number) into the form the module takes, or joins the few calls one step needs.
#include "reader/ui.h"

#include <algorithm>

#include "base/lists.h"
#include "dialogs/filedialog.h"
#include "dialogs/forms.h"
#include "display/engine.h"
#include "display/layout.h"
#include "display/marks.h"
#include "screen/keycodes.h"
#include "screen/screen.h"
#include "screen/windows.h"
#include "textbase/frames.h"

namespace reader {

int commandLine(std::string& text) {
  int w = display::areaWindow(display::commandArea);
  if (w <= 0 || !screen::isWindowOpen(w)) return screen::keyEscape;
  screen::pushWindow();
  screen::activeWindow(w);
  screen::clearWindow();
  screen::writeWindowText(std::string("\x10 "));
  int width = std::max(1, screen::interiorWidth() - 2);
  int key = screen::keyEscape;
  int attr = screen::windowAttr();
  text = dialogs::lineInput("", std::min(width, 255), attr, attr, key);
  screen::clearWindow();
  screen::popWindow();
  return key;
}

bool entryDialog(std::string_view title, std::string_view prompt, std::string& text) {
  int key = screen::keyEscape;
  std::string heading(title.empty() ? prompt : title);
  std::string answer = dialogs::askForm("", text, heading, key);
  if (key == screen::keyEscape || key < 0) return false;
  text = answer;
  return true;
}

bool entryForm(std::string_view title, std::string_view fields, std::string& record) {
  int key = screen::keyEscape;
  std::string answer = dialogs::askForm(fields, record, title, key);
  if (key == screen::keyEscape || key < 0) return false;
  record = answer;
  return true;
}

bool fileDialog(std::string_view title, std::string_view pattern, std::string& name) {
  name = dialogs::fileDialog(title, pattern);
  return !name.empty();
}

int shownTextList() {
  int n = textbase::displayFrame();
  if (n < 1 || !textbase::frameOpen(n)) return 0;
  int h = textbase::frameHandle(n).textList;
  return h != 0 && base::isList(h) ? h : 0;
}

namespace {

// Makes the text window active and pushes the active list for the frame text (popList
// after); false, with nothing changed, when no frame text is shown.
bool enterFrameText(int& window, int& list) {
  window = display::areaWindow(display::textArea);
  list = shownTextList();
  if (window <= 0 || !screen::isWindowOpen(window) || list == 0) return false;
  screen::activeWindow(window);
  base::pushList();
  base::activeList(list);
  return true;
}

}  // namespace

void redrawText() {
  int w = 0, list = 0;
  if (!enterFrameText(w, list)) return;
  display::redrawView(true);
  display::repaintFrameMarks();
  screen::showElevator(w, list);
  base::popList();
}

void showTextCursor() {
  int w = 0, list = 0;
  if (!enterFrameText(w, list)) return;
  bool sideways = display::outOfHorizontalView();
  const base::ListView& v = base::activeView();
  if (!sideways) screen::gotoXY(v.row, v.column - screen::textStart() + 1);
  base::popList();
  if (sideways) redrawText();
}

void refreshCommandWindow() {
  display::requestTextIndicator();
  display::showTextIndicator();
}

bool writeCommandRow(std::string_view text) {
  int w = display::areaWindow(display::commandArea);
  if (w <= 0 || !screen::isWindowOpen(w) || !display::areaShown(display::commandArea)) return false;
  screen::pushWindow();
  screen::activeWindow(w);
  screen::clearWindow();
  screen::gotoXY(1, 1);
  screen::writeWindowText(text.substr(0, static_cast<std::size_t>(std::max(0, screen::interiorWidth()))));
  screen::popWindow();
  return true;
}

void setBlock(int firstLine, int firstColumn, int lastLine, int lastColumn) {
  if (shownTextList() == 0) return;
  display::setBlock(firstLine, firstColumn, lastLine, lastColumn);
}

int pickHilite() {
  bool inside = false;
  int colour = display::pickHiliteColour(inside);
  return inside && colour >= 0 && colour < display::hiliteColours ? colour + 1 : 0;
}

}  // namespace reader
