// Frame marks table: the buttons, XRefs and hilites of a frame, kept apart from its text as
// six-byte slots in the lines of the frame's marks list.
//
// A mark line is the short string count, slot 1, ..., slot count (6 x count + 1 characters,
// at most 30 slots); the same lines are the frame's mark lines in the textbase. Marks are
// numbered 1, 2, ... in table order, mark n being slot (n - 1) mod 30 + 1 of line
// (n - 1) div 30 + 1, so every line except the last holds 30 slots. A line whose count byte
// claims more slots than its length holds is read only as far as it really goes.
//
// Slot: id (button number, 0 for an XRef, colour for a hilite), start line (signed 16-bit,
// 0 = emptied slot), start column (signed byte, negated for a hilite), line span, end column.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "store/format.h"
#include "store/keys.h"

namespace textbase {

// Mark kinds as the operations take and give them.
inline constexpr int markButton = 0;
inline constexpr int markXRef = 2;
inline constexpr int markHilite = 3;

// One mark as the operations take and give it; the start column is always positive here.
struct Mark {
  int kind = 0;         // markButton, markXRef or markHilite
  int id = 0;           // button number or hilite colour; 0 for an XRef
  int startLine = 0;    // first text line covered (1-based); 0 for no mark
  int startColumn = 0;  // first column on the first line
  int span = 0;         // end line - start line
  int endColumn = 0;    // last column on the last line
};

// What the mark operations work on: a frame handle's marks list and the parts of its header
// and state that they change.
//
// The index names a mark by its number, so the table remembers how the marks of the frame as
// it is stored are numbered now: a save that writes marks renumbered by deleteMark must
// renumber the index values that name them (see renumbering).
struct MarkTable {
  int16_t list = 0;         // line list of the mark lines
  uint8_t markLines = 0;    // the header copy's markLines
  uint8_t buttonCount = 0;  // the header copy's buttonCount: last button number given out
  bool edited = false;      // marks-edited flag: set by addMark and deleteMark
  std::vector<std::string> storedLines;  // the mark lines of the frame as last read or saved
  int storedMarks = 0;      // the numbers of their marks: 1 to this
  std::vector<int16_t> renumbered;  // per stored mark, from 1: its number now, 0 once deleted;
                                    //   empty while every stored mark keeps its number
};

// Appends m at the end of the table and returns its mark number. A button gets the number
// buttonCount + 1 (the given id is ignored), an XRef id 0, a hilite its start column stored
// negated. Returns 0 and adds nothing when the table is full (255 lines) or a button is
// asked for after button number 255 has been given out (numbers are never reused).
int addMark(MarkTable& table, const Mark& m);

// The mark lines that adding marks one after the other to an empty table makes, made at once
// for a frame written whole: each mark keeps its own id (a button's number as given, clamped
// to 0 to 255), an XRef id 0, a hilite its start column negated. Marks past the 7,650 that
// 255 lines hold are left out; returns how many were packed.
int packMarks(const std::vector<Mark>& marks, std::vector<std::string>& lines);

// Reads mark n into m; false (m all zero) when mark n does not exist or is an emptied slot.
bool getMark(const MarkTable& table, int n, Mark& m);

// Rewrites mark n from m (a button keeps the id given); start line 0 deletes the mark
// instead. False when mark n does not exist; an emptied slot is left as it is. Does not set
// the edited flag.
bool setMark(MarkTable& table, int n, const Mark& m);

// Removes mark n and renumbers the later marks; nothing when mark n does not exist.
void deleteMark(MarkTable& table, int n);

// The table holds the marks as the frame stores them: what it holds now is numbered as
// stored (after the frame was read, or saved with its marks).
void markNumbersStored(MarkTable& table);

// The stored marks whose numbers have changed since then, as runs in order (every stored
// mark from the first one deleted on); empty when none has changed. Marks added since have no
// stored number and are not in it.
std::vector<store::MarkRun> renumbering(const MarkTable& table);

// The same for the marks of lines, another version of the frame's mark lines (another
// reader's save): each of its marks that is one of the stored marks, slot for slot and in
// order, goes where that mark is now; the others go (to 0).
std::vector<store::MarkRun> renumberingFrom(const MarkTable& table, const std::vector<std::string>& lines);

// (lines - 1) x 30 + the leading non-empty slots of the last line.
int countMarks(const MarkTable& table);

// The first mark of the kind, in table order, that covers (line, column); 0 when none.
int markAt(const MarkTable& table, int kind, int line, int column);

// The first button after mark number previous (0: from the start) whose rectangle holds
// (line, column); 0 when none. Steps through overlapping buttons.
int nextButtonAt(const MarkTable& table, int previous, int line, int column);

// The slots a mark line really holds: its count byte, limited by its length and by 30.
int slotsInLine(const std::string& line);

}  // namespace textbase
