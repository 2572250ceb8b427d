// Editor. Owns the editor's state between the commands of one string (text changed, the
// line-insert record, the top line at the start, the status copy of the current line).
// Invariants: a command leaves the list on a real line when the list has lines; columns
// stay within 1..32767; no edit makes a line longer than the 219 characters a frame keeps
// whole; the block (the list's region) follows the text when blanks or lines are inserted,
// and the marks of the frame text follow every edit (an edit they cannot follow is refused).
#include "display/editor.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "base/lists.h"
#include "base/strings.h"
#include "base/translate.h"
#include "dialogs/boxes.h"
#include "display/engine.h"
#include "display/find.h"
#include "display/follow.h"
#include "display/layout.h"
#include "display/marks.h"
#include "screen/keycodes.h"
#include "screen/windows.h"
#include "store/protocol.h"
#include "textbase/frames.h"
#include "textbase/history.h"

namespace display {
namespace {

// The longest text line a frame keeps whole when it is read back: no edit makes a longer one.
constexpr int lineLimit = store::lineLimit;
constexpr int joinLimit = 255;   // a joined line stays below this length (split again after)
constexpr int carryLimit = 240;  // a split rest is carried onto the next line below this
constexpr int columnLimit = 32767;

struct EditorState {
  bool textChanged = false;  // set by a command that changed the text
  LineInsert insert;         // lines inserted by a reflow in this command string
  int topAtStart = 1;        // top line when the command string began
  std::string status;        // copy of the current line after the last move
};
EditorState st;

// Sequence, code, and whether it sets the text-key flag. A sequence gives the code of the key
// it stands for (^E is Up, ^I is Tab, which the editor's tab takes as Alt+Right's code); codes
// below 163 belong to no key.
struct SequenceDef {
  const char* letters;
  int code;
  bool textKey;
};
constexpr std::array<SequenceDef, editorSequences> sequences{{
    {"A", screen::keyCtrlLeft, false},    {"C", screen::keyPageDown, true},    {"D", screen::keyRight, false},
    {"E", screen::keyLineUp, true},       {"F", screen::keyCtrlRight, false},  {"G", screen::keyDelete, false},
    {"H", screen::keyBackspace, false},   {"I", screen::keyAltRight, false},   {"J", 141, false},
    {"L", screen::keyCtrlEnd, true},      {"M", screen::keyEnter, false},      {"N", screen::keyCtrlInsert, false},
    {"O", 132, false},                    {"R", screen::keyPageUp, true},      {"S", screen::keyLeft, false},
    {"T", 143, false},                    {"V", screen::keyInsert, false},     {"W", screen::keyCtrlLineUp, false},
    {"X", screen::keyLineDown, true},     {"Y", screen::keyCtrlDelete, false}, {"Z", screen::keyCtrlLineDown, false},
    {"BB", 134, false},                   {"BC", 145, false},                  {"BL", 144, false},
    {"BR", 146, false},                   {"BW", screen::keyAltEnd, false},    {"KB", screen::keyAltLineUp, true},
    {"KC", 136, false},                   {"KI", screen::keyAltInsert, false}, {"KK", screen::keyAltLineDown, true},
    {"KN", 135, true},                    {"KP", 140, false},                  {"KR", 138, false},
    {"KV", 137, false},                   {"KW", 139, true},                   {"KY", screen::keyAltDelete, false},
    {"QA", screen::keyAltHome, false},    {"QB", screen::keyAltPageUp, true},  {"QC", screen::keyCtrlPageDown, true},
    {"QD", screen::keyEnd, false},        {"QF", screen::keyCtrlHome, true},   {"QI", 133, false},
    {"QK", screen::keyAltPageDown, true}, {"QL", 147, false},                  {"QQ", screen::keyShiftTab, false},
    {"QR", screen::keyCtrlPageUp, true},  {"QS", screen::keyHome, false},      {"QU", 148, false},
    {"QY", 142, false},                   {"UC", 128, false},                  {"UD", 129, false},
    {"UR", 130, false},                   {"UW", 131, false},
}};

int trimmedLength(std::string_view s) {
  std::size_t n = s.size();
  while (n > 0 && s[n - 1] == ' ') --n;
  return static_cast<int>(n);
}

std::string trimmed(std::string_view s) {
  std::string t(s);
  base::trimBlanks(t);
  return t;
}

uint8_t at(std::string_view s, int column) { return static_cast<uint8_t>(s[static_cast<std::size_t>(column - 1)]); }

int height() { return screen::interiorHeight(); }

// Moves the block's positions on line `line` at or right of `column` by `by` columns.
void shiftBlockRight(int line, int column, int by) {
  int fl = 0, fc = 0, ll = 0, lc = 0;
  base::getRegion(fl, fc, ll, lc);
  if (fl == 0) return;
  bool moved = false;
  if (fl == line && fc >= column) fc += by, moved = true;
  if (ll == line && lc >= column) lc += by, moved = true;
  if (moved) base::setRegion(fl, fc, ll, lc);
}

// After a line was inserted below `line`: positions on it at or right of `column` go to the
// new line, positions below it move down one.
void shiftBlockDown(int line, int column) {
  int fl = 0, fc = 0, ll = 0, lc = 0;
  base::getRegion(fl, fc, ll, lc);
  if (fl == 0) return;
  bool moved = false;
  auto move = [&](int& l, int c) {
    if ((l == line && c >= column) || l > line) {
      ++l;
      moved = true;
    }
  };
  move(fl, fc);
  move(ll, lc);
  if (moved) base::setRegion(fl, fc, ll, lc);
}

void firstOrLast(bool first) {
  bool changed = reflow();
  base::ListView& v = base::activeView();
  if (first)
    base::headLine();
  else
    base::tailLine();
  v.newColumn = 1;
  refreshStatus();
  if (viewShown()) redrawView(changed);
}

// The empty line that closes every frame text as it is read is where typing at the end
// goes, not a line to move down onto: Down stops on the last line of text.
bool closingLineNext() {
  if (base::whichLine() != base::nrLines() - 1) return false;
  base::callLine(base::nrLines());
  bool empty = base::lineText().empty();
  base::retLine();
  return empty;
}

void lineUp() {
  reflow();
  base::ListView& v = base::activeView();
  if (!base::aLastLine()) return;
  base::lastLine();
  v.newRow = static_cast<int16_t>(v.row - 1);
  refreshStatus();
  if (viewShown()) cursorLineUp();
}

void lineDown() {
  reflow();
  base::ListView& v = base::activeView();
  if (!base::aNextLine() || closingLineNext()) return;
  base::nextLine();
  v.newRow = static_cast<int16_t>(v.row + 1);
  refreshStatus();
  if (viewShown()) cursorLineDown();
}

// Page up or down keeps the cursor's distance from the middle of the window.
void page(bool up) {
  base::ListView& v = base::activeView();
  int h = height();
  int cur = base::whichLine();
  if (up ? cur < h : h >= base::nrLines() - cur) {
    firstOrLast(up);
    return;
  }
  if (up ? !base::aLastLine() : !base::aNextLine()) return;
  reflow();
  int m = v.top + h / 2;
  int e = base::whichLine();
  base::gotoLine(m);
  for (int i = 0; i < h; ++i) {
    if (up) {
      if (!base::aLastLine()) break;
      base::lastLine();
    } else {
      if (!base::aNextLine()) break;
      base::nextLine();
    }
  }
  bool shown = viewShown();
  if (shown) {
    placeCursor();
  } else {
    // Not on the screen: the top line follows the move as the view would have put it.
    v.top = static_cast<int16_t>(std::clamp(base::whichLine() - h / 2, 1, std::max(1, base::nrLines() - h + 1)));
  }
  int target = std::clamp(v.top + h / 2 + e - m, 1, std::max(1, base::nrLines()));
  base::gotoLine(target);
  v.row = v.newRow = static_cast<int16_t>(std::max(1, target - v.top + 1));
  refreshStatus();
  if (shown) showCursor();
}

void scrollViewUp() {
  reflow();
  base::ListView& v = base::activeView();
  if (!base::aLastLine()) return;
  if (v.top < 2) {
    lineUp();
    return;
  }
  v.newRow = static_cast<int16_t>(v.row + 1);
  if (v.newRow > height() - screen::bottomMargin()) {
    v.newRow = v.row;
    base::lastLine();
    refreshStatus();
  }
  if (viewShown()) viewLineUp();
  else v.top = static_cast<int16_t>(std::max(1, v.top - 1));
}

void scrollViewDown() {
  reflow();
  base::ListView& v = base::activeView();
  if (!base::aNextLine()) return;
  if (base::nrLines() - height() < v.top) {
    lineDown();
    return;
  }
  v.newRow = static_cast<int16_t>(v.row - 1);
  if (v.newRow <= screen::topMargin()) {
    v.newRow = v.row;
    base::nextLine();
    refreshStatus();
  }
  if (viewShown()) viewLineDown();
  else v.top = static_cast<int16_t>(std::min(v.top + 1, std::max(1, base::nrLines() - height() + 1)));
}

void showWithin() {
  if (viewShown()) showCursor();
}

// To the end of the previous line, for word left; false at the head of the text.
bool toPreviousEnd() {
  base::ListView& v = base::activeView();
  if (!base::aLastLine()) return false;
  reflow();
  base::lastLine();
  v.newRow = static_cast<int16_t>(v.row - 1);
  v.newColumn = static_cast<int16_t>(trimmedLength(base::lineText()) + 1);
  refreshStatus();
  return true;
}

void wordLeft() {
  base::ListView& v = base::activeView();
  std::string s(base::lineText());
  int len = static_cast<int>(s.size());
  int c = std::clamp<int>(v.newColumn, 1, len + 1);
  v.newColumn = static_cast<int16_t>(c);
  if (c > 1) {
    int i = c - 1;
    while (i >= 1 && !isWordChar(at(s, i))) --i;
    if (i >= 1) {
      while (i > 1 && isWordChar(at(s, i - 1))) --i;
      v.newColumn = static_cast<int16_t>(i);
      showWithin();
      return;
    }
  }
  toPreviousEnd();
  showWithin();
}

void wordRight() {
  base::ListView& v = base::activeView();
  std::string s(base::lineText());
  int len = trimmedLength(s);
  int c = std::clamp<int>(v.newColumn, 1, len + 1);
  if (c <= len) {
    int i = c;
    while (i <= len && isWordChar(at(s, i))) ++i;
    while (i <= len && !isWordChar(at(s, i))) ++i;
    v.newColumn = static_cast<int16_t>(i);
  } else if (base::aNextLine()) {
    reflow();
    base::nextLine();
    v.newRow = static_cast<int16_t>(v.row + 1);
    refreshStatus();
    std::string n(base::lineText());
    int nl = trimmedLength(n);
    int i = 1;
    while (i <= nl && !isWordChar(at(n, i))) ++i;
    v.newColumn = static_cast<int16_t>(i);
  } else {
    v.newColumn = static_cast<int16_t>(c);
  }
  showWithin();
}

void tab() {
  base::ListView& v = base::activeView();
  int cur = base::whichLine();
  if (cur <= 1) return;
  int nc = std::max<int>(1, v.newColumn);
  int stop = std::max<int>(1, v.top);
  int t = 0;
  base::callLine(cur);
  for (int l = cur - 1; l >= stop && l >= 1; --l) {
    base::gotoLine(l);
    std::string_view s = base::lineText();
    int len = trimmedLength(s);
    if (len > nc) {
      int i = nc;
      while (i <= len && at(s, i) != ' ') ++i;
      while (i <= len && at(s, i) == ' ') ++i;
      t = i;
      break;
    }
  }
  base::retLine();
  if (t <= nc) return;
  std::string line(base::lineText());
  int k = t - nc;
  // Blanks in front of text move it (and the marks over it); past the end they are trimmed.
  bool moves = nc <= trimmedLength(line);
  if (moves) {
    TextEdit edit;
    edit.line = cur;
    edit.column = nc;
    edit.inserted = k;
    std::string refusal = trimmedLength(line) + k > lineLimit ? lineTooLong() : editRefusal(edit);
    if (!refusal.empty()) {
      dialogs::askAnswer(refusal, "|Continue");
      return;
    }
    followEdit(edit);
  }
  std::size_t p = std::min(line.size(), static_cast<std::size_t>(nc - 1));
  line.insert(p, static_cast<std::size_t>(k), ' ');
  base::trimRightBlanks(line);
  base::putLine(line);
  st.textChanged = true;
  shiftBlockRight(cur, nc, k);
  v.newColumn = static_cast<int16_t>(t);
  refreshStatus();
  if (viewShown()) redrawCursorLine();
}

void backtab() {
  base::ListView& v = base::activeView();
  int cur = base::whichLine();
  if (v.newColumn <= 1 || cur <= 1) return;
  int stop = std::max<int>(1, v.top);
  base::callLine(cur);
  for (int l = cur - 1; l >= stop && l >= 1; --l) {
    base::gotoLine(l);
    std::string s(base::lineText());
    int first = base::firstNonBlank(s);
    if (first == 0 || first >= v.newColumn) continue;
    int j = std::min<int>(v.newColumn, static_cast<int>(s.size()) + 1) - 1;
    while (j >= 1 && at(s, j) == ' ') --j;
    while (j > 1 && at(s, j - 1) != ' ') --j;
    v.newColumn = static_cast<int16_t>(std::max(1, j));
    break;
  }
  base::retLine();
  showWithin();
}

void runOne(uint8_t code) {
  base::ListView& v = base::activeView();
  switch (code) {
    case screen::keyCtrlHome: findCommand(); break;
    case screen::keyCtrlLineUp: scrollViewUp(); break;
    case screen::keyCtrlPageUp: firstOrLast(true); break;
    case screen::keyCtrlLeft: wordLeft(); break;
    case screen::keyCtrlRight: wordRight(); break;
    case screen::keyCtrlEnd: findAgain(); break;
    case screen::keyCtrlLineDown: scrollViewDown(); break;
    case screen::keyCtrlPageDown: firstOrLast(false); break;
    case screen::keyHome: v.newColumn = 1; showWithin(); break;
    case screen::keyLineUp: lineUp(); break;
    case screen::keyPageUp: page(true); break;
    case screen::keyLeft: v.newColumn = static_cast<int16_t>(std::max(1, v.column - 1)); showWithin(); break;
    case screen::keyRight:
      v.newColumn = static_cast<int16_t>(std::min(columnLimit, v.column + 1));
      showWithin();
      break;
    case screen::keyEnd:
      v.newColumn = static_cast<int16_t>(trimmedLength(base::lineText()) + 1);
      showWithin();
      break;
    case screen::keyLineDown: lineDown(); break;
    case screen::keyPageDown: page(false); break;
    case screen::keyAltHome: replaceCommand(); break;
    case screen::keyShiftTab: backtab(); break;  // also Alt+Left
    case screen::keyAltRight: tab(); break;      // also Tab (^I)
    case findOnwardCommand: findOnward(); break;
    default: break;
  }
}

}  // namespace

std::string lineTooLong() { return "The line would be longer than " + std::to_string(lineLimit) + " characters"; }

bool isWordChar(uint8_t ch) {
  return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '?' ||
         ch == '@' || ch == '_' || (ch >= 128 && ch <= 254);
}

void initEditor() {
  st = EditorState{};
  for (const SequenceDef& d : sequences)
    base::defineSequence(std::string(1, static_cast<char>(d.code)), d.letters, !d.textKey);
  initFind();
}

void resetEditor() {
  st = EditorState{};
  resetFind();
}

const LineInsert& lineInsert() { return st.insert; }
const std::string& statusLine() { return st.status; }
void setTextChanged() { st.textChanged = true; }

void refreshStatus() { st.status.assign(base::lineText()); }

bool runCommands(std::string_view commands) {
  st.textChanged = false;
  st.insert = LineInsert{};
  if (!base::isList(base::whichList())) return false;
  st.topAtStart = base::activeView().top;
  for (char ch : commands) {
    base::ListView& v = base::activeView();
    v.regionChanged = false;
    v.row = static_cast<int16_t>(std::max(1, base::whichLine() - v.top + 1));
    v.newRow = v.row;
    v.newColumn = v.column;
    runOne(static_cast<uint8_t>(ch));
  }
  if (viewShown() && base::activeView().top != st.topAtStart)
    screen::showElevator(screen::whichWindow(), base::whichList());
  return st.textChanged;
}

bool reflow() {
  base::ListView& v = base::activeView();
  if (!v.wrap || base::nrLines() == 0) return false;
  // However wide the window, a line is never made longer than a frame keeps whole.
  int w = std::min(screen::interiorWidth(), lineLimit);
  if (w < 2) return false;
  int cur = std::max(1, base::whichLine());
  base::gotoLine(cur);
  std::string s(base::lineText());
  if (static_cast<int>(s.size()) <= w) return false;
  // The paragraph is rewrapped into `after` first and put in place only once the marks can
  // follow it, so that a reflow that cannot be done leaves the text as it was.
  int lines = base::nrLines();
  TextEdit edit;
  edit.rewrap = true;
  edit.line = cur;
  edit.before.push_back(s);
  int next = cur + 1;  // the first list line not yet taken into the paragraph
  auto lineAt = [](int n) {
    base::gotoLine(n);
    return std::string(base::lineText());
  };
  int cursorColumn = v.newColumn;
  int newColumn = v.newColumn;
  bool split = false;
  LineInsert insert;
  std::vector<int> splitLines;  // lines after which a line was inserted, in order
  while (true) {
    if (split) {
      while (!s.empty() && static_cast<int>(s.size()) <= w && next <= lines) {
        std::string raw = lineAt(next);
        std::string nextTrim = trimmed(raw);
        if (nextTrim.empty() || static_cast<int>(nextTrim.size() + s.size()) >= joinLimit) break;
        edit.before.push_back(raw);
        ++next;
        s += ' ';
        s += nextTrim;
      }
    }
    if (static_cast<int>(s.size()) <= w) {
      edit.after.push_back(s);
      break;
    }
    int p = 0;
    for (int i = w; i >= 2; --i)
      if (s[static_cast<std::size_t>(i - 1)] == ' ') {
        p = i;
        break;
      }
    std::string head, rest;
    if (p > 0) {
      head = s.substr(0, static_cast<std::size_t>(p - 1));
      rest = s.substr(static_cast<std::size_t>(p));
    } else {
      head = s.substr(0, static_cast<std::size_t>(w));
      rest = s.substr(static_cast<std::size_t>(w));
    }
    base::trimRightBlanks(head);
    int indent = std::max(0, base::firstNonBlank(head) - 1);
    base::trimBlanks(rest);
    rest.insert(0, static_cast<std::size_t>(indent), ' ');
    int here = cur + static_cast<int>(edit.after.size());
    edit.after.push_back(head);
    if (!split) newColumn = cursorColumn - static_cast<int>(head.size()) + indent - 1;
    split = true;
    if (next <= lines) {
      std::string raw = lineAt(next);
      std::string nextTrim = trimmed(raw);
      if (!nextTrim.empty() && rest.size() + 1 + nextTrim.size() < static_cast<std::size_t>(carryLimit)) {
        edit.before.push_back(raw);
        ++next;
        s = rest + " " + nextTrim;
        continue;
      }
    }
    // The rest needs a line of its own; a full list has none, and the paragraph stays.
    if (lines - static_cast<int>(edit.before.size()) + static_cast<int>(edit.after.size()) + 1 > base::maxListLines) {
      base::gotoLine(cur);
      return false;
    }
    if (insert.added == 0) {
      insert.line = here;
      insert.column = p > 0 ? p : w;
    }
    ++insert.added;
    splitLines.push_back(here);
    s = rest;
  }
  base::gotoLine(cur);
  // A reflow that would leave a mark over nothing but blanks is not made: the text stays as
  // it is, which loses nothing, and the next move tries again.
  if (!editRefusal(edit).empty()) return false;
  followEdit(edit);
  base::putLine(edit.after[0]);
  for (std::size_t k = 1; k < edit.after.size(); ++k) {
    if (k < edit.before.size()) {
      base::nextLine();
      base::putLine(edit.after[k]);
    } else {
      base::newLine(edit.after[k]);
      base::nextLine();
    }
  }
  for (std::size_t k = edit.after.size(); k < edit.before.size(); ++k) {
    base::gotoLine(cur + static_cast<int>(edit.after.size()));
    base::freeLine();
  }
  if (st.insert.added == 0) {
    st.insert = insert;
  } else {
    st.insert.added += insert.added;
  }
  for (int here : splitLines) shiftBlockDown(here, cursorColumn);
  base::gotoLine(cur);
  st.textChanged = true;
  v.newColumn = static_cast<int16_t>(std::max(1, newColumn));
  if (viewShown()) {
    if (screen::textStart() > 1)
      redrawView(true);
    else
      redrawFromCursor(height());
  }
  return true;
}

void frameKeystroke(uint8_t code) {
  int cur = textbase::currentFrame();
  bool frameText = cur >= 0 && textbase::frameOpen(cur) && textbase::frameHandle(cur).textList == base::whichList();
  int top = base::isList(base::whichList()) ? base::activeView().top : 0;
  int start = screen::textStart();
  bool changed = runCommands(std::string(1, static_cast<char>(code)));
  if (!frameText) return;
  base::ListView& v = base::activeView();
  // A changed text has had its marks moved with it (or rewritten under them), and a redraw
  // for a new top line or a sideways scroll writes the text plain: all are painted again.
  bool repaint = v.top != top || screen::textStart() != start || v.regionChanged || changed;
  textbase::FindEntry entry;
  if (textbase::currentFindEntry(entry)) {
    entry.line = static_cast<int16_t>(base::whichLine());
    entry.column = v.column;
    entry.wrap = v.wrap ? 1 : 0;
    int fl = 0, fc = 0, ll = 0, lc = 0;
    base::getRegion(fl, fc, ll, lc);
    entry.regionLine = static_cast<int16_t>(fl);
    entry.regionSpan = static_cast<int16_t>(fl > 0 ? ll - fl : 0);
    entry.regionColumn = static_cast<int16_t>(fc);
    entry.regionEndColumn = static_cast<int16_t>(fl > 0 ? lc - 1 : 0);
    base::pushList();
    base::activeList(textbase::findList());
    base::putLine(textbase::encodeFindEntry(entry));
    base::popList();
  }
  if (repaint && viewShown()) {
    repaintFrameMarks();
    screen::gotoXY(v.row, v.column - screen::textStart() + 1);
  }
}

}  // namespace display
