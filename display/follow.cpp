// Marks following edits. Nothing here touches a list or a frame: the functions only map
// positions, so the editor, the find module and the tests all see the same rule.
//
// A reflow changes nothing but blanks and line ends, so the non-blank characters of the
// rewrapped lines come out in the same order: a position is carried over as "the k-th
// non-blank character" of the rewrapped lines.
#include "display/follow.h"

#include <algorithm>
#include <cstddef>

namespace display {
namespace {

bool blank(const std::string& s, int column) {
  return column < 1 || column > static_cast<int>(s.size()) || s[static_cast<std::size_t>(column - 1)] == ' ';
}

// Non-blank characters of lines[0 .. index - 1] and of lines[index] left of column.
int charsBefore(const std::vector<std::string>& lines, int index, int column) {
  int n = 0;
  for (int i = 0; i <= index; ++i) {
    const std::string& s = lines[static_cast<std::size_t>(i)];
    int end = i < index ? static_cast<int>(s.size()) : std::min(column - 1, static_cast<int>(s.size()));
    for (int c = 1; c <= end; ++c) n += blank(s, c) ? 0 : 1;
  }
  return n;
}

// The position of the k-th (from 1) non-blank character of lines, from line `first` on;
// false when there are fewer.
bool nthChar(const std::vector<std::string>& lines, int first, int k, TextPoint& p) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& s = lines[i];
    for (int c = 1; c <= static_cast<int>(s.size()); ++c) {
      if (!blank(s, c) && --k == 0) {
        p = {first + static_cast<int>(i), c};
        return true;
      }
    }
  }
  return false;
}

TextPoint followSpan(const TextEdit& e, TextPoint p, bool first) {
  if (p.line != e.line || p.column < e.column) return p;
  if (p.column >= e.column + e.deleted) {
    p.column += e.inserted - e.deleted;
  } else {
    // Inside the replaced characters: onto the first or the last of the replacement.
    p.column = first ? e.column : e.column + e.inserted - 1;
  }
  return p;
}

TextPoint followRewrap(const TextEdit& e, TextPoint p, bool first) {
  int lines = static_cast<int>(e.before.size());
  if (p.line < e.line) return p;
  if (p.line >= e.line + lines) {
    p.line += static_cast<int>(e.after.size()) - lines;
    return p;
  }
  int index = p.line - e.line;
  int k = charsBefore(e.before, index, p.column);
  bool onChar = !blank(e.before[static_cast<std::size_t>(index)], p.column);
  // On a character: that character. On blanks: the next one for a first character, the
  // previous one for a last.
  if (first || onChar) ++k;
  TextPoint q;
  if (k > 0 && nthChar(e.after, e.line, k, q)) return q;
  if (k == 0 || e.after.empty()) return {e.line, 0};
  const std::string& last = e.after.back();
  return {e.line + static_cast<int>(e.after.size()) - 1, static_cast<int>(last.size()) + 1};
}

bool before(TextPoint a, TextPoint b) { return a.line < b.line || (a.line == b.line && a.column < b.column); }

}  // namespace

TextPoint followPoint(const TextEdit& e, TextPoint p, bool first) {
  return e.rewrap ? followRewrap(e, p, first) : followSpan(e, p, first);
}

bool followMark(const TextEdit& e, textbase::Mark& m) {
  if (m.startLine <= 0) return true;
  if (m.kind == textbase::markXRef && m.startColumn == 0 && m.endColumn == 0) {
    // A whole-line XRef goes where the first character of its line goes.
    if (e.rewrap) {
      int index = m.startLine - e.line;
      int column = 1;
      if (index >= 0 && index < static_cast<int>(e.before.size())) {
        const std::string& s = e.before[static_cast<std::size_t>(index)];
        std::size_t c = s.find_first_not_of(' ');
        column = c == std::string::npos ? 1 : static_cast<int>(c) + 1;
      }
      m.startLine = std::max(1, followPoint(e, {m.startLine, column}, true).line);
    }
    return true;
  }
  bool rectangle = m.kind == textbase::markButton || (m.kind == textbase::markHilite && m.id >= 64);
  TextPoint s = followPoint(e, {m.startLine, m.startColumn}, true);
  TextPoint t = followPoint(e, {m.startLine + m.span, m.endColumn}, false);
  if (rectangle && m.span == 0 && t.line > s.line) {
    // Broken over two lines by a reflow: the part on the first line stays marked.
    std::size_t i = static_cast<std::size_t>(s.line - e.line);
    t = {s.line, i < e.after.size() ? static_cast<int>(e.after[i].size()) : s.column};
  }
  if (before(t, s)) return false;
  m.startLine = s.line;
  m.startColumn = s.column;
  m.span = t.line - s.line;
  m.endColumn = t.column;
  if (rectangle && m.span > 0 && m.endColumn < m.startColumn) std::swap(m.startColumn, m.endColumn);
  return true;
}

}  // namespace display
