// Screen and keyboard: the program's only way to the text screen and the keyboard.
//
// The screen is an off-screen video memory of screenRows x screenColumns cells, each two bytes
// (a code-page-437 character, then a PC colour attribute), row after row. Every drawing
// operation writes into that array and nothing else; the terminal presenter shows it when the
// program next waits for input (keyPressed, readKeyboard, waitForInput, the mouse's readMouse)
// or when flushScreen is called. Coordinates are 1-based: row 1 is the top line, column 1 the
// left edge. Every write is checked cell by cell against the array: what falls outside is
// dropped, whatever the caller passes.
//
// Keys come back as one byte, named in screen/keycodes.h: characters as typed (13 Enter, 27
// Escape, 9 Tab, 8 Backspace, control characters 1-26), extended keys as the codes 163-255 of
// the key table (208 F1 ... 255 Alt+F12, 186 Home ... 196 Del, 200 Shift+Tab), Alt+letters as
// the upper-case letter.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace screen {

// Display kinds: 1 monochrome adapter, 4 colour (CGA class), 6 EGA or VGA; 3 and 5 are 4 and 6
// run with monochrome attributes. An odd kind means monochrome attributes. A colour terminal
// is kind 6; NO_COLOR or a terminal without colours gives 5.
inline constexpr int monoDisplay = 1;
inline constexpr int colourDisplay = 4;
inline constexpr int egaDisplay = 6;

// Start-up: finds out what the terminal can show, takes the screen's size from it, puts the
// terminal into full-screen mode (when standard output is a terminal; the keys come from
// standard input, a terminal or a pipe) and clears the screen to blanks in attribute 7.
// Installs the exit work that gives the terminal back (also on signals and crashes). Without
// a terminal the video memory still works (80 x 25) and nothing is shown.
void initScreen();

// initScreen without a terminal (tests, and programs whose output is not a terminal): video
// memory of rows x cols, colour or monochrome kind, keys from the bytes pushed into the key
// decoder (platform/keys.h).
void initScreenDetached(int rows, int cols, bool colour);

// Back to the state before initScreen (tests only): gives the terminal back when it was taken.
void resetScreen();

int screenRows();
int screenColumns();
int displayKind();

// Sets the display kind (the preference "monochrome" lowers 6 to 5 and 4 to 3).
void setDisplayKind(int kind);

// The wide text mode: on a terminal, the normal mode is the PC's 80 x 25 (smaller when the
// terminal is smaller); the wide mode, like the 43/50-line mode, takes every row of the
// terminal (80 columns), and with the preference textMode set, like the 132-column mode, every
// column as well. On a terminal of 25 rows (and, with textMode, 80 columns) the size stays.
// Only on EGA/VGA kinds (5 to 8). The size is read again and the screen is cleared to blanks in
// attribute 7 either way.
void toggleWideMode();
bool wideMode();

// The preference textMode: not 0 makes the wide mode take the terminal's columns too.
void setTextMode(int mode);

// A terminal resize (or a suspend and resume) has happened since the size was last taken: the
// caller lays the screen out again after adoptTerminalSize. Until then the presenter shows the
// old video memory, cut to the terminal.
bool sizeChanged();

// Takes the terminal's current size as initScreen does (video memory resized and cleared to
// blanks in attribute 7) and clears sizeChanged.
void adoptTerminalSize();

// Attributes: foreground in the low four bits, background in the high four.
int makeAttr(int fg, int bg);   // (bg * 16 + fg) and 0xFF
int foreground(int a);          // a and 15
int background(int a);          // (a div 16) and 15

// The attribute actually written: a itself on colour kinds, mapped through monoMap on
// monochrome ones (a coloured text on black becomes light grey on black, black on black stays
// invisible). Every drawing operation passes its attribute through screenAttr.
int screenAttr(int a);

// The colour number 0 to 15 of a colour name (cut to 8 characters, letters upper-cased), or -1.
int colourNumber(std::string_view name);

// The colour name of 0 to 15 ("BLACK" ... "WHITE"); empty for other numbers.
std::string_view colourName(int n);

// monoMap: the monochrome colour used for colour n (0 to 15); out-of-range n is ignored / 0.
void setMonoMap(int n, int colour);
int monoMap(int n);

// Drawing. A negative attr writes the characters only and keeps the attributes on the screen.

// Writes one cell.
void writeCell(int row, int col, int attr, uint8_t ch);

// Writes the characters of s from (row, col) on, each with attr. No clipping at the right edge:
// text longer than the rest of the line continues on the next line (never past the last cell).
void writeText(int row, int col, int attr, std::string_view s);

