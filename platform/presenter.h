// Presenter: shows a PC video memory (code-page-437 characters and colour attributes) on an
// ANSI terminal with the fewest bytes. It keeps a copy of what the terminal shows and, for each
// frame, writes only the cells that differ, moving the cursor and changing colours only where
// needed. Row shifts noted by the caller may be done by the terminal itself (its scroll
// region) when that costs fewer bytes than repainting the rows.
//
// The bytes are composed into a string for the caller to write in one go; nothing here does
// I/O, so tests feed the bytes to a terminal emulator. The output assumes a terminal with
// output post-processing off (a line feed moves down one row and keeps the column) and
// autowrap off.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace platform {

// One frame to show.
struct PresenterFrame {
  std::span<const uint8_t> cells;  // rows x cols cells of (character, attribute), row after row
  int rows = 0;                    // video memory size
  int cols = 0;
  int cursorRow = 1;               // hardware cursor, 1-based
  int cursorCol = 1;
  bool cursorVisible = false;
  bool pointerShown = false;       // the mouse's software cursor is drawn on one cell:
  int pointerRow = 0;              //   that cell's word (character + 256 x attribute) is shown
  int pointerCol = 0;              //   as (word and screenMask) xor cursorMask
  uint16_t screenMask = 0xFFFF;
  uint16_t cursorMask = 0;
  std::span<const uint8_t> changedRows;  // when it holds one byte a row (index 0: row 1): 0
                                   //   for a row whose cells are those of the last frame,
                                   //   moved as the noted shifts moved them; empty when not
                                   //   known, and the rows are compared
};

// How characters and the cursor are written to this terminal.
struct PresenterTerminal {
  bool utf8 = true;              // characters as UTF-8; else each as one byte: ASCII, or a
                                 //   piece of the terminal's line-drawing set
  std::string lineDrawing;       // the terminal's line-drawing pairs (VT100 name, byte to send)
  std::string lineDrawingOn;     // switch into the line-drawing set and back; without both,
  std::string lineDrawingOff;    //   only ASCII stand-ins are written
  std::string lineDrawingEnable; // makes the set reachable, written with every clear
  std::string hideCursor = "\033[?25l";  // empty when the cursor cannot be hidden
  std::string showCursor = "\033[?25h";
  bool eraseChars = false;       // ESC [ n X erases n cells from the cursor on (terminfo's ech)
};

// Starts a presenter for a terminal of termRows x termCols. colour: 16 ANSI colours (else
// monochrome renditions: normal, bold, underline, reverse). indexScroll: scroll with line feed
// and reverse index instead of the scroll-up and scroll-down controls. backgroundErase: the
// terminal erases (and scrolls in blank lines) in the current background colour, as most do;
// without it erased cells take the terminal's own default colours, so colour screens are
// never erased, only painted. terminal: how characters and the cursor are written. The first
// frame clears the terminal and paints everything.
void initPresenter(int termRows, int termCols, bool colour, bool indexScroll, bool backgroundErase = true,
                   const PresenterTerminal& terminal = {});

// Back to the state before initPresenter (tests only).
void resetPresenter();

// The terminal's contents are unknown (after a resize or a resume): the next frame clears and
// repaints everything for a terminal of the given size.
void invalidatePresenter(int termRows, int termCols);

// Notes that video rows top to bottom, columns left to right (right 0: to the last column),
// have been moved up by n rows (down when n < 0) since the last frame; the next frame may
// scroll the terminal to match when that is cheaper. A hint only: the frame is always shown
// exactly. False when the shift is not taken (the next frame repaints, or too many are
// noted already): the next frame's changedRows must then count every row of the band.
bool noteRowShift(int top, int bottom, int n, int left = 1, int right = 0);

// The terminal has said that it keeps left and right margins (DEC mode 69, which it reports
// as known): a shift of some of the columns may then be scrolled inside margins around them,
// so that the columns beside it stay as they are.
void allowMargins(bool allowed);

// Appends to out the bytes that make the terminal show frame f.
void presentFrame(const PresenterFrame& f, std::string& out);

// The bytes that put the terminal's scroll region, colours and cursor back to normal at the
// end (the caller adds the screen-mode controls around them).
std::string_view presenterResetBytes();

}  // namespace platform
