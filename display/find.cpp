// Find and replace. Owns the find state (one set for the program). Invariants: the three
// texts stay within 64 characters; a replacement that would make its line longer than a
// frame keeps whole (219 characters), or take a mark where its slot cannot hold it, is
// refused with a message, and the replacements made before it stay; the marks of the frame
// text follow every replacement; every replacement advances the search by at least one
// column, so a replace-all always ends.
#include "display/find.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "base/lists.h"
#include "base/strings.h"
#include "dialogs/boxes.h"
#include "dialogs/forms.h"
#include "dialogs/input.h"
#include "display/editor.h"
#include "display/engine.h"
#include "display/follow.h"
#include "display/marks.h"
#include "screen/keycodes.h"
#include "store/protocol.h"

namespace display {
namespace {

constexpr std::size_t lineLimit = store::lineLimit;  // what a frame keeps of a line when read back

FindState st;

std::string cut64(std::string s) {
  if (s.size() > findTextLimit) s.resize(findTextLimit);
  return s;
}

// Trims and upper-cases the options; removes the given letters that it finds, setting the
// matching flags, and reads the count from the digits left.
void parseOptions(bool replacing) {
  std::string o = st.options;
  base::trimBlanks(o);
  base::upperText(o);
  st.options = o;
  std::string work = o;
  auto take = [&](char letter) {
    std::size_t p = work.find(letter);
    if (p == std::string::npos) return false;
    work.erase(std::remove(work.begin(), work.end(), letter), work.end());
    return true;
  };
  st.ignoreCase = take('U');
  st.global = replacing && take('G');
  st.noPrompt = replacing && take('N');
  base::trimBlanks(work);
  if (work.empty()) {
    st.count = 1;
    return;
  }
  std::string digits;
  for (char c : work)
    if (std::isdigit(static_cast<unsigned char>(c)) != 0) digits += c;
  st.count = 0;
  for (char c : digits) st.count = std::min(32767, st.count * 10 + (c - '0'));
}

base::FindOptions searchOptions() {
  base::FindOptions o;
  if (st.ignoreCase) o.set(base::findIgnoreCase);
  return o;
}

void findNext(int count) {
  base::ListView& v = base::activeView();
  int line = base::whichLine();
  int column = v.column + st.skip;
  st.found = base::findInList(st.findText, count, column, searchOptions());
  if (st.found) {
    v.newColumn = v.column = static_cast<int16_t>(std::clamp(column, 1, 32767));
    refreshStatus();
    if (viewShown()) placeCursor();
  } else {
    base::gotoLine(line);
  }
}

int advance() {
  return std::max(1, static_cast<int>(st.replacement.size()) - static_cast<int>(st.findText.size()) + 1);
}

void doReplacements() {
  base::ListView& v = base::activeView();
  int remembered = base::whichLine();
  int column = v.column + st.skip;
  int done = 0;
  st.found = false;
  while (base::aCurrentLine() && done != st.count) {
    int hit = column;
    if (!base::findInList(st.findText, 1, hit, searchOptions())) break;
    std::string s(base::lineText());
    auto at = static_cast<std::size_t>(hit - 1);
    std::size_t taken = std::min(st.findText.size(), s.size() - at);
    TextEdit edit;
    edit.line = base::whichLine();
    edit.column = hit;
    edit.deleted = static_cast<int>(taken);
    edit.inserted = static_cast<int>(st.replacement.size());
    std::string refusal = s.size() - taken + st.replacement.size() > lineLimit ? lineTooLong() : editRefusal(edit);
    if (!refusal.empty()) {
      // The line is left whole; the cursor shows where the replacement would have gone.
      remembered = base::whichLine();
      v.column = static_cast<int16_t>(hit);
      dialogs::askAnswer(refusal, "|Continue");
      break;
    }
    setTextChanged();
    followEdit(edit);
    s.replace(at, taken, st.replacement);
    base::putLine(s);
    remembered = base::whichLine();
    v.column = static_cast<int16_t>(hit);
    ++done;
    st.found = true;
    if (done < st.count || st.count == -1) column = hit + advance();
  }
  base::gotoLine(remembered);
  if (v.wrap) reflow();
  refreshStatus();
  v.newColumn = v.column;
}

}  // namespace

void initFind() { st = FindState{}; }
void resetFind() { st = FindState{}; }
const FindState& findState() { return st; }

void findCommand() {
  if (dialogs::typedAhead(screen::keyEnter, 2)) {
    st.findText = cut64(dialogs::takeQueuedLine());
    st.options = cut64(dialogs::takeQueuedLine());
    st.escaped = false;
  } else {
    int key = 0;
    std::string record = dialogs::askForm("|Find|Options[GU]", "|" + st.findText + "|" + st.options, "", key);
    st.findText = cut64(base::field(record, 1));
    st.options = cut64(base::field(record, 2));
    st.escaped = key == screen::keyEscape;
  }
  if (st.escaped) return;
  st.mode = FindMode::find;
  st.skip = 0;
  parseOptions(false);
  findNext(st.count);
  st.skip = static_cast<int>(st.findText.size());
}

void replaceCommand() {
  if (dialogs::typedAhead(screen::keyEnter, 3)) {
    st.findText = cut64(dialogs::takeQueuedLine());
    st.replacement = cut64(dialogs::takeQueuedLine());
    st.options = cut64(dialogs::takeQueuedLine());
    st.escaped = false;
  } else {
    int key = 0;
    std::string record = dialogs::askForm("|Find|Replace with|Options[GNU]",
                                          "|" + st.findText + "|" + st.replacement + "|" + st.options, "", key);
    st.findText = cut64(base::field(record, 1));
    st.replacement = cut64(base::field(record, 2));
    st.options = cut64(base::field(record, 3));
    st.escaped = key == screen::keyEscape;
  }
  parseOptions(true);
  if (st.escaped) return;
  st.mode = FindMode::replace;
  st.skip = 0;
  if (st.global) st.count = -1;
  doReplacements();
  st.skip = advance();
  if (viewShown()) redrawView(true);
}

void findAgain() {
  if (st.mode == FindMode::find) {
    findNext(st.count);
  } else if (st.mode == FindMode::replace) {
    doReplacements();
    if (viewShown()) redrawView(true);
  }
}

void findOnward() {
  st.found = false;
  if (st.findText.empty() || st.mode == FindMode::none) return;
  // A replace's count says how many to replace, not which occurrence to go to.
  findNext(st.mode == FindMode::find ? st.count : 1);
}

void setFindText(std::string_view text) {
  st.findText = cut64(std::string(text));
  st.mode = FindMode::find;
  st.ignoreCase = true;
  st.skip = static_cast<int>(st.findText.size());
}

}  // namespace display