// Writes s centred between columns left and right: its first column is
// ((left + right - 1 - length) div 2) + 1.
void writeCentred(int row, int left, int right, int attr, std::string_view s);

// Fills the area with ch in attr; nothing for a height or width of 0 or less. Areas are cut to
// the screen (cells outside it are not written).
void fillArea(int row, int col, int height, int width, int attr, uint8_t ch);

// Sets the attribute of every cell of the area and keeps the characters; nothing for attr < 0.
void paintArea(int row, int col, int height, int width, int attr);

// fillArea with blanks.
void clearArea(int row, int col, int height, int width, int attr);

// Copies the area's cells (character and attribute, two bytes each, row after row) into
// buffer, which should hold height x width x 2 bytes; never more than buffer's size is
// written. Cells outside the screen read as a blank in attribute 7.
void readArea(int row, int col, int height, int width, std::span<uint8_t> buffer);

// Copies the buffer (as readArea lays it out) back onto the area; cells outside the screen and
// bytes beyond the buffer's size are skipped.
void writeArea(int row, int col, int height, int width, std::span<const uint8_t> buffer);

// With style 0, or a height or width of 1 or less, the whole area is filled with blanks in
// interiorAttr. Otherwise the corners and edges are drawn with the style's characters in
// borderAttr and the interior is filled with blanks in interiorAttr. Styles 0 to 11; another
// style draws like 1 (blanks).
void drawBox(int row, int col, int height, int width, int interiorAttr, int borderAttr, int style);

// The eight characters of a border style (top-left, top, top-right, left, right, bottom-left,
// bottom, bottom-right); style 0 and unknown styles give blanks.
std::string_view borderChars(int style);

// direction 1 moves the n rows below `row` up by one (onto rows row to row + n - 1) and blanks
// row + n in attr; direction 2 moves rows row to row + n - 1 down by one and blanks `row`.
// Only columns col to col + width - 1 move.
void scrollArea(int row, int col, int n, int width, int attr, int direction);

// Moves the contents of the area up by n rows (n > 0) or down by -n (n < 0); the rows freed
// are blanked in attr. Used for scrolling a window's text by several lines at once.
void shiftArea(int row, int col, int height, int width, int n, int attr);

// Reading video memory back (0 for cells outside the screen).
uint8_t charAt(int row, int col);
uint8_t attrAt(int row, int col);

// Cursor. k 0 hides the hardware cursor, 1 shows it (the start-up shape).
void setCursorShape(int k);
int cursorShape();
// Note the order: column first. Positions outside the screen are kept but show no cursor.
void setCursorPos(int col, int row);
int cursorRow();
int cursorColumn();

// The mouse pointer: where and how it is drawn on the next frame. The mouse module hands it
// over whenever the pointer changes. It is drawn only while shown and once the terminal has
// reported the mouse at all: before that its place is the driver's made-up start position,
// not where the user's mouse is.
struct PointerLook {
  bool shown = false;            // the pointer is shown
  int row = 0;                   // the cell under it, 1-based
  int col = 0;
  uint16_t screenMask = 0xFFFF;  // the cell is shown as (cell and screenMask) xor cursorMask
  uint16_t cursorMask = 0;
};
void setPointerLook(const PointerLook& look);

// The mouse module holds reports that readMouse has not handed out yet (the mouse module says
// so after every change): the waits below do not sleep while it does.
void setMouseBacklog(bool pending);

// Shows video memory on the terminal now (only what changed since the last time). Called by
// the input operations; call it before a timed pause so that a drawn frame shows.
void flushScreen();

// Forgets what the terminal shows: the next frame clears and repaints it all (a redraw
// command, or after something else wrote to the terminal).
void repaintScreen();

// Keyboard. keyPressed does not wait, and does not look at the terminal itself: it answers
// for the keys the last input wait read (readKeyboard, waitForInput), so a caller that asks
// in a loop waits for input between two questions. readKeyboard waits for a key (the screen
// is shown first).
// Escape is told from the start of an Alt or cursor-key sequence by a wait of 50 ms. When the
// input has ended (standard input closed) the program ends with status 0. Detached, with no
// key pushed, readKeyboard returns 0.
bool keyPressed();
uint8_t readKeyboard();

// Waits at most ms milliseconds (-1: without a limit) until a key or a mouse event is waiting
// (the screen is shown first); true when one is. A signal (a resize) ends the wait early. For
// callers that watch the keyboard and the mouse together: the program sleeps here.
bool waitForInput(int ms);

// The key code of an extended key's BIOS scan code (the key-code table; any other scan code is
// returned as itself).
uint8_t extendedKeyCode(uint8_t scan);

}  // namespace screen
