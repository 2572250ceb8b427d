// Templates, forms and line input. A form is two strings, the template and the record; the
// record is kept whole and valid at every step (one value per template field, each replaced
// in place after every key), so that a form left with Escape still returns what was typed.
// Shown fields take the window's rows in template order; hidden ones take no row.
#include "dialogs/forms.h"

#include <algorithm>

#include "base/errors.h"
#include "base/strings.h"
#include "dialogs/colours.h"
#include "dialogs/input.h"
#include "screen/keycodes.h"
#include "screen/screen.h"
#include "screen/windows.h"

namespace dialogs {

namespace {

// Geometry of a form in one window. fields and rowOf run in parallel and are indexed from 0, while
// the functions below take field numbers from 1, as base::field does; hence the i - 1 throughout.
struct Layout {
  std::vector<FieldDescriptor> fields;  // the template's fields
  std::vector<int> rowOf;         // window row of each field, 0 when hidden
  int valueCol = 1;               // window column where values start
  int width = 1;                  // interior width of the window
};

bool invisible(int attr) { return screen::foreground(attr) == screen::background(attr); }

// Screen position of interior cell (1, 1) of the active window.
void interiorOrigin(int& row, int& col) {
  // Text is written in screen coordinates, so window cells are converted here. A bordered window
  // with top 5 and left 10 has its first interior cell at 6, 11.
  const screen::Window& w = screen::windowInfo(screen::whichWindow());
  int inset = w.border != 0 ? 1 : 0;
  row = w.top + inset;
  col = w.left + inset;
}

// Has to pass before padRecord or askForm read record.front(), which an empty string does not
// have. The two delimiters may differ from each other.
void checkDelimiters(std::string_view tmpl, std::string_view record) {
  if (tmpl.empty() || record.empty() || !base::isDelimiter(tmpl.front()) || !base::isDelimiter(record.front()))
    base::fail(51, "Delimiter error in template or record");
}

// The record with at least as many fields as the template, so that every value can be set.
std::string padRecord(std::string record, int fields) {
  // The record's own delimiter is used, not the template's: for three fields "/a" becomes "/a//".
  // Padding stops at 255 characters.
  char d = record.front();
  while (base::fieldCount(record) < fields && record.size() < 255) record.push_back(d);
  return record;
}

// Measures the active window, so the form's window must already be open and active.
Layout layOut(std::string_view tmpl) {
  Layout l;
  l.width = std::max(1, screen::interiorWidth());
  l.fields = parseTemplate(tmpl, l.width);
  int longest = 0, row = 0;
  bool anyLabel = false;
  for (const FieldDescriptor& f : l.fields) {
    // Hidden fields get row 0 and use up no number: shown, hidden, shown gives rows 1, 0, 2.
    l.rowOf.push_back(f.shown ? ++row : 0);
    if (!f.shown) continue;
    longest = std::max(longest, static_cast<int>(f.label.size()));
    if (!f.label.empty()) anyLabel = true;
  }
  // Leaves room for the longest label, a colon and a blank. With a longest label of 4 the colon
  // stands in column 5 and values start in column 7; without labels they start in column 1.
  l.valueCol = anyLabel ? longest + 3 : 1;
  return l;
}

// Columns on screen, which can be fewer than the characters the field holds: size 53 in an
// interior 53 wide with valueCol 7 shows 47 columns, and the editor scrolls for the rest.
int entryWidth(const Layout& l, int i) {
  return std::max(1, std::min(l.fields[static_cast<std::size_t>(i - 1)].size, l.width - l.valueCol + 1));
}

void drawValue(const Layout& l, int i, std::string_view value, int attr) {
  int r = l.rowOf[static_cast<std::size_t>(i - 1)];
  // Hidden fields and rows below the window's interior are not drawn, though their values stay in
  // the record.
  if (r == 0 || r > screen::interiorHeight()) return;
  int w = entryWidth(l, i);
  int top = 0, left = 0;
  interiorOrigin(top, left);
  // The whole entry is cleared first, so a shorter value leaves nothing of a longer one behind it.
  screen::clearArea(top + r - 1, left + l.valueCol - 1, 1, w, attr);
  std::string shown(value.substr(0, static_cast<std::size_t>(w)));
  if (invisible(attr)) shown.assign(shown.size(), '*');
  screen::writeText(top + r - 1, left + l.valueCol - 1, invisible(attr) ? dialogColours().prompt : attr, shown);
}

bool isEditable(const FieldDescriptor& f) { return f.type == 'S' || f.type == 'I' || f.type == 'R'; }

void insertAt(EditState& e, char c) {
  // A full value ignores the key; nothing is overwritten or pushed off the end.
  if (static_cast<int>(e.text.size()) >= e.maxLength) return;
  e.text.insert(static_cast<std::size_t>(e.index - 1), 1, c);
  ++e.index;
}

// A character typed while fresh replaces the value; otherwise it is inserted.
void typeChar(EditState& e, char c) {
  if (e.fresh) {
    e.text.assign(1, c);
    e.index = 2;
    e.fresh = false;
  } else {
    insertAt(e, c);
  }
}

// Switches the sign wherever the cursor stands and keeps it on the same character: "5" with index
// 2 becomes "-5" with index 3, and back. It clears fresh, so the next digit is added to the value
// instead of replacing it.
void toggleMinus(EditState& e) {
  e.fresh = false;
  if (!e.text.empty() && e.text.front() == '-') {
    e.text.erase(0, 1);
    e.index = std::max(1, e.index - 1);
  } else if (static_cast<int>(e.text.size()) < e.maxLength) {
    e.text.insert(0, 1, '-');
    ++e.index;
  }
}

// The keys every editable type shares: deleting, moving, undo.
bool commonKey(EditState& e, int key) {
  const int len = static_cast<int>(e.text.size());
  switch (key) {
    case screen::keyBackspace:
      // index is the position before which typing inserts, so the character to its left is at
      // offset index - 2. At index 1 there is none, yet the key still counts as handled and clears
      // fresh.
      if (e.index >= 2) {
        e.text.erase(static_cast<std::size_t>(e.index - 2), 1);
        --e.index;
      }
      e.fresh = false;
      return true;
    case screen::keyDelete:
      if (e.index <= len) e.text.erase(static_cast<std::size_t>(e.index - 1), 1);
      e.fresh = false;
      return true;
    case screen::keyHome: e.index = 1; return true;
    case screen::keyEnd: e.index = len + 1; e.fresh = false; return true;
    case screen::keyLeft: e.index = std::max(1, e.index - 1); e.fresh = false; return true;
    case screen::keyRight: e.index = std::min(len + 1, e.index + 1); e.fresh = false; return true;
    case screen::keyCentre:
    case screen::keyInsert:
      // Setting fresh again makes the field behave as if just entered: the next character replaces
      // the restored value.
      e.text = e.saved;
      e.fresh = true;
      e.index = 1;
      return true;
    default: return false;
  }
}

// Moves first in whole steps. With width 47 and step 13, index 48 takes first from 1 to 14; going
// back to index 13 returns it to 1.
void scrollToCursor(EditState& e) {
  while (e.index - e.first >= e.width) e.first += e.step;
  while (e.index < e.first && e.first > 1) e.first = std::max(1, e.first - e.step);
}

// direction is 1 or -1. The search does not wrap round: with no field left that way it returns
// current, which askForm takes as staying put.
int formKeyTarget(const Layout& l, int current, int direction) {
  for (int i = current + direction; i >= 1 && i <= static_cast<int>(l.fields.size()); i += direction) {
    const FieldDescriptor& f = l.fields[static_cast<std::size_t>(i - 1)];
    if (f.shown && !f.protect && l.rowOf[static_cast<std::size_t>(i - 1)] <= screen::interiorHeight()) return i;
  }
  return current;
}

// Queued text has not passed through the editor, so the length limit is applied here. The caller
// checks first that a carriage return is waiting.
std::string scriptedLine(int maxLength) {
  std::string s = takeQueuedLine();
  if (static_cast<int>(s.size()) > maxLength) s.resize(static_cast<std::size_t>(maxLength));
  return s;
}

}  // namespace

std::vector<FieldDescriptor> parseTemplate(std::string_view tmpl, int windowWidth) {
  std::vector<FieldDescriptor> out;
  // At least 1 even for a very narrow window, so that each field gets a positive size.
  const int cap = std::max(1, std::min(windowWidth, maxEditLength));
  const int n = base::fieldCount(tmpl);
  for (int i = 1; i <= n; ++i) {
    std::string e = base::field(tmpl, i);
    FieldDescriptor f;
    // Just one prefix character is taken off; what follows is read as type, size and label.
    if (!e.empty() && (e.front() == '-' || e.front() == '!')) {
      if (e.front() == '-') f.shown = false;
      else f.protect = true;
      e.erase(0, 1);
    }
    // The first colon ends the description, so the label may contain further colons.
    std::size_t colon = e.find(':');
    if (colon == std::string::npos) {
      f.label = e;
    } else {
      std::string kind = e.substr(0, colon);
      f.label = e.substr(colon + 1);
      std::size_t k = 0;
      // A description that starts with a digit has no type letter and stays a string: "12:Name" is
      // type S, size 12, while "r6.2:Price" is type R, size 6, decimals 2.
      if (!kind.empty() && !(kind[0] >= '0' && kind[0] <= '9')) {
        f.type = kind[0] >= 'a' && kind[0] <= 'z' ? static_cast<char>(kind[0] - 32) : kind[0];
        k = 1;
      }
      // Limiting the number after each digit keeps a long run of digits from overflowing the int.
      for (; k < kind.size() && kind[k] >= '0' && kind[k] <= '9'; ++k) f.size = std::min(f.size * 10 + (kind[k] - '0'), 9999);
      if (k < kind.size() && kind[k] == '.')
        for (++k; k < kind.size() && kind[k] >= '0' && kind[k] <= '9'; ++k)
          f.decimals = std::min(f.decimals * 10 + (kind[k] - '0'), 9999);
    }
    // A missing or zero size means as wide as allowed, the same as one that is too large.
    if (f.size <= 0 || f.size > cap) f.size = cap;
    if (f.label.size() > 64) f.label.resize(64);
    out.push_back(std::move(f));
  }
  return out;
}

std::string blankRecord(std::string_view tmpl) { return base::emptyRecord(tmpl); }

void startEdit(EditState& e, std::string_view text, int row, int col, int width, int maxLength, int attr,
               int entryAttr) {
  // Resets cursor, scroll and fresh along with the strings. text must not point into e, because it
  // is read only after this.
  e = EditState{};
  e.maxLength = std::clamp(maxLength, 0, 255);
  // saved is copied after the cut, so undo can never bring back more than maxLength characters.
  e.text = std::string(text.substr(0, static_cast<std::size_t>(e.maxLength)));
  e.saved = e.text;
  e.row = row;
  e.col = col;
  e.width = std::max(1, width);
  // Never 0, because scrollToCursor moves by this amount and its loops would not end.
  e.step = std::max(1, screen::interiorWidth() / 4);
  e.attr = attr;
  e.entryAttr = entryAttr;
}

bool editKey(EditState& e, char type, int key) {
  if (type != 'S' && type != 'I' && type != 'R') return false;
  // The shared keys come first, as the printable range tested next would turn them away.
  if (commonKey(e, key)) return true;
  if (key < 32 || key > 126) return false;
  if (e.maxLength <= 0) return true;  // nothing may be typed into a field of no length
  const char c = static_cast<char>(key);
  if (type == 'S') {
    typeChar(e, c);
  } else if (c >= '0' && c <= '9') {
    typeChar(e, c);
  } else if (c == '-') {
    toggleMinus(e);
  } else if (type == 'I' && c == '$') {
    // "$" can only begin an integer, so it is taken when the value is empty or about to be
    // replaced. Elsewhere the key is swallowed without effect.
    if (e.fresh || e.text.empty()) {
      e.text = "$";
      e.index = 2;
      e.fresh = false;
    }
  } else if (type == 'I' && c >= 'A' && c <= 'F') {
    // Hexadecimal digits need a leading "$" and a cursor behind it: after "$1" an F gives "$1F",
    // after "1" it does nothing. Lower-case letters are not accepted.
    if (!e.fresh && !e.text.empty() && e.text.front() == '$' && e.index >= 2) insertAt(e, c);
  } else if (type == 'R' && c == '.') {
    // A fresh value is replaced even if it holds a point; otherwise a second point is ignored.
    if (e.fresh) {
      e.text = ".";
      e.index = 2;
      e.fresh = false;
    } else if (e.text.find('.') == std::string::npos) {
      insertAt(e, c);
    }
  } else {
    return false;
  }
  return true;
}

void showEdit(EditState& e) {
  // Changes e.first, so it must run before the visible part is cut out and the cursor is placed.
  scrollToCursor(e);
  int top = 0, left = 0;
  interiorOrigin(top, left);
  const int r = top + e.row - 1, c = left + e.col - 1;
  screen::clearArea(r, c, 1, e.width, e.entryAttr);
  std::string shown;
  if (e.first <= static_cast<int>(e.text.size()))
    shown = e.text.substr(static_cast<std::size_t>(e.first - 1), static_cast<std::size_t>(e.width));
  if (invisible(e.attr)) {
    shown.assign(shown.size(), '*');
    screen::writeText(r, c, e.entryAttr, shown);
  } else {
    screen::writeText(r, c, e.attr, shown);
  }
  // gotoXY takes window coordinates, unlike the calls above. With col 7, first 14 and index 20 the
  // cursor goes to column 13.
  screen::gotoXY(e.row, e.col + e.index - e.first);
}

void clickEdit(EditState& e, int col) {
  const int len = static_cast<int>(e.text.size());
  // With col 7 and first 1, a click in column 9 gives index 3. A click beyond the text puts the
  // cursor just after its last character.
  e.index = std::max(1, std::min(col - e.col + e.first - 1, len) + 1);
  e.fresh = e.index == 1;
}

void showForm(int attr, std::string_view tmpl, std::string_view record) {
  checkDelimiters(tmpl, record);
  screen::setWindowAttr(attr);
  screen::clearWindow();
  Layout l = layOut(tmpl);
  int top = 0, left = 0;
  interiorOrigin(top, left);
  const int rows = screen::interiorHeight();
  // layOut sets a value column of at least 4 as soon as one label exists, so 1 means no labels.
  bool anyLabel = l.valueCol > 1;
  for (std::size_t i = 0; i < l.fields.size(); ++i) {
    int r = l.rowOf[i];
    if (r == 0 || r > rows) continue;
    const std::string& label = l.fields[i].label;
    int end = l.valueCol - 3;  // the labels end in the column of the longest one
    if (anyLabel) {
      // Labels are aligned to the right: with a longest label of 4, one of 2 characters starts in
      // column 3.
      screen::writeText(top + r - 1, left + end - static_cast<int>(label.size()), attr, label);
      screen::writeText(top + r - 1, left + end, attr, ":");
    }
  }
  for (int i = static_cast<int>(l.fields.size()); i >= 1; --i)
    drawValue(l, i, base::field(record, i), dialogColours().loLite);
  screen::gotoXY(1, l.valueCol);
}

std::string lineInput(std::string_view text, int maxLength, int editAttr, int entryAttr, int& lastKey) {
  const int max = std::clamp(maxLength, 0, maxEditLength);
  // Tested before anything is drawn, so a queued answer never shows an editor. Queued text without
  // a carriage return is read key by key in the loop instead.
  if (carriageReturnWaiting()) {
    lastKey = screen::keyEnter;
    return scriptedLine(max);
  }
  const int win = screen::whichWindow();
  const int row = screen::outputRow(), col = screen::outputColumn();
  EditState e;
  // The entry runs from the cursor to the right edge: column 2 of an interior 63 wide leaves 62
  // columns.
  startEdit(e, text, row, col, screen::interiorWidth() - col + 1, max, editAttr, entryAttr);
  for (;;) {
    showEdit(e);
    Event ev = readEvent(false, false);
    // Escape returns the edited text too; callers must look at lastKey to tell it from Enter.
    if (ev.key == screen::keyEnter || ev.key == screen::keyEscape || screen::isFunctionKey(ev.key)) {
      lastKey = ev.key;
      break;
    }
    // Negative keys are mouse clicks. Inside this window they move the cursor on the entry's row
    // and are ignored on other rows.
    if (ev.key < 0) {
      if (ev.window != win) {
        lastKey = ev.key;
        break;
      }
      if (ev.row == e.row) clickEdit(e, ev.col);
      continue;
    }
    if (ev.key > 0) editKey(e, 'S', ev.key);
  }
  // Copied out before the wipe below overwrites e.text.
  std::string result = e.text;
  if (invisible(editAttr)) {
    // What was typed unseen leaves no copy behind in the editor.
    e.text.assign(e.text.size(), '\0');
    e.saved.assign(e.saved.size(), '\0');
  }
  return result;
}

std::string askForm(std::string_view tmpl, std::string_view record, std::string_view title, int& lastKey) {
  const DialogColours& dc = dialogColours();
  if (tmpl.empty()) {
    if (carriageReturnWaiting()) {
      lastKey = screen::keyEnter;
      return scriptedLine(maxEditLength);
    }
    screen::openWindow(0, 0, 3, 65, dc.loLite, dc.hiLite, 3);
    screen::borderText(screen::topEdge, screen::justifyLeft, title);
    screen::borderText(screen::bottomEdge, screen::justifyRight, "Press enter to complete entry");
    screen::setWindowCursor(1);
    screen::gotoXY(1, 2);
    std::string s = lineInput(record, 255, dc.hiLite, dc.loLite, lastKey);
    screen::removeWindow();
    return s;
  }
  std::string rec = record.empty() ? blankRecord(tmpl) : std::string(record);
  checkDelimiters(tmpl, rec);
  const int fieldTotal = base::fieldCount(tmpl);
  rec = padRecord(rec, fieldTotal);
  const char delimiter = rec.front();

  // Answers pushed as command text fill the editable fields without a window.
  {
    // Width of the interior of the form opened further down, so that queued answers are cut to the
    // same sizes as typed ones.
    std::vector<FieldDescriptor> fields = parseTemplate(tmpl, screen::usableColumns() - 27);
    int k = 0;
    for (const FieldDescriptor& f : fields)
      if (f.shown && !f.protect && isEditable(f)) ++k;
    // All or nothing: with three editable fields and two carriage returns queued, the form opens
    // and its loop reads the queue as keys. k must be above 0, since typedAhead answers another
    // question for 0.
    if (k > 0 && typedAhead(screen::keyEnter, k)) {
      for (int i = 1; i <= fieldTotal; ++i) {
        const FieldDescriptor& f = fields[static_cast<std::size_t>(i - 1)];
        if (f.shown && !f.protect && isEditable(f)) base::setField(rec, i, scriptedLine(f.size));
      }
      lastKey = screen::keyEnter;
      return rec;
    }
  }

  // The width passed here limits only field sizes, so it does not affect the count. The 2 added
  // below is for the border rows.
  int shown = 0;
  for (const FieldDescriptor& f : parseTemplate(tmpl, 64))
    if (f.shown) ++shown;
  screen::openWindow(0, 0, shown + 2, screen::usableColumns() - 25, dc.loLite, dc.hiLite, 3);
  const int win = screen::whichWindow();
  screen::borderText(screen::topEdge, screen::justifyLeft, title);
  screen::borderText(screen::bottomEdge, screen::justifyRight, "Press F1 to complete entry");
  screen::setWindowCursor(1);
  showForm(dc.prompt, tmpl, rec);
  Layout l = layOut(tmpl);

  int current = 0;
  for (int i = 1; i <= fieldTotal && current == 0; ++i)
    if (l.fields[static_cast<std::size_t>(i - 1)].shown && !l.fields[static_cast<std::size_t>(i - 1)].protect) current = i;
  // When all shown fields are protected the first of them becomes current. With no shown field
  // current stays 0, and only Escape, a function key or a click outside ends the form.
  for (int i = 1; i <= fieldTotal && current == 0; ++i)
    if (l.fields[static_cast<std::size_t>(i - 1)].shown) current = i;

  EditState e;
  // Takes the value from rec, so undo goes back to what the field held on this entry, not when the
  // form opened.
  auto begin = [&](int i) {
    current = i;
    startEdit(e, base::field(rec, i), l.rowOf[static_cast<std::size_t>(i - 1)], l.valueCol, entryWidth(l, i),
              l.fields[static_cast<std::size_t>(i - 1)].size, dc.hiLite, dc.loLite);
  };
  // Redraws the value from its first character in the resting colour, since the editor may have
  // scrolled it.
  auto leave = [&]() {
    if (current > 0) drawValue(l, current, base::field(rec, current), dc.loLite);
  };
  if (current > 0) begin(current);
  lastKey = 0;
  for (;;) {
    if (current > 0) showEdit(e);
    Event ev = readEvent(false, false);
    const int k = ev.key;
    if (k < 0) {
      if (ev.window != win) {
        lastKey = k;
        break;
      }
      // Protected fields can be reached by a click, as only the row is compared. begin must come
      // before clickEdit, which works on the editor of the clicked field.
      for (int i = 1; i <= fieldTotal; ++i) {
        if (l.rowOf[static_cast<std::size_t>(i - 1)] != ev.row) continue;
        if (i != current) {
          leave();
          begin(i);
        }
        clickEdit(e, ev.col);
      }
      continue;
    }
    if (k == screen::keyEscape || screen::isFunctionKey(k)) {
      lastKey = k;
      break;
    }
    if (k == 0 || current == 0) continue;
    int target = current;
    if (k == screen::keyLineUp) target = formKeyTarget(l, current, -1);
    else if (k == screen::keyLineDown || k == screen::keyEnter) target = formKeyTarget(l, current, 1);
    else if (k != static_cast<uint8_t>(delimiter)) {
      // Stored after each key the editor takes, so leaving a field or the form needs no separate
      // save.
      if (editKey(e, l.fields[static_cast<std::size_t>(current - 1)].type, k)) base::setField(rec, current, e.text);
    }
    if (target != current) {
      leave();
      begin(target);
    }
  }
  leave();
  screen::removeWindow();
  return rec;
}

}  // namespace dialogs
