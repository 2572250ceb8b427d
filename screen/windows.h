// Windows: a stack of overlapping text windows over the whole screen, and the elevator.
//
// Entry 0 of the window table is the whole screen and is always open; entries 1 up to
// windowCount are the open windows, the last one opened on top. Windows close strictly in
// stack order; any open window may be made active, and all text output goes to the active
// window in coordinates relative to its interior (1-based; a bordered window's interior is one
// cell smaller on every side). Opening can save the screen under a window, and removing it
// puts the screen back.
//
// The elevator is a scroll bar in the three rightmost screen columns that shows which part of
// a line list a window displays; the user drags its thumb with the mouse. While it is on, the
// usable screen width is three columns less.
//
// Errors (fatal): 201 "Ran out of windows" for a 33rd window, 203 "Window stack overflow" for
// a 33rd pushWindow, 204 "activeWindow: N not open".
#pragma once

#include <cstdint>
#include <string_view>

namespace screen {

inline constexpr int maxWindows = 32;      // open windows, besides entry 0
inline constexpr int windowStackDepth = 32;  // nested pushWindow levels

// justify values: 5 left (the default), 6 right (borderText only), 7 centred.
inline constexpr int justifyLeft = 5;
inline constexpr int justifyRight = 6;
inline constexpr int justifyCentre = 7;

// Edges for borderText.
inline constexpr int topEdge = 3;
inline constexpr int bottomEdge = 4;

// Zones of the elevator track (elevatorZone).
inline constexpr int zoneAbove = 1;
inline constexpr int zoneBelow = 2;
inline constexpr int zoneThumb = 7;

// One entry of the window table.
struct Window {
  int top = 1;            // screen row of the upper left corner, 1-based
  int left = 1;           // screen column of the upper left corner
  int height = 25;        // rows, border included
  int width = 80;         // columns, border included
  int attr = 7;           // text attribute
  int borderAttr = 7;     // border attribute
  int border = 0;         // border style 0-11 (0 none)
  int saveSize = 0;       // bytes of the saved screen area (height x width x 2)
  int shadow = 0;         // always 0
  int curRow = 0;         // text cursor in the interior, 0-based; curCol may stand just past
  int curCol = 0;         //   the last column after text was written up to the edge
  int textStart = 1;      // first character of each written text that is shown
  int topMargin = 1;      // rows from the top and bottom at which the editor scrolls
  int bottomMargin = 1;
  int justify = justifyLeft;  // justifyCentre centres writeWindowText between the columns below
  int centreLeft = 1;     // interior columns for centred text
  int centreRight = 80;
  bool saveUnder = true;  // the screen under the window was saved
  int cursorKind = 1;     // 0 hardware cursor hidden, 1 shown
  int previous = 0;       // the window that was active when this one was opened
  int tag = 0;            // a word the caller may store
  int owner = 0;          // the part owner at opening
  int elevatorList = 0;   // list handle shown in the elevator for this window, 0 none
  uint8_t* savedArea = nullptr;  // guarded block with the screen under the window, or null
};

// Start-up (after initScreen): every entry covers the whole screen, no window is open,
// window 0 is active with attribute 7, save-under on, explode and wrap off, elevator off.
void initWindows();

// Back to the state before initWindows (tests only): releases saved areas, draws nothing.
void resetWindowModule();

// Opening and closing.

// Opens a window on top (row or col 0 centres it in the usable area, a negative one counts
// from the bottom or right edge: -1 puts the window's last row on the last usable row),
// saves the screen under it when save-under is on, makes it active and draws it.
// A 33rd window: 201 "Ran out of windows".
void openWindow(int row, int col, int height, int width, int attr, int borderAttr, int border);

// Closes the top window and puts back the screen under it; the window that was active when
// it was opened becomes active again. With no window open, writes "removeWindow: No Window To
// Remove." and a line end to standard output. A window whose owner is below the current part
// owner is left alone.
void removeWindow();

// Closes everything without restoring: every entry back to its initial state (taking the
// screen's current size), saved areas released, the screen cleared, the elevator redrawn when
// it is on, the cursor shape 1.
void resetWindows();

// The save-under default for later openWindow calls.
void setSaveUnder(bool flag);

// Explode (the window grows from its middle when opened) and word wrap for writeWindowText.
void setExplode(bool flag);
bool explode();
void setWrapText(bool flag);
bool wrapText();

// Choosing the active window.

// Makes window n active (cursor shape, attribute and hardware cursor follow it).
// n not open: 204 "activeWindow: N not open".
void activeWindow(int n);
int whichWindow();
int windowCount();
bool isWindowOpen(int n);  // 0 <= n <= windowCount

// Saves the active window number; a 33rd: 203 "Window stack overflow".
void pushWindow();
// Makes the window saved last active again and redraws the elevator for it; nothing when
// nothing is saved.
void popWindow();

// The table entry of window n (0 to 32), for reading; entry 0 for other n.
const Window& windowInfo(int n);

// Properties of the active window.

int windowAttr();
void setWindowAttr(int a);
int windowCursor();
void setWindowCursor(int k);  // 0 hidden, 1 shown; also sets the cursor shape
int textStart();
void setTextStart(int n);
void setMargins(int top, int bottom);
int topMargin();
int bottomMargin();
int windowTag();
void setWindowTag(int w);
// justify j (justifyCentre centres between interior columns left and right).
void setJustify(int j, int left, int right);
int interiorHeight();
int interiorWidth();
int outputRow();     // the text cursor, 1-based
int outputColumn();
int usableRows();    // the screen rows
int usableColumns(); // the screen columns, less 3 while the elevator is on

// Output to the active window, interior coordinates, 1-based.

// Moves the text cursor and the hardware cursor; ignored outside the interior.
void gotoXY(int row, int col);

// Writes s (code-page-437 bytes) at the text cursor in the window's attribute. Characters
// before textStart are dropped. With wrap off the text is cut at the interior's edge; with
// wrap on it continues on the next rows, broken after a blank in the last quarter of the row
// when there is one. With justifyCentre the text is centred between centreLeft and
// centreRight. The cursor ends just after the text.
void writeWindowText(std::string_view s);

// 13 starts a new line, 10 is ignored, any other character is written at the text cursor
// (which does not move).
void writeWindowChar(uint8_t ch);

// valueText(value, width) written as text; for width > 0, fill '$' puts a dollar sign on the
// last leading blank (or in front), any other fill but a blank replaces the leading blanks.
void writeWindowNumber(int32_t value, int32_t width, char fill);

// Column 1 of the next row; on the last row the interior scrolls up by one instead.
void windowNewLine();

// Blanks the interior in the window's attribute and puts the cursor on the first cell.
void clearWindow();

// Blanks from the text cursor to the end of its row.
void clearToEnd();

// Fills an area of the interior (cut to it) with ch in attr and returns false; returns true
// and draws nothing when row or col lies outside the interior.
bool fillInWindow(int row, int col, int height, int width, int attr, uint8_t ch);

// Scrolls interior rows first to first + count - 1 by one row, up (direction 1) or down
// (direction 2), blanking the freed row; nothing when count <= 0.
void scrollWindow(int first, int count, int direction);

// On a bordered window: writes s on the top (topEdge) or bottom (bottomEdge) border row,
// justifyLeft two columns right of the left corner, justifyRight ending two columns left of
// the right corner, justifyCentre centred across the width; other values write nothing.
void borderText(int edge, int justify, std::string_view s);

// The top-most window whose interior (whole area when it has no border) holds the screen
// position, searching down to window 0; row and col become interior coordinates. -1 when the
// position is off the screen.
int windowAt(int& row, int& col);

// Elevator.

// Switches the elevator on or off; thumb position and size 0. Drawing happens on
// resetWindows and showElevator.
void setElevator(bool flag);
bool elevatorOn();

// The elevator colour (the preference elevatorColor, 0x07 unless set); the thumb, arrows and
// corners show it with foreground and background exchanged.
void setElevatorColour(int attr);

// When the elevator is on and list is a list: records it for window win and repaints the
// thumb for the window's interior height and the list's top line and line count.
void showElevator(int win, int list);

// While the left mouse button is held the thumb follows the pointer (waiting for each report
// through the user interface hooks' dragIdle); on release the active window's list is
// scrolled to match and the result is true. False when the elevator is off or the active
// window shows no list.
bool dragElevator();

// zoneAbove for a row above the thumb, zoneBelow below it, zoneThumb on it or when the
// elevator is off.
int elevatorZone(int row);

// The track's length (screen rows less 2 once drawn), the thumb's position (1-based in the
// track) and size.
int trackLength();
int thumbPos();
int thumbSize();

}  // namespace screen
