// Mark commands. Owns nothing between calls: the block lives in the text list's region and
// in the find-list entry, the marks in the frame manager's table, the index entries in the
// textbase. Invariants: a mark is stored only when every field fits its slot byte; an index
// entry is added only for a slot that was stored (or, for an XRef, with mark 0 when no slot
// was wanted); the list position and the active window are the same after a command as
// before it.
#include "display/marks.h"

#include <algorithm>
#include <string>

#include "base/lists.h"
#include "base/strings.h"
#include "dialogs/boxes.h"
#include "dialogs/colours.h"
#include "dialogs/forms.h"
#include "dialogs/input.h"
#include "display/engine.h"
#include "display/layout.h"
#include "display/names.h"
#include "display/prefs.h"
#include "screen/keycodes.h"
#include "screen/mouse.h"
#include "screen/screen.h"
#include "screen/windows.h"
#include "store/keys.h"
#include "textbase/causes.h"
#include "textbase/framefile.h"
#include "textbase/frames.h"
#include "textbase/history.h"

namespace display {
namespace {

constexpr int pickerRows = 20;
constexpr int pickerColumns = 47;
constexpr int pickerBorder = 4;
constexpr uint8_t usedMarker = 16;
constexpr uint8_t selectionMarker = 17;
constexpr std::size_t referenceLimit = 40;

void notice(std::string_view message) { dialogs::askAnswer(message, "|Continue"); }

// Tells the user why the index took no entry for the mark just made (the last error of
// addFrameKey or saveFrameWithKey); false when it took it. A word's references and a colour's
// hilites run out after store::keySuffixes.
bool indexRefused(std::string_view mark, std::string_view many) {
  int error = textbase::lastError();
  if (error == 0) return false;
  std::string message = "Can't make " + std::string(mark) + ": ";
  if (error == store::resKeyPresent) {
    message += std::to_string(store::keySuffixes) + " " + std::string(many) + " already";
  } else {
    message += textbase::saveFailureText(error);
  }
  notice(message);
  return true;
}

// Saves the frame with the mark n just made and adds its index entry kind + key with it, so
// that the entry names the mark as stored, in the files it was stored in; when the save fails
// the user is told and the mark goes again (false). Whether the entry was added is the last
// error.
bool savedWith(int n, std::string_view mark, int kind, std::string_view key) {
  int error = textbase::saveFrameWithKey(kind, key, n);
  if (error == 0) return true;
  textbase::deleteMark(n);
  notice("Can't make " + std::string(mark) + ": " + textbase::saveFailureText(error));
  return false;
}

// The save right after marks were taken out answered error: the user is told at once why it
// did not happen. The change stays on the frame, and leaving the frame saves it (or says why
// not) again.
void tellUnsaved(int error) {
  if (error != 0) notice(textbase::saveFailureText(error) + "; changes not saved");
}

int frameTextList() {
  int cur = textbase::currentFrame();
  if (cur < 0 || !textbase::frameOpen(cur)) return 0;
  int h = textbase::frameHandle(cur).textList;
  return base::isList(h) ? h : 0;
}

// The block: the text list's region, whose end column is the column just after the block
// (the copy the frame remembers ends one column earlier). lastColumn here is the block's last
// column itself, as marks store theirs.
struct Block {
  int firstLine = 0, firstColumn = 0, lastLine = 0, lastColumn = 0;
};

Block block() {
  Block b;
  int h = frameTextList();
  if (h == 0) return b;
  base::pushList();
  base::activeList(h);
  base::getRegion(b.firstLine, b.firstColumn, b.lastLine, b.lastColumn);
  base::popList();
  --b.lastColumn;
  return b;
}

bool fitsSlot(const textbase::Mark& m) {
  return m.startColumn >= 0 && m.startColumn <= maxSlotStartColumn && m.span >= 0 && m.span <= maxSlotByte &&
         m.endColumn >= 0 && m.endColumn <= maxSlotByte && m.startLine >= 1 && m.startLine <= 32767;
}

// The text window made active with the frame text, for painting; false when it is not there.
bool enterTextWindow() {
  int w = areaWindow(textArea);
  int h = frameTextList();
  if (w < 1 || w > screen::windowCount() || h == 0 || !areaShown(textArea)) return false;
  screen::activeWindow(w);
  base::activeList(h);
  return true;
}

textbase::TextbaseHandle frameTextbase() { return textbase::frameHandle(textbase::currentFrame()).textbase; }

// Paints a sweep of window rows: from (sr, sc) to (er, ec) as a text flow in window cells.
void paintSweep(int sr, int sc, int er, int ec, int attr) {
  const base::ListView& v = base::activeView();
  int w = screen::interiorWidth();
  int h = screen::interiorHeight();
  const screen::Window& win = screen::windowInfo(screen::whichWindow());
  int b = win.border != 0 ? 1 : 0;
  for (int r = sr; r <= er && r <= h; ++r) {
    int from = r == sr ? sc : 1;
    int to = r == er ? ec : w;
    int n = v.top + r - 1;
    std::string text;
    if (n >= 1 && n <= base::nrLines()) {
      base::callLine(n);
      text.assign(base::lineText());
      base::retLine();
    }
    for (int c = std::max(from, 1); c <= std::min(to, w); ++c) {
      std::size_t k = static_cast<std::size_t>(screen::textStart() + c - 2);
      char ch = k < text.size() ? text[k] : ' ';
      screen::writeCell(win.top + b + r - 1, win.left + b + c - 1, attr, static_cast<uint8_t>(ch));
    }
  }
}

void putCursorBack() {
  const base::ListView& v = base::activeView();
  screen::gotoXY(v.row, v.column - screen::textStart() + 1);
}

}  // namespace

std::string hiliteName(int code) {
  std::string n = std::to_string(code + 1);
  if (n.size() < 2) n.insert(0, 2 - n.size(), ' ');
  return "Hilite" + n;
}

bool sweepBlock(int row, int column) {
  if (!displayPrefs().makeMarks || screen::noMouse()) return false;
  base::pushList();
  screen::pushWindow();
  if (!enterTextWindow()) {
    screen::popWindow();
    base::popList();
    return false;
  }
  base::ListView& v = base::activeView();
  int attr = screen::windowAttr();
  int h = screen::interiorHeight();
  int w = screen::interiorWidth();
  const screen::Window& win = screen::windowInfo(screen::whichWindow());
  int b = win.border != 0 ? 1 : 0;
  int sr = std::clamp(row, 1, h), sc = std::clamp(column, 1, w);
  int er = sr, ec = sc;
  screen::showMouse();
  base::callLine(base::whichLine());
  int shape = screen::cursorShape();
  screen::setCursorShape(0);
  paintSweep(sr, sc, er, ec, displayPrefs().marksColor);
  while (true) {
    int buttons = 0, mc = 0, mr = 0;
    screen::readMouse(buttons, mc, mr);
    if (buttons == 0) break;
    int r = std::clamp(mr - win.top - b + 1, 1, h);
    int c = std::clamp(mc - win.left - b + 1, 1, w);
    if (r < sr) r = sr, c = sc;
    if (r == sr && c < sc) c = sc;
    if (r != er || c != ec) {
      paintSweep(sr, sc, er, ec, attr);
      er = r;
      ec = c;
      paintSweep(sr, sc, er, ec, displayPrefs().marksColor);
    }
    dialogs::idleWait(-1);
  }
  paintSweep(sr, sc, er, ec, attr);
  screen::setCursorShape(shape);
  base::retLine();
  screen::hideMouse();
  int firstLine = std::min(v.top + sr - 1, base::nrLines());
  int lastLine = std::min(v.top + er - 1, base::nrLines());
  int firstColumn = screen::textStart() + sc - 1;
  int lastColumn = screen::textStart() + ec - 1;
  bool forward = lastLine > firstLine || (lastLine == firstLine && lastColumn >= firstColumn);
  if (forward && firstLine > 0) {
    // The block holds what the sweep showed: it ends after the cell the pointer was let go
    // on. A sweep that never left its first cell selects nothing.
    bool moved = er != sr || ec != sc;
    setBlock(firstLine, firstColumn, lastLine, moved ? lastColumn + 1 : firstColumn);
    if (moved) dialogs::pushCommand("^KN~cF4~");
  }
  putCursorBack();
  screen::popWindow();
  base::popList();
  return true;
}

void setBlock(int firstLine, int firstColumn, int lastLine, int lastColumn) {
  int h = frameTextList();
  if (h == 0) return;
  base::pushList();
  base::activeList(h);
  base::setRegion(firstLine, firstColumn, lastLine, lastColumn);
  textbase::FindEntry entry;
  if (textbase::currentFindEntry(entry)) {
    screen::pushWindow();
    bool shown = enterTextWindow();
    const DisplayPrefs& p = displayPrefs();
    // What is painted is the copy the frame remembers, which ends on the block's last column.
    if (shown && entry.regionLine > 0)
      paintRegion(true, p.textColor, entry.regionLine, entry.regionSpan, entry.regionColumn, entry.regionEndColumn);
    entry.regionLine = static_cast<int16_t>(firstLine);
    entry.regionSpan = static_cast<int16_t>(firstLine > 0 ? lastLine - firstLine : 0);
    entry.regionColumn = static_cast<int16_t>(firstColumn);
    entry.regionEndColumn = static_cast<int16_t>(firstLine > 0 ? lastColumn - 1 : 0);
    if (shown && firstLine > 0) paintRegion(true, p.editColor, firstLine, lastLine - firstLine, firstColumn, lastColumn - 1);
    base::pushList();
    base::activeList(textbase::findList());
    base::putLine(textbase::encodeFindEntry(entry));
    base::popList();
    if (shown) putCursorBack();
    screen::popWindow();
  }
  base::popList();
}

int pickHiliteColour(bool& inside) {
  inside = false;
  const DisplayPrefs& p = displayPrefs();
  screen::openWindow(0, 0, pickerRows, pickerColumns, 0x07, 0x07, pickerBorder);
  int picker = screen::windowCount();
  screen::borderText(screen::topEdge, screen::justifyLeft, "Pick outside menu to escape");
  textbase::TextbaseHandle tb = frameTextbase();
  int attr = screen::windowAttr();
  for (int k = 0; k < 4; ++k)
    for (int j = 0; j < 16; ++j) {
      int code = 16 * k + j;
      std::string name = hiliteName(code);
      bool used = textbase::validTextbase(tb) && textbase::keyExists(tb, textbase::keyAsGiven, name);
      screen::gotoXY(j + 2, 11 * k + 2);
      screen::setWindowAttr(p.editColor);
      screen::writeWindowText(std::string(1, static_cast<char>(used ? usedMarker : ' ')));
      screen::setWindowAttr(hiliteAttr(code));
      screen::writeWindowText(name);
    }
  screen::setWindowAttr(attr);
  screen::setWindowCursor(1);
  // The selection the keys move: an arrow after its label in the picker's own colours (a
  // label may be drawn in a colour that does not show on its background), and the cursor.
  int k = 0, j = 0;
  auto mark = [&](bool on) {
    screen::gotoXY(j + 2, 11 * k + 11);
    screen::writeWindowChar(on ? selectionMarker : ' ');
    if (on) screen::gotoXY(j + 2, 11 * k + 3);
  };
  int code = -1;
  while (code < 0) {
    mark(true);
    dialogs::Event e = dialogs::readEvent(false, false);
    int key = e.key;
    if (key == screen::keyLineUp || key == screen::keyLineDown || key == screen::keyLeft ||
        key == screen::keyRight || key == screen::keyHome || key == screen::keyEnd) {
      mark(false);
      if (key == screen::keyLineUp) j = std::max(0, j - 1);
      if (key == screen::keyLineDown) j = std::min(15, j + 1);
      if (key == screen::keyLeft) k = std::max(0, k - 1);
      if (key == screen::keyRight) k = std::min(3, k + 1);
      if (key == screen::keyHome) j = 0;
      if (key == screen::keyEnd) j = 15;
      continue;
    }
    if (key == screen::keyEnter || key == screen::keyF9) {
      inside = true;
      code = 16 * k + j;
      break;
    }
    if (key == screen::keyEscape) {
      code = 16 * k + j;
      break;
    }
    // A click, or any other key: the pointer's place at the time decides, and a choice made
    // outside the picker escapes.
    int row = e.row, col = e.col;
    int under = e.window;
    if (key >= 0) {
      int buttons = 0, mc = 0, mr = 0;
      screen::readMouse(buttons, mc, mr);
      row = mr;
      col = mc;
      under = screen::noMouse() ? -1 : screen::windowAt(row, col);
    }
    inside = under == picker;
    code = 16 * (col <= 12 ? 0 : col <= 23 ? 1 : col <= 34 ? 2 : 3) + std::clamp(row - 2, 0, 15);
  }
  screen::removeWindow();
  return code;
}

void makeHilite() {
  const DisplayPrefs& p = displayPrefs();
  if (!p.makeHighlights) {
    notice("Can't make a Hilite");
    return;
  }
  bool inside = false;
  int code = pickHiliteColour(inside);
  if (!inside) return;
  Block b = block();
  if (b.firstLine <= 0 || b.lastLine <= 0 ||
      !(b.firstLine < b.lastLine || (b.firstLine == b.lastLine && b.lastColumn >= b.firstColumn)))
    return;
  int answer = dialogs::askAnswer("What kind of highlight?", "|Oops|Text|Rectangle");
  if (answer != 2 && answer != 3) return;
  displayPrefs().showHilites = true;
  bool rectangle = answer == 3;
  if (rectangle)
    code += 64;
  else
    normaliseRegion(frameTextList(), b.firstLine, b.firstColumn, b.lastLine, b.lastColumn);
  if (b.firstLine <= 0 || b.firstLine == noLimit) return;
  textbase::Mark m;
  m.kind = textbase::markHilite;
  m.id = code;
  m.startLine = b.firstLine;
  m.startColumn = b.firstColumn;
  m.span = b.lastLine - b.firstLine;
  m.endColumn = b.lastColumn;
  if (!fitsSlot(m) || m.startColumn < 1) {
    notice("Can't make a Hilite");
    return;
  }
  int n = textbase::addMark(m);
  if (n <= 0) {
    notice("Can't make a Hilite");
    return;
  }
  if (!rectangle) {
    // Saved first: the index names a mark by its number in the frame as stored.
    if (!savedWith(n, "a Hilite", textbase::keyAsGiven, hiliteName(code))) return;
    if (indexRefused("a Hilite", "hilites of that colour")) {
      textbase::deleteMark(n);
      tellUnsaved(textbase::saveFrame(false));
    }
  }
}

void makeXRef() {
  if (!displayPrefs().makeReferences) {
    notice("Can't make an XRef");
    return;
  }
  Block b = block();
  int h = frameTextList();
  if (h == 0 || b.firstLine <= 0) return;
  int l = b.firstLine, c = b.firstColumn, el = b.lastLine, ec = b.lastColumn;
  std::string proposed = nameAt(h, l, c, el, ec);
  if (proposed.size() > referenceLimit) proposed.resize(referenceLimit);

  const dialogs::DialogColours& dc = dialogs::dialogColours();
  std::string label = "Reference Value ";
  int width = static_cast<int>(label.size() + referenceLimit) + 3;
  screen::pushWindow();
  // The framed box of the other entry prompts: a border of its own, whatever is behind it.
  screen::openWindow(0, 0, 3, width, dc.loLite, dc.hiLite, 3);
  screen::gotoXY(1, 1);
  screen::writeWindowText(label);
  int key = 0;
  std::string answer = dialogs::lineInput(proposed, static_cast<int>(referenceLimit), dc.hiLite, dc.loLite, key);
  screen::removeWindow();
  screen::popWindow();
  if (key == screen::keyEscape || answer.empty()) return;

  textbase::Mark m;
  m.kind = textbase::markXRef;
  int mark = 0;
  std::string value = answer;
  if (answer == proposed) {
    m.startLine = b.firstLine;
    m.startColumn = b.firstColumn;
    m.span = b.lastLine - b.firstLine;
    m.endColumn = b.lastColumn;
  } else {
    if (value.size() > referenceLimit) value.resize(referenceLimit);
    if (b.firstLine >= 2) m.startLine = b.firstLine;
  }
  if (m.startLine > 0) {
    if (!fitsSlot(m)) {
      notice("Can't make an XRef");
      return;
    }
    mark = textbase::addMark(m);
    if (mark <= 0) {
      notice("Can't make an XRef");
      return;
    }
    if (!savedWith(mark, "an XRef", textbase::keyReference, value)) return;
  } else {
    textbase::addFrameKey(textbase::keyReference, value, 0);
  }
  if (indexRefused("an XRef", "references to that word") && mark > 0) {
    // The frame was saved with the mark: saved again without it, no XRef is left that no
    // search could find.
    textbase::deleteMark(mark);
    tellUnsaved(textbase::saveFrame(false));
  }
}

void makeButton() { notice("Can't make a Button"); }

void deleteMarks(int line, int column) {
  int h = frameTextList();
  int cur = textbase::currentFrame();
  if (h == 0 || line <= 0) return;
  base::pushList();
  base::activeList(h);
  base::gotoLine(line);
  base::popList();
  const DisplayPrefs& p = displayPrefs();
  screen::pushWindow();
  screen::openWindow(0, 0, 3, 18, p.loLiteColor, p.loLiteColor, 1);
  screen::gotoXY(1, 1);
  screen::writeWindowText(" Deleting Marks");
  bool removed = false;

  int n = textbase::markAt(textbase::markButton, line, column);
  if (n > 0) {
    textbase::Mark m = textbase::getMark(n);
    textbase::deleteMark(n);
    removed = true;
    std::string key = textbase::published().buttonName + std::string(1, static_cast<char>(m.id));
    int16_t saved = textbase::findList();
    textbase::setFindList(0);
    textbase::newFindList();
    textbase::findFrames(textbase::frameHandle(cur).textbase, textbase::keyButton, key);
    textbase::FindEntry e;
    if (textbase::findCount() >= 1 && textbase::currentFindEntry(e) && e.address.qualifier == -1)
      textbase::takeFrameForMove();
    base::removeList(textbase::findList());
    textbase::setFindList(saved);
  }
  // The index entries of the marks removed, and the numbers of the marks after them, change
  // with the save that writes the marks.
  n = textbase::markAt(textbase::markXRef, line, column);
  if (n > 0) {
    textbase::Mark m = textbase::getMark(n);
    int l = m.startLine, c = m.startColumn, el = m.startLine + m.span, ec = m.endColumn;
    if (!nameAt(h, l, c, el, ec).empty()) {
      textbase::deleteMark(n);
      removed = true;
    }
  }
  n = textbase::markAt(textbase::markHilite, line, column);
  if (n > 0) {
    textbase::deleteMark(n);
    removed = true;
  }
  int error = removed ? textbase::saveFrame(false) : 0;
  screen::removeWindow();
  screen::popWindow();
  tellUnsaved(error);
  dialogs::pushCommand("~cF1~");
}

std::string editRefusal(const TextEdit& e) {
  int cur = textbase::currentFrame();
  if (cur < 0 || !textbase::frameOpen(cur) || base::whichList() != frameTextList()) return {};
  int count = textbase::countMarks();
  for (int i = 1; i <= count; ++i) {
    textbase::Mark m = textbase::getMark(i);
    if (m.startLine <= 0) continue;
    if (!followMark(e, m)) {
      if (e.rewrap) return "A reflow would leave a mark over blanks";
      continue;
    }
    if (m.startColumn > maxSlotStartColumn) return "A mark can't start beyond column 127";
    if (m.endColumn > maxSlotByte || m.span > maxSlotByte || m.startLine + m.span > 32767)
      return "A mark can't end beyond column 255";
  }
  return {};
}

bool followEdit(const TextEdit& e) {
  int cur = textbase::currentFrame();
  int h = frameTextList();
  if (cur < 0 || !textbase::frameOpen(cur) || h == 0 || base::whichList() != h) return false;
  const DisplayPrefs& p = displayPrefs();
  bool paint = viewShown();
  int attr = screen::windowAttr();
  bool changed = false;
  // From the last mark back, so that removing one leaves the numbers still to be visited.
  for (int i = textbase::countMarks(); i >= 1; --i) {
    textbase::Mark m = textbase::getMark(i);
    if (m.startLine <= 0) continue;
    textbase::Mark moved = m;
    bool kept = followMark(e, moved);
    if (kept && moved.startLine == m.startLine && moved.startColumn == m.startColumn && moved.span == m.span &&
        moved.endColumn == m.endColumn)
      continue;
    if (paint) {
      bool flow = m.kind == textbase::markXRef || (m.kind == textbase::markHilite && m.id < 64);
      bool show = m.kind == textbase::markButton ? p.showButtons
                  : m.kind == textbase::markXRef ? p.showReferences
                                                 : p.showHighlights;
      if (show) paintRegion(flow, attr, m.startLine, m.span, m.startColumn, m.endColumn);
    }
    changed = true;
    if (kept) {
      textbase::setMark(i, moved);
      continue;
    }
    // Its text is gone: the mark goes as Delete Mark removes it; its index entry goes, and
    // the later marks' entries are renumbered, when the frame is saved.
    textbase::deleteMark(i);
  }
  return changed;
}

}  // namespace display
