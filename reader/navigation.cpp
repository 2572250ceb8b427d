// Navigation: the commands that move the reader through textbases. None of them shows a frame
// itself: each fills or moves the find list and queues "~sF1~", so Show Frame is the one
// place that loads a frame, closes textbases that are no longer kept and places the cursor.
// A command that finds nothing takes its remembered find list straight back, so the screen
// keeps the frame it showed.
#include <algorithm>
#include <cctype>

#include "base/errors.h"
#include "base/files.h"
#include "base/lists.h"
#include "base/strings.h"
#include "dialogs/boxes.h"
#include "dialogs/input.h"
#include "display/find.h"
#include "display/layout.h"
#include "display/names.h"
#include "display/prefs.h"
#include "reader/reader.h"
#include "reader/ui.h"
#include "screen/keycodes.h"
#include "store/format.h"
#include "store/protocol.h"
#include "textbase/causes.h"
#include "textbase/framefile.h"
#include "textbase/frames.h"
#include "textbase/history.h"
#include "textbase/marks.h"
#include "textbase/template.h"

namespace reader {

namespace {

// The display frame handle, or -1.
int shownFrame() {
  int n = textbase::displayFrame();
  return n >= 1 && textbase::frameOpen(n) ? n : -1;
}


// The textbase of the frame on the screen (the active one when no frame is shown).
textbase::TextbaseHandle shownTextbase() {
  int n = shownFrame();
  if (n > 0 && textbase::validTextbase(textbase::frameHandle(n).textbase)) {
    return textbase::frameHandle(n).textbase;
  }
  return textbase::activeTextbase();
}


bool foundSome() { return textbase::findList() != 0 && textbase::findCount() > 0; }

// Rewrites the find list's current entry.
void putCurrentEntry(const textbase::FindEntry& e) {
  int list = textbase::findList();
  if (list == 0 || !base::isList(list)) return;
  base::pushList();
  base::activeList(list);
  if (base::whichLine() > 0) base::putLine(textbase::encodeFindEntry(e));
  base::popList();
}

// A new find list of the one frame f holds, at the cursor.
void findOnly(const textbase::FrameHandle& f) {
  const ReaderState& s = readerState();
  textbase::FindEntry e;
  e.textbase = f.textbase;
  e.address = f.address;
  e.name = f.name.substr(0, textbase::findNameLimit);
  e.line = static_cast<int16_t>(std::max(1, s.cursorLine));
  e.column = static_cast<int16_t>(std::max(1, s.cursorColumn));
  textbase::newFindList();
  textbase::addFindEntry(e);
}

bool isNameCharacter(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; }

// n with its thousands set apart: 32,767.
std::string grouped(int n) {
  const std::string digits = std::to_string(n);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

}  // namespace

void addFirstFrame(textbase::TextbaseHandle tb) {
  textbase::FindEntry e;
  e.textbase = tb;
  e.address = store::FrameAddress{store::firstFrame, 0};
  e.line = 1;
  e.column = 1;
  textbase::addFindEntry(e);
}

void sayWhatIsNotListed() {
  int found = textbase::findFound();
  if (found <= textbase::findCount()) return;
  dialogs::askAnswer(grouped(found) + " frames found; the first " + grouped(textbase::findCount()) + " are listed",
            "|Continue");
}

bool saySearchFailed(int error) {
  if (error == 0) return false;
  dialogs::askAnswer(textbase::loadErrorText(error, base::fileStatus()), "|Continue");
  return true;
}

void showFirstFound() {
  int list = textbase::findList();
  if (list == 0 || !base::isList(list)) return;
  sayWhatIsNotListed();
  base::pushList();
  base::activeList(list);
  base::headLine();
  base::popList();
  dialogs::pushCommand("~sF1~");
}

bool scriptedArgument(std::string& text, std::size_t limit) {
  text.clear();
  if (!dialogs::typedAhead('\r', 1)) return false;
  for (;;) {
    int c = dialogs::readKey();
    if (c == screen::keyEnter) break;
    if (text.size() < limit) text.push_back(static_cast<char>(c));
  }
  return true;
}

void sayBriefly(std::string_view text) {
  if (writeCommandRow(text)) {
    readerState().rowMessage = true;
    showTextCursor();
  } else if (!dialogs::typedAhead(0, 0)) {
    dialogs::askAnswer(text, "|Continue");
  }
}

void showFrame() {
  ReaderState& s = readerState();
  if (!foundSome()) return;
  int n = textbase::displayFrame();
  if (n < 1 || !textbase::frameOpen(n)) {
    n = textbase::newFrameHandle();
    if (n < 1) return;
    textbase::setDisplayFrame(n);
  }
  textbase::setCurrentFrame(n);
  textbase::FindEntry entry;
  textbase::currentFindEntry(entry);

  // The frame on screen is being left: what changed in it (a rectangle hilite, marks the
  // editor moved) is saved now, asking first when the preferences want that.
  const textbase::FrameHandle& left = textbase::frameHandle(n);
  if (!leaveFrame(n)) {
    // Its changes are not saved: it stays on screen with them, the only entry of the find list;
    // the list it was going to is kept in the history, so that Backtrack goes there.
    textbase::remember();
    findOnly(left);
    s.keepLevel = keepAll;
    dialogs::pushCommand("~cF1~");
    return;
  }
  // A save into replaced files forgets every address into the old ones, the target's too:
  // the frame just saved is shown again from the new files.
  if (!foundSome() && left.address.offset != 0 && textbase::validTextbase(left.textbase)) findOnly(left);

  // Textbases opened above the kept level (help, Open Textbase) are closed from the top.
  while (textbase::textbaseLevel(textbase::topTextbase()) > s.keepLevel && textbase::textbaseCount() > 1) {
    textbase::closeTextbase();
  }
  s.keepLevel = keepAll;
  if (!foundSome()) return;  // the closed textbases took the entries with them
  textbase::currentFindEntry(entry);
  if (textbase::validTextbase(entry.textbase)) textbase::setActiveTextbase(entry.textbase);

  textbase::showFindEntry();
  int error = textbase::lastError();
  if (error != 0) {
    std::string message = textbase::loadErrorText(error, base::fileStatus()).substr(0, 64) + " while reading";
    dialogs::askAnswer(message, "|Continue");
  }
  textbase::FrameHandle& f = textbase::frameHandle(n);
  if (f.type == "CODE") entry.address.qualifier = -1;
  entry.name = f.name.substr(0, textbase::findNameLimit);
  // The words a text search found in it are shown, and the cursor goes to the first.
  if (error == 0 && f.type != "CODE") showFoundWords(entry);
  putCurrentEntry(entry);

  if (entry.address.qualifier != -1 || s.freshTextbase) {
    s.current = entry.address;
    if (textbase::validTextbase(entry.textbase)) {
      textbase::textbaseRecord(entry.textbase).secondFrame = entry.address;
    }
  }
  s.freshTextbase = false;
  display::requestTextIndicator();
  if (entry.address.qualifier == -1) {
    // A code frame is never shown: the previous find list is shown again.
    if (textbase::backtrack()) dialogs::pushCommand("~sF1~");
    return;
  }

  int line = 1, column = 1;
  // A frame whose record sets the Wrap flag always reflows; another keeps the mode it had.
  bool wrap = textbase::wrapFlag(f.record);
  if (entry.line > 0) {
    line = entry.line;
    column = entry.column;
    wrap = wrap || entry.wrap != 0;
  }
  if (entry.address.qualifier != 0) {
    textbase::Mark m = textbase::getMark(entry.address.qualifier);
    if (textbase::lastError() == 0 && m.startLine > 0) {
      line = m.startLine;
      column = m.startColumn;
    }
  }
  int list = shownTextList();
  if (list != 0) {
    base::pushList();
    base::activeList(list);
    base::ListView& v = base::activeView();
    v.wrap = wrap;
    line = std::clamp(line, 1, std::max(1, base::nrLines()));
    base::gotoLine(line);
    int top = std::max(1, line - display::screenArea(display::textArea).height / 2);
    base::newTop(top);
    column = std::max(1, column);
    v.column = v.newColumn = static_cast<int16_t>(column);
    v.row = v.newRow = static_cast<int16_t>(line - base::topLine() + 1);
    s.cursorRow = v.row;
    base::popList();
  }
  s.cursorLine = line;
  s.cursorColumn = column;
  dialogs::pushCommand("~cF1~");
}

namespace {

// One step along the find list (at either end nothing moves), then Show Frame.
void stepFindList(bool forward) {
  int list = textbase::findList();
  if (list == 0 || !base::isList(list)) return;
  base::pushList();
  base::activeList(list);
  if (forward) {
    base::nextLine();
  } else {
    base::lastLine();
  }
  base::popList();
  dialogs::pushCommand("~sF1~");
}

}  // namespace

void showPrevious() { stepFindList(false); }
void showNext() { stepFindList(true); }

void backtrackCommand() {
  ReaderState& s = readerState();
  s.keepLevel = textbase::deepestLevel();
  if (!textbase::backtrack()) {
    s.keepLevel = keepAll;
    return;
  }
  if (!foundSome()) return;
  textbase::FindEntry e;
  textbase::currentFindEntry(e);
  if (textbase::validTextbase(e.textbase)) {
    textbase::setActiveTextbase(e.textbase);
    if (s.keepLevel < 0) s.keepLevel = textbase::textbaseLevel(e.textbase);
  }
  dialogs::pushCommand("~sF1~");
}

void homeward() {
  ReaderState& s = readerState();
  textbase::TextbaseHandle tb = shownTextbase();
  std::string home = textbase::published().homeName;
  textbase::remember();
  if (home.empty()) {
    if (tb == s.home) {
      textbase::backtrack();
    } else {
      dialogs::pushCommand("~sF6~");
    }
    return;
  }
  bool startFrame = (home.size() == 1 && home[0] == '\0') ||
                    (home.size() == 3 && static_cast<uint8_t>(home[0]) == 128);
  textbase::newFindList();
  if (startFrame) {
    textbase::FindEntry e;
    e.textbase = tb;
    if (textbase::validTextbase(tb)) e.address = textbase::textbaseRecord(tb).startFrame;
    textbase::addFindEntry(e);
    dialogs::pushCommand("~sF1~");
    return;
  }
  if (textbase::validTextbase(tb)) {
    textbase::findFrames(tb, textbase::keyButton, home);
    saySearchFailed(textbase::lastError());
  }
  if (foundSome()) {
    showFirstFound();
  } else {
    textbase::backtrack();
  }
}

void follow(int code) {
  ReaderState& s = readerState();
  int textWindow = display::areaWindow(display::textArea);
  int backWindow = display::areaWindow(display::backArea);
  int text = shownTextList();
  if (code == code::follow) {
    // The keyboard's cursor is where the editor left it in the frame text.
    int row = 1, column = 1;
    if (text != 0) {
      const base::ListView& v = base::listView(text);
      row = v.row;
      column = v.column;
    }
    setCursor(textWindow, row, column);
    s.cursorWindow = textWindow;
  }
  bool inText = s.cursorWindow == textWindow && textWindow > 0;
  bool inBack = !inText && s.cursorWindow == backWindow && backWindow > 0;
  if (inText) {
    bool line = false;
    if (text != 0) {
      base::pushList();
      base::activeList(text);
      line = base::nrLines() > 0 && base::topLine() + s.cursorRow - 1 <= base::nrLines();
      base::popList();
    }
    if (!line) {
      dialogs::pushCommand("~kF2~");
      return;
    }
  }
  textbase::TextbaseHandle tb = shownTextbase();
  textbase::remember();
  textbase::newFindList();

  const textbase::Published& p = textbase::published();
  int frame = shownFrame();
  const textbase::MarkTable* marks = frame > 0 ? &textbase::frameHandle(frame).marks : nullptr;
  const textbase::MarkTable& background = textbase::frameHandle(textbase::backgroundHandle).marks;
  bool hasBackground = !p.backgroundName.empty() && background.list != 0;
  bool buttons = (inText && marks != nullptr && marks->list != 0 &&
                  textbase::nextButtonAt(*marks, 0, s.cursorLine, s.cursorColumn) > 0) ||
                 (hasBackground && textbase::nextButtonAt(background, 0, s.backLine, s.backColumn) > 0);
  int failure = 0;  // the manager's error after the first search that failed
  auto search = [tb, &failure](int kind, const std::string& key) {
    textbase::findFrames(tb, kind, key);
    if (failure == 0) failure = textbase::lastError();
  };
  auto findButtons = [&search](const textbase::MarkTable& table, const std::string& buttonName, int line,
                               int column) {
    for (int n = textbase::nextButtonAt(table, 0, line, column); n > 0;
         n = textbase::nextButtonAt(table, n, line, column)) {
      textbase::Mark m;
      if (!textbase::getMark(table, n, m)) continue;
      search(textbase::keyButton, buttonName + static_cast<char>(m.id));
    }
  };
  if (buttons && textbase::validTextbase(tb)) {
    if ((inText || inBack) && marks != nullptr && marks->list != 0) {
      findButtons(*marks, p.buttonName, s.cursorLine, s.cursorColumn);
    }
    if (textbase::findCount() == 0 && hasBackground) {
      findButtons(background, p.backgroundButton, s.backLine, s.backColumn);
    }
  } else if ((inText || inBack) && textbase::validTextbase(tb)) {
    int list = inText ? text : display::backgroundList();
    if (list != 0 && base::isList(list)) {
      int line = s.cursorLine, column = s.cursorColumn, endLine = noLimit, endColumn = noLimit;
      std::string name = display::nameAt(list, line, column, endLine, endColumn);
      if (!name.empty()) search(textbase::keyReference, name);
    }
  }
  bool failed = saySearchFailed(failure);
  if (!foundSome()) {
    textbase::backtrack();
    if (!failed) dialogs::pushCommand("~kF2~");
  } else {
    showFirstFound();
  }
}

void markStep(int code) {
  int frame = shownFrame();
  int list = shownTextList();
  if (frame < 0 || list == 0) return;
  textbase::setCurrentFrame(frame);
  base::pushList();
  base::activeList(list);
  base::ListView& v = base::activeView();
  int line = std::max(1, base::whichLine());
  int column = v.column;
  bool forward = code == code::nextMark;
  int bestLine = 0, bestColumn = 0;
  int count = textbase::countMarks();
  for (int n = 1; n <= count; ++n) {
    textbase::Mark m = textbase::getMark(n);
    if (textbase::lastError() != 0 || m.kind != textbase::markButton || m.startLine < 1) continue;
    bool before = m.startLine < line || (m.startLine == line && m.startColumn < column);
    bool after = m.startLine > line || (m.startLine == line && m.startColumn > column);
    if (forward ? !after : !before) continue;
    bool better = bestLine == 0 ||
                  (forward ? (m.startLine < bestLine || (m.startLine == bestLine && m.startColumn < bestColumn))
                           : (m.startLine > bestLine || (m.startLine == bestLine && m.startColumn > bestColumn)));
    if (better) {
      bestLine = m.startLine;
      bestColumn = m.startColumn;
    }
  }
  if (bestLine > 0) {
    line = std::min(bestLine, base::nrLines());
    column = bestColumn;
  } else {
    // No button that way: the next line that holds something other than separators.
    v.newColumn = v.column;
    int last = base::nrLines();
    while (forward ? line < last : line > 1) {
      line += forward ? 1 : -1;
      base::gotoLine(line);
      std::string_view t = base::lineText();
      auto at = std::find_if(t.begin(), t.end(), [](char c) { return !base::isDelimiter(c); });
      if (at != t.end()) {
        column = static_cast<int>(at - t.begin()) + 1;
        break;
      }
    }
  }
  base::gotoLine(line);
  v.column = v.newColumn = static_cast<int16_t>(std::max(1, column));
  int top = base::topLine();
  int height = std::max<int>(1, display::screenArea(display::textArea).height);
  bool scrolled = false;
  if (line < top || line >= top + height) {
    base::newTop(std::max(1, line - height / 2));
    scrolled = true;
  }
  v.row = v.newRow = static_cast<int16_t>(line - base::topLine() + 1);
  int row = v.row;
  column = v.column;
  base::popList();
  // The terminal cursor goes where F9 will act, scrolled to or not.
  if (scrolled) {
    redrawText();
  } else {
    refreshCommandWindow();
    showTextCursor();
  }
  setCursor(display::areaWindow(display::textArea), row, column);
}

void findFramesCommand() {
  std::string text;
  int ended = screen::keyEnter;
  if (!scriptedArgument(text, 255)) {
    int w = display::areaWindow(display::commandArea);
    if (w > 0) {
      ended = commandLine(text);
    } else if (!entryDialog("Please Enter Command", "", text)) {
      return;
    }
  }
  if (ended != screen::keyEnter) return;
  base::trimBlanks(text);
  if (text.empty()) return;
  // "?" starts a text query (after an expression: among the frames it finds).
  if (findFramesWithText(text)) return;
  textbase::TextbaseHandle tb = textbase::activeTextbase();
  textbase::remember();
  textbase::newFindList();
  if (textbase::validTextbase(tb)) {
    if (text.find(' ') == std::string::npos) {
      textbase::findFrames(tb, textbase::keyReference, text);
    } else {
      textbase::evaluateFind(text);
    }
    saySearchFailed(textbase::lastError());
  }
  if (!foundSome()) {
    textbase::backtrack();
    sayBriefly("Nothing found for " + text);
    return;
  }
  std::string word = text;
  base::trimDelimiters(word);
  auto end = std::find_if(word.begin(), word.end(), [](char c) { return !isNameCharacter(c); });
  word.erase(end, word.end());
  display::setFindText(word);
  showFirstFound();
}

void findHilite() {
  std::string name;
  if (!scriptedArgument(name, 40)) {
    int n = pickHilite();
    if (n < 1 || n > 64) return;
    name = "Hilite" + base::valueText(n, 2);
  }
  textbase::TextbaseHandle tb = textbase::activeTextbase();
  textbase::remember();
  textbase::newFindList();
  if (textbase::validTextbase(tb)) {
    textbase::findFrames(tb, textbase::keyAsGiven, name);
    saySearchFailed(textbase::lastError());
  }
  if (!foundSome()) {
    textbase::backtrack();
    sayBriefly("Nothing found for " + name);
    return;
  }
  display::displayPrefs().showHilites = true;
  showFirstFound();
}

void pushFrameCommand() {
  ReaderState& s = readerState();
  if (s.pushCount < pushKept) ++s.pushCount;
  textbase::FindEntry& e = s.pushed[static_cast<std::size_t>(s.pushNext)];
  e = textbase::FindEntry{};
  e.textbase = shownTextbase();
  e.address = s.current;
  int frame = shownFrame();
  if (frame > 0) e.name = textbase::frameHandle(frame).name.substr(0, textbase::findNameLimit);
  int list = shownTextList();
  if (list != 0) {
    base::pushList();
    base::activeList(list);
    e.line = static_cast<int16_t>(std::max(1, base::whichLine()));
    e.column = base::activeView().column;
    base::popList();
  }
  s.pushNext = (s.pushNext + 1) % pushSlots;
}

void popFrameCommand() {
  ReaderState& s = readerState();
  if (s.pushCount == 0) return;
  --s.pushCount;
  s.pushNext = (s.pushNext + pushSlots - 1) % pushSlots;
  textbase::FindEntry e = s.pushed[static_cast<std::size_t>(s.pushNext)];
  e.wrap = 0;
  e.regionLine = e.regionSpan = e.regionColumn = e.regionEndColumn = 0;
  textbase::remember();
  textbase::newFindList();
  // A frame of a textbase closed since it was pushed is not offered again.
  if (textbase::validTextbase(e.textbase)) textbase::addFindEntry(e);
  if (foundSome()) {
    showFirstFound();
  } else {
    textbase::backtrack();
  }
}

}  // namespace reader
