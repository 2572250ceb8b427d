// Line lists: the central container of both programs, and the parts registry.
//
// The module owns 32 list slots named by handles 1 to 32. A list is an ordered ring of
// short-string lines (at most 255 characters each, at most 32767 lines) with a cursor on
// one line; line 0 means the cursor stands before the first line (on the first node) or the
// list is empty. Almost every operation works on the active list; those that take a handle
// name their list. A bad handle stops the program: 111 "List handle H error in OP" for a
// handle outside 1 to 32 (the active handle is -H after removeList removed the active list),
// 112 "List handle H inactive in OP" for a slot not in use. Operations that find no current
// line do nothing rather than fail.
//
// Modules that touch a list they do not own bracket the work with pushList and popList.
//
// The parts registry records, for every list and every open textbase, the owner that made it.
#pragma once

#include <bitset>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace base {

inline constexpr int listSlots = 32;        // handles 1 to 32
inline constexpr int maxListLines = 32767;  // lines per list (16-bit count)
inline constexpr int callSlots = 8;         // nested callLine positions per list
inline constexpr int listStackDepth = 32;   // nested pushList levels
inline constexpr int partSlots = 200;       // parts registry entries

// Values of ListView::way and whichWay.
inline constexpr uint8_t wayNone = 0;      // after a change of the lines, or a find in place
inline constexpr uint8_t wayBackward = 3;  // after a backward move
inline constexpr uint8_t wayForward = 4;   // after a forward move

// Part kinds of the registry.
inline constexpr uint8_t partLineList = 0;
inline constexpr uint8_t partTextbase = 2;

// findInList options: member findIgnoreCase compares upper-cased.
using FindOptions = std::bitset<8>;
inline constexpr std::size_t findIgnoreCase = 1;

// The display fields of a list. The list manager sets top, column, row, newColumn and
// newRow to 1 when a list is made or cleared, clears wrap, sets redraw, and keeps the region
// through clearRegion and setRegion; the text engine and editor read and write the rest.
struct ListView {
  bool wrap = false;            // word-wrap mode of the text held in the list
  bool redraw = true;           // the list's window must be redrawn
  int16_t top = 1;              // line shown on the first row of the window
  int16_t column = 1;           // cursor column, 1-based
  int16_t row = 1;              // cursor row within the window, 1-based
  int16_t newColumn = 1;        // cursor column computed and not yet shown
  int16_t newRow = 1;           // cursor row computed and not yet shown
  bool regionChanged = false;   // the region was set since it was last shown
  bool regionTouched = false;   // kept for the editor
  int16_t regionFirstLine = 0;  // 0: no region
  int16_t regionFirstColumn = 0;
  int16_t regionLastLine = 0;
  int16_t regionLastColumn = 0;
};

// Every slot inactive, the active handle 32 (inactive, so the active list must be made or
// chosen first), the list stack empty. Lines of a previous run must be gone (resetLists).
void initLists();
// Frees every line and returns to the state before initLists (tests only; call it before
// resetErrors, which forgets the heap's blocks).
void resetLists();

// Creating, choosing and removing lists.

// Takes the lowest free slot, makes it an empty active list with its view reset, records a
// part of kind 0 for it and makes it the active list (read its handle with whichList).
// No free slot: 113 "No more lists available".
void newList();
// Frees every line of h and gives up its slot, dropping its part. When h was the active
// list the active handle becomes -h, so that later use of the active list fails with 111.
void removeList(int h);
// Frees every line of h and resets its cursor, call stack and view; h stays in use and the
// active handle is unchanged. changed ends true when h had lines.
void clearList(int h);
// Makes h the active list.
void activeList(int h);
// The active handle as stored (negative after removeList removed the active list).
int whichList();
// True when h is 1 to 32 and in use; never an error.
bool isList(int h);
// The number of lists in use.
int listsInUse();
// Saves the active handle; 32 saved already: 114 "List stack overflow".
void pushList();
// Restores the active handle saved last; none saved: 115 "List stack underflow".
void popList();

// The display fields of list h, or of the active list, after the handle check.
ListView& listView(int h);
ListView& activeView();

// Cursor queries and moves (active list).

