// Frame text engine: shows the active line list in the active window with a cursor, keeps
// the cursor line in view by scrolling vertically and sideways, redraws lines or the whole
// window, paints regions of text in an attribute and overlays the current frame's marks.
//
// Every operation works on the active list and the active window; the caller makes both
// active. The list's view fields (base::ListView: top, column, row, newColumn, newRow,
// redraw) carry the view state between calls. Text column k of a line shows in window
// column k - textStart + 1; the horizontal offset never grows beyond 240 - width.
#pragma once

namespace display {

inline constexpr int displayColumns = 240;  // widest text line the view scrolls to

// True when the active window shows the active list (its tag names the list).
bool viewShown();

// True when the working column (newColumn) lies outside the window sideways.
bool outOfHorizontalView();

// Recentres the view when needed and redraws the whole window; force redraws even when the
// top line stays.
void redrawView(bool force);
// Brings the current line into view after a move of any size, by the least effort.
void placeCursor();
// After a move within the line: commits the column and puts the screen cursor there.
void showCursor();
// After the current line moved by one toward the head (newRow = row - 1) or the tail.
void cursorLineUp();
void cursorLineDown();
// Scrolls the view by one row; the cursor goes to newRow, which the caller has set.
void viewLineUp();
void viewLineDown();
// Rewrites n lines from the current line on (the last first), keeping painted attributes.
void redrawFromCursor(int n);
// Rewrites the current line in its row.
void redrawCursorLine();
// Rewrites the text of a region in attr: a text flow (flow true) or a rectangle of lines
// line..line+span, columns startColumn..endColumn. Leading blanks of a line and the space
// after its end are never painted in a flow; a rectangle is padded with blanks.
void paintRegion(bool flow, int attr, int line, int span, int startColumn, int endColumn);
// Paints the current frame's marks over the active window (the shown text list), as the
// show flags allow, then puts the cursor at (row, column) when anything was painted.
void paintMarks(int row, int column);
// The same for the marks of frame handle n (0: the background frame).
void paintFrameMarks(int n, int row, int column);

}  // namespace display
