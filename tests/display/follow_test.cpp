// Marks following edits of the text: where each kind of mark goes through a span edit (Tab,
// Replace) and through a reflow.
#include "display/follow.h"

#include <gtest/gtest.h>

namespace {

using textbase::Mark;

constexpr int button = textbase::markButton;
constexpr int xref = textbase::markXRef;
constexpr int hilite = textbase::markHilite;

// An edit within one line: from `column` on, `deleted` characters give way to `inserted` ones. A
// zero in `deleted` makes it a pure insertion, a zero in `inserted` a pure deletion.
display::TextEdit span(int line, int column, int deleted, int inserted) {
  display::TextEdit e;
  e.line = line;
  e.column = column;
  e.deleted = deleted;
  e.inserted = inserted;
  return e;
}

display::TextEdit rewrap(int line, std::vector<std::string> before, std::vector<std::string> after) {
  display::TextEdit e;
  e.rewrap = true;
  e.line = line;
  e.before = std::move(before);
  e.after = std::move(after);
  return e;
}

// A mark lists kind, id, start line, start column, span and end column. Columns count from 1, the
// end is inclusive, and span is the number of lines past the start line. Start and end column 0
// mean the whole line.
TEST(Follow, MarksMoveWithTheTextTheyCover) {
  // "Buttons: Alpha" with "Alpha" at columns 10..14.
  const Mark alpha{button, 1, 2, 10, 0, 14};
  // An XRef from line 2 column 7 to line 3 column 4.
  const Mark flow{xref, 0, 2, 7, 1, 4};
  const display::TextEdit paragraph =
      rewrap(1, {"aa bb cc dd", "ee"}, {"aa bb", "cc dd ee"});
  struct Case {
    const char* what;
    display::TextEdit edit;
    Mark before;
    // False when none of the marked text is left.
    bool kept;
    // For a mark that goes, this repeats `before`: its position must come back untouched.
    Mark after;
  } cases[] = {
      {"blanks before it move it", span(2, 10, 0, 3), alpha, true, {button, 1, 2, 13, 0, 17}},
      {"blanks inside it widen it", span(2, 11, 0, 3), alpha, true, {button, 1, 2, 10, 0, 17}},
      {"blanks right after it leave it", span(2, 15, 0, 3), alpha, true, alpha},
      {"an edit of another line leaves it", span(3, 1, 0, 3), alpha, true, alpha},
      {"its text replaced: over the replacement", span(2, 10, 5, 4), alpha, true, {button, 1, 2, 10, 0, 13}},
      {"its start replaced", span(2, 8, 4, 1), alpha, true, {button, 1, 2, 8, 0, 11}},
      {"text before it shortened", span(2, 1, 9, 0), alpha, true, {button, 1, 2, 1, 0, 5}},
      {"all its text deleted: it goes", span(2, 9, 7, 0), alpha, false, alpha},
      {"a flow's last line edited", span(3, 1, 2, 0), flow, true, {xref, 0, 2, 7, 1, 2}},
      {"a whole-line XRef stays on its line", span(2, 1, 0, 8), {xref, 0, 2, 0, 0, 0}, true, {xref, 0, 2, 0, 0, 0}},
      {"a rectangle over lines keeps its width", span(2, 1, 0, 20), {hilite, 64 + 3, 2, 5, 2, 12}, true,
       {hilite, 64 + 3, 2, 12, 2, 25}},
      {"reflow: a word to the next line", paragraph, {xref, 0, 1, 7, 0, 8}, true, {xref, 0, 2, 1, 0, 2}},
      {"reflow: a flow over the break", paragraph, {hilite, 4, 1, 4, 0, 8}, true, {hilite, 4, 1, 4, 1, 2}},
      {"reflow: a button keeps its first part", paragraph, {button, 2, 1, 4, 0, 8}, true, {button, 2, 1, 4, 0, 5}},
      {"reflow: a joined line's word", paragraph, {xref, 0, 2, 1, 0, 2}, true, {xref, 0, 2, 7, 0, 8}},
      {"reflow: lines below move", rewrap(1, {"aa bb cc"}, {"aa", "bb", "cc"}), {button, 3, 3, 1, 0, 3}, true,
       {button, 3, 5, 1, 0, 3}},
      {"reflow: blanks only: it goes", rewrap(1, {"aa    bb"}, {"aa", "bb"}), {hilite, 64, 1, 3, 0, 6}, false,
       {hilite, 64, 1, 3, 0, 6}},
      {"reflow: a whole-line XRef with its first word", rewrap(1, {"aa", "bb cc"}, {"aa bb", "cc"}),
       {xref, 0, 2, 0, 0, 0}, true, {xref, 0, 1, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // followMark changes the mark in place, so it gets a copy.
    Mark m = c.before;
    ASSERT_EQ(display::followMark(c.edit, m), c.kept);
    EXPECT_EQ(m.startLine, c.after.startLine);
    EXPECT_EQ(m.startColumn, c.after.startColumn);
    EXPECT_EQ(m.span, c.after.span);
    EXPECT_EQ(m.endColumn, c.after.endColumn);
  }
}

}  // namespace
