// Where marks go when the frame text is edited. A mark is kept apart from the text it covers,
// so every edit that moves characters within or between lines must move the marks over them:
// an edit is described by what it did to the text, and a mark's two ends travel with the
// characters they stand on.
//
// Two kinds of edit:
//   a span edit on one line: the `deleted` characters from `column` on were replaced by
//   `inserted` new ones (Tab inserts blanks, Replace puts one text in place of another);
//   a rewrap (a reflow): the lines from `line` on that were `before` became the lines
//   `after`, with only blanks and line ends changed; the lines below move by the difference.
#pragma once

#include <string>
#include <vector>

#include "textbase/marks.h"

namespace display {

struct TextEdit {
  bool rewrap = false;              // a reflow rather than a span edit
  int line = 0;                     // the line edited (span edit), the first line rewrapped
  int column = 0;                   // span edit: first column replaced
  int deleted = 0;                  // span edit: characters taken out at column
  int inserted = 0;                 // span edit: characters put in their place
  std::vector<std::string> before;  // rewrap: the lines as they were
  std::vector<std::string> after;   // rewrap: the lines that replace them
};

// A position in the text: 1-based line and column.
struct TextPoint {
  int line = 0;
  int column = 0;
};

// Where position p goes through edit e. A mark's first character (first) stays on the first
// character that is still or newly its own; its last character likewise from the other side:
// a mark over text that was replaced covers the replacement, and a reflow lets a mark that
// starts or ends on blanks start on the next character, or end on the previous one.
TextPoint followPoint(const TextEdit& e, TextPoint p, bool first);

// Moves mark m with edit e. False when the mark covers nothing any more (all its text was
// deleted, or a reflow left it over blanks alone); m is then unchanged. A whole-line XRef
// (start and end column 0) moves only with its line. A rectangle over one line that a reflow
// breaks keeps the part on its first line; a rectangle over several lines keeps its width.
bool followMark(const TextEdit& e, textbase::Mark& m);

}  // namespace display
