// Mouse: the few services of a PC mouse driver that the reader uses, over the terminal's mouse
// reports. Positions are kept in the driver's units, 8 per text cell in both directions, so
// that column = x div 8 + 1 and row = y div 8 + 1. Without a mouse (no terminal, or the mouse
// turned off) every operation except initMouse and detectMouse returns at once and leaves its
// results alone.
#pragma once

#include <cstdint>

#include "screen/screen.h"

namespace screen {

// Start-up: both cell sizes 8; noMouse is the opposite of detectMouse.
void initMouse();

// Back to the state before initMouse (tests only).
void resetMouse();

// The number of buttons (3) when the terminal can report the mouse, else 0. The environment
// variable QUILLON_NOMOUSE (any value) turns the mouse off.
int detectMouse();

bool noMouse();
bool mouseShown();

// Shows or hides the pointer (the software text cursor on the cell under it).
void showMouse();
void hideMouse();

// The button state (bit 0 left, bit 1 right, bit 2 middle) and the text cell under the pointer.
// A press and a release that arrive between two calls are each seen by one call, so that a
// quick click is never lost. It does not wait and does not look at the terminal itself: it
// takes the reports the last input wait read, so a caller watching the mouse waits for input
// (waitForInput) between two calls.
void readMouse(int& buttons, int& column, int& row);

// Moves the pointer to the cell (column, row), kept inside the limits.
void setMousePos(int column, int row);

// Limits the pointer to columns first to last / rows first to last.
void setMouseColumns(int first, int last);
void setMouseRows(int first, int last);

// The software text cursor: kind 0 shows the cell under the pointer as
// (cell and screenMask) xor cursorMask, the cell being character + 256 x attribute. Other
// kinds (a hardware cursor) show the pointer the same way with the default masks.
void setTextCursor(int kind, uint16_t screenMask, uint16_t cursorMask);

// For tests and programs without a terminal: pretend that a mouse is (or is not) present; the
// next initMouse detects it. Mouse reports then come from the bytes pushed into the key decoder.
void setMousePresent(bool present);

// For tests: the driver's button state and position in its own units, as if the user had
// moved there.
void setMouseDriverState(int buttons, int x, int y);

// The pointer as it is handed to the screen after every change (where and how it is drawn
// on the next frame).
PointerLook pointerLook();

}  // namespace screen