bool aCurrentLine();  // the list has lines
bool aLastLine();     // a line stands before the current one
bool aNextLine();     // a line stands after the current one (false at line 0 of a 1-line list)
int whichLine();      // the current line number, 0 before the first line or when empty
uint8_t whichWay();   // direction of the last move: wayBackward, wayForward or wayNone
int whichChar();      // the view's cursor column
int nrLines();        // the number of lines
void headLine();      // to line 1 (0 when empty); way backward
void tailLine();      // to the last line; way forward; nothing when empty
void lastLine();      // one line back when aLastLine; way backward
void nextLine();      // one line on when aNextLine (from line 0 onto line 1); way forward
// n <= 0: before the first line; 1: the first line; n >= count: the last line; otherwise
// steps from the current line.
void gotoLine(int n);
// Saves the current line number on the list's call stack, then gotoLine(n). More than 8
// saved: 117 "List handle H call stack overflow in callLine".
void callLine(int n);
// gotoLine with the line number saved last. None saved: 117 "List handle H call stack
// underflow in retLine".
void retLine();
int topLine();        // the view's top
void newTop(int n);   // top := n, or 1 when n is greater than the number of lines
// -1 when h is not a list; else the line of h shown on window row r:
// min(r + top - 1, number of lines).
int rowLine(int h, int r);

// Reading and changing lines (active list).

// s := the current line's text; empty when the list is empty.
void getLine(std::string& s);
// The current line's text without a copy; valid until the list changes.
std::string_view lineText();
// Inserts a line holding s (cut to 255): as the only line of an empty list (line 1); at
// line 0 as the new first line (the cursor stays before it); otherwise after the current
// line, the cursor staying. A list of 32767 lines already: 116 "List handle H full in
// newLine".
void newLine(std::string_view s);
// Removes the current line; the cursor goes to the line that followed it (same number), or
// to the new last line when the last was removed. Nothing on an empty list.
void freeLine();
// An editor's delete: removes the current line as freeLine when a line follows it (saved
// callLine positions after it move up by one); empties the text of the last line instead.
void oldLine();
// Replaces the current line's text by s (cut to 255), in place when it fits the line's
// capacity; the line number stays either way. Nothing on an empty list.
void putLine(std::string_view s);
// Appends the lines after the last line of the active list, as many as it has room for (at
// most 32767 lines in all), each cut to 255; the cursor goes to the last line. All of them
// share one heap block, which goes in one step when the list is removed or cleared, so that a
// text of thousands of lines is made and freed at the cost of a few. The lines appended.
int appendLines(std::span<const std::string_view> lines);
// Appends copies of the lines of h after the current line, the cursor moving onto each
// copy; h is unchanged (a list copied into itself gets a copy of its lines as they were).
void copyList(int h);
// Moves every line of h after the current line without copying (into an empty list they
// become its lines, cursor on line 1), then empties h as clearList does. Moving the active
// list into itself does nothing.
void nsrtList(int h);
bool changedList(int h);  // the changed flag of h
void resetList(int h);    // clears the changed flag of h
// Sorts the lines of h ascending as byte strings padded with blanks (trailing blanks do not
// count), in exactly the order of a selection sort that swaps the first smallest line of
// the rest into place; the cursor of h goes to line 1.
void sortList(int h);
// The order sortList puts lines in: below 0 when a comes first, 0 when they are equal, above 0
// otherwise; bytes compared unsigned, the shorter line padded with blanks.
int compareLines(std::string_view a, std::string_view b);

// Region of the active list: nothing happens when the active handle is not a list.
void clearRegion();
void setRegion(int firstLine, int firstColumn, int lastLine, int lastColumn);
void getRegion(int& firstLine, int& firstColumn, int& lastLine, int& lastColumn);

// Finding in the active list.

// From the current line and column on, finds the n-th line holding key (at most one hit
// per line; a hit on the current line at or after column is the first). On success the
// cursor is on that line, column the hit's column, and the result true; on failure the
// cursor is on the last line. way: wayBackward, wayNone or wayForward by where the cursor
// ended. An empty key fails; n < 0 searches to the end and fails.
bool findInList(std::string_view key, int n, int& column, FindOptions options);
// From the current line on, finds the first line whose field f equals key, both
// upper-cased; on failure the cursor ends on the last line.
bool findFieldLine(int f, std::string_view key);

// Parts registry.

// All 200 entries free and the current owner 0.
void initParts();
void resetParts();
void setPartOwner(uint8_t owner);
uint8_t partOwner();
// Records (current owner, kind, handle) in the first free entry; none free: 141 "Ran out
// of parts".
void addPart(uint8_t kind, uint8_t handle);
// Frees the first entry with that kind and handle, if any.
void dropPart(uint8_t kind, uint8_t handle);
// The owner recorded for kind and handle, or 255 when there is none.
uint8_t partOwnerOf(uint8_t kind, uint8_t handle);

}  // namespace base
