// Names and regions. Both scan the list with its position saved and restored, so callers
// never see the list move. The join mark (code 0) stands for a line end inside a name until
// the name is final; it counts as a break character when the name is shortened.
#include "display/names.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "base/lists.h"
#include "base/strings.h"

namespace display {
namespace {

constexpr char joinMark = '\0';

bool isBreak(char ch) { return base::isDelimiter(ch) || static_cast<uint8_t>(ch) >= 128; }
bool isNameChar(char ch) { return !isBreak(ch); }

std::string lineOf(int n) {
  base::gotoLine(n);
  return std::string(base::lineText());
}

int trimmedLength(std::string_view s) {
  std::size_t n = s.size();
  while (n > 0 && s[n - 1] == ' ') --n;
  return static_cast<int>(n);
}

}  // namespace

std::string nameAt(int h, int& line, int& column, int& endLine, int& endColumn) {
  // A name that spans lines may start right of where it ends; the column is compared with
  // the end column only on the end line.
  if (line < 1 || line > endLine || column < 1 || (line == endLine && column > endColumn)) return {};
  base::pushList();
  base::activeList(h);
  std::string name;
  int lines = base::nrLines();
  base::callLine(base::whichLine());
  do {
    if (line > lines) break;
    std::string s = lineOf(line);
    if (static_cast<int>(s.size()) < column) break;
    int c = column;
    char here = s[static_cast<std::size_t>(c - 1)];
    if (isBreak(here) && here != '.') break;
    while (c > 1) {
      char before = s[static_cast<std::size_t>(c - 2)];
      if (!isNameChar(before) && before != '.') break;
      --c;
    }
    int startColumn = c;
    int last = std::min(endLine, lines);
    int l = line;
    int p = c;
    bool done = false;
    while (!done) {
      int limit = l == last ? std::min<int>(endColumn, static_cast<int>(s.size())) : noLimit;
      while (p <= static_cast<int>(s.size())) {
        if (name.size() > nameLimit) break;
        char ch = s[static_cast<std::size_t>(p - 1)];
        if (p > limit && isBreak(ch)) break;
        name += ch;
        ++p;
      }
      if (name.size() > nameLimit || l >= last || p <= static_cast<int>(s.size())) break;
      ++l;
      s = lineOf(l);
      name += joinMark;
      p = 1;
      while (p <= static_cast<int>(s.size()) && isBreak(s[static_cast<std::size_t>(p - 1)])) ++p;
      if (p > static_cast<int>(s.size())) done = true;
    }
    // Shorten to 40: trim separators, then cut before the last break character.
    std::size_t lead = 0;  // characters trimmed from the front, to move the start with them
    auto strip = [&]() {
      std::size_t a = 0;
      while (a < name.size() && base::isDelimiter(name[a])) ++a;
      std::size_t b = name.size();
      while (b > a && base::isDelimiter(name[b - 1])) --b;
      lead += a;
      name = name.substr(a, b - a);
    };
    while (name.size() > nameLimit) {
      strip();
      if (name.size() <= nameLimit) break;
      std::size_t cut = std::string::npos;
      for (std::size_t i = name.size(); i > 0; --i)
        if (isBreak(name[i - 1])) {
          cut = i - 1;
          break;
        }
      name.resize(cut == std::string::npos ? nameLimit : cut);
    }
    strip();
    // The end: walk the name from its start; a join mark moves to the next line.
    int el = line;
    int ec = startColumn - 1 + static_cast<int>(lead);
    column = startColumn + static_cast<int>(lead);
    std::string shown;
    for (char ch : name) {
      if (ch == joinMark) {
        shown += ' ';
        ++el;
        std::string next = lineOf(std::min(el, lines));
        int q = 1;
        while (q <= static_cast<int>(next.size()) && !isNameChar(next[static_cast<std::size_t>(q - 1)])) ++q;
        ec = q - 1;
      } else {
        shown += ch;
        ++ec;
      }
    }
    name = shown;
    if (!name.empty()) {
      endLine = el;
      endColumn = ec;
    }
  } while (false);
  base::retLine();
  base::popList();
  return name;
}

void normaliseRegion(int h, int& firstLine, int& firstColumn, int& lastLine, int& lastColumn) {
  base::pushList();
  base::activeList(h);
  int lines = base::nrLines();
  base::callLine(base::whichLine());
  if (lines == 0 || firstLine < 1) {
    firstLine = 0;
  } else {
    firstLine = std::min(firstLine, lines);
    lastLine = std::clamp(lastLine, 1, lines);
    std::string s = lineOf(firstLine);
    while (trimmedLength(s) == 0 && firstLine < lines) {
      ++firstLine;
      firstColumn = 1;
      s = lineOf(firstLine);
    }
    if (trimmedLength(s) == 0)
      firstLine = noLimit;
    else
      firstColumn = std::max(firstColumn, base::firstNonBlank(s));
    s = lineOf(lastLine);
    while (trimmedLength(s) == 0 && lastLine > 1) {
      --lastLine;
      lastColumn = noLimit;
      s = lineOf(lastLine);
    }
    if (trimmedLength(s) == 0)
      lastLine = 0;
    else
      lastColumn = std::min(lastColumn, trimmedLength(s));
    if (lastLine < firstLine || (lastLine == firstLine && lastColumn < firstColumn)) firstLine = 0;
  }
  base::retLine();
  base::popList();
}

}  // namespace display
