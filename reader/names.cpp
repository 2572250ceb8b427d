// Names and regions of frame text: the phrase under a position, which Follow and Help look
// up, and the normalised block over which a hilite is made. Both read the list only; the
// list's cursor is put back as it was.
#include <algorithm>

#include "base/lists.h"
#include "base/strings.h"
#include "reader/ui.h"

namespace reader {

namespace {

// The walk in nameAt collects one character more than this, which is how it knows that the phrase
// has to be cut.
constexpr std::size_t nameLimit = 40;
// Stands for a line change inside the collected phrase, so that the end position can be worked out
// afterwards; the caller gets a space instead.
constexpr char joinMark = '\0';

// Bytes from 128 up also end a word. The cast is needed because char may be signed, which would
// make them negative.
bool isBreak(char c) { return base::isDelimiter(c) || static_cast<unsigned char>(c) >= 128; }
bool isNameChar(char c) { return !isBreak(c); }

// Moves the active list's cursor, so callers must bracket it with callLine and retLine.
std::string lineAt(int n) {
  if (n < 1 || n > base::nrLines()) return {};
  base::gotoLine(n);
  return std::string(base::lineText());
}

}  // namespace

// Walks back to the start of the word, then forward over words and lines until the limit or the
// region ends. The positions are updated only when a name is found.
std::string nameAt(int list, int& line, int& column, int& endLine, int& endColumn) {
  if (list == 0 || !base::isList(list)) return {};
  if (line < 1 || line > endLine || column < 1 || column > endColumn) return {};
  base::pushList();
  base::activeList(list);
  base::callLine(base::whichLine());
  std::string name;
  std::string text = lineAt(line);
  int start = 0;
  int lastLine = std::min(endLine, base::nrLines());
  if (line <= base::nrLines() && static_cast<int>(text.size()) >= column) {
    int col = std::min(column, static_cast<int>(text.size()));
    char here = text[static_cast<std::size_t>(col - 1)];
    if (!isBreak(here) || here == '.') {
      // In "see file.txt", column 8 walks back to 5; a full stop does not end the walk.
      while (col > 1) {
        char before = text[static_cast<std::size_t>(col - 2)];
        if (!isNameChar(before) && before != '.') break;
        --col;
      }
      start = col;
    }
  }
  if (start > 0) {
    int at = line;
    int pos = start;
    for (;;) {
      int length = static_cast<int>(text.size());
      // Breaks are taken along up to this limit. On the region's last line a word that crosses
      // endColumn is still finished.
      int limit = at == lastLine ? std::min(endColumn, length) : length + 1;
      bool stopped = false;
      while (pos <= length && name.size() <= nameLimit) {
        char c = text[static_cast<std::size_t>(pos - 1)];
        if (pos > limit && isBreak(c)) {
          stopped = true;
          break;
        }
        name.push_back(c);
        ++pos;
      }
      if (stopped || name.size() > nameLimit || at >= lastLine) break;
      ++at;
      text = lineAt(at);
      pos = 1;
      while (pos <= static_cast<int>(text.size()) && isBreak(text[static_cast<std::size_t>(pos - 1)])) ++pos;
      // A line that is empty or holds only breaks ends the phrase.
      if (pos > static_cast<int>(text.size())) break;
      name.push_back(joinMark);
    }
  }
  // Cut back to whole words within the limit.
  while (name.size() > nameLimit) {
    base::trimDelimiters(name);
    if (name.size() <= nameLimit) break;
    std::size_t cut = std::string::npos;
    for (std::size_t i = name.size(); i-- > 0;) {
      if (isBreak(name[i])) {
        cut = i;
        break;
      }
    }
    // A phrase of 41 characters whose last break is at index 36 keeps 36; one without a break is
    // cut at 40.
    name.resize(cut == std::string::npos || cut == 0 ? nameLimit : cut);
  }
  base::trimDelimiters(name);
  if (!name.empty()) {
    // The end: the start walked over the name, a join mark moving on to the next line.
    int l = line, c = start - 1;
    for (char& ch : name) {
      if (ch == joinMark) {
        ch = ' ';
        ++l;
        std::string next = lineAt(l);
        int skip = 0;
        while (skip < static_cast<int>(next.size()) && !isNameChar(next[static_cast<std::size_t>(skip)])) ++skip;
        c = skip;
      } else {
        ++c;
      }
    }
    column = start;
    endLine = l;
    endColumn = c;
  }
  base::retLine();
  base::popList();
  return name;
}

// Shrinks the region to its text, without blank edges; firstLine 0 means that nothing is left.
void normaliseRegion(int list, int& firstLine, int& firstColumn, int& lastLine, int& lastColumn) {
  if (list == 0 || !base::isList(list)) {
    firstLine = 0;
    return;
  }
  base::pushList();
  base::activeList(list);
  base::callLine(base::whichLine());
  int lines = base::nrLines();
  auto stripped = [](int n) {
    std::string t = lineAt(n);
    base::trimRightBlanks(t);
    return t;
  };
  std::string t = stripped(firstLine);
  while (t.empty() && firstLine < lines) {
    ++firstLine;
    firstColumn = 1;
    t = stripped(firstLine);
  }
  if (t.empty()) {
    // Puts the start beyond every possible end, so the final test reports an empty region.
    firstLine = 32767;
  } else {
    firstColumn = std::max(firstColumn, base::firstNonBlank(t));
  }
  lastLine = std::min(lastLine, lines);
  t = stripped(lastLine);
  while (t.empty() && lastLine > 1) {
    --lastLine;
    // On an earlier line the whole text counts, so the column is opened wide and then cut to that
    // line's length.
    lastColumn = 32767;
    t = stripped(lastLine);
  }
  if (t.empty()) {
    lastLine = 0;
  } else {
    lastColumn = std::min(lastColumn, static_cast<int>(t.size()));
  }
  if (lastLine < firstLine || (lastLine == firstLine && lastColumn < firstColumn)) firstLine = 0;
  base::retLine();
  base::popList();
}

}  // namespace reader
