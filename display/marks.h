// Marks made and removed by the reader: the block (selected with a mouse sweep, shown in
// the edit colour and remembered in the find-list entry), the hilite colour picker, hilites
// and XRefs over the block, the refusal to make buttons, the removal of the marks at a
// position, and the moving of marks with the text when the editor changes it.
//
// A slot keeps its start column in a signed byte (negated for a hilite) and its span and end
// column in a byte each: a mark that would not fit is refused with the command's notice
// rather than stored as something else.
#pragma once

#include <string>

#include "display/follow.h"

namespace display {

inline constexpr int hiliteColours = 64;
inline constexpr int maxSlotStartColumn = 127;  // what the slot's signed byte holds
inline constexpr int maxSlotByte = 255;         // span and end column

// "Hilite" and the colour number (code + 1) right-aligned in two columns: "Hilite 5". It is
// the whole index key: its own first letter makes it an "H" key, which is how Find Hilite
// and the textbase builder name it too.
std::string hiliteName(int code);

// Selects a block by dragging from window position (row, column) of the text window while a
// mouse button is held. False when marks may not be made or there is no mouse (the click is
// then an ordinary one). A forward sweep over something sets the block and pushes the
// commands that open the marks menu.
bool sweepBlock(int row, int column);

// Stores the block of the current frame's text (all 0 clears it), repaints the old block in
// the text colour and the new one in the edit colour, and copies it into the find-list entry.
void setBlock(int firstLine, int firstColumn, int lastLine, int lastColumn);

// Shows the picker and lets the user choose: the arrow keys (Home, End) move a selection that
// starts on the first colour and Enter takes it, Escape cancels; a click, or any other key,
// takes the colour under the pointer. Returns the colour code, with inside false for an
// escape (Escape, or a click or key with the pointer outside the picker).
int pickHiliteColour(bool& inside);

// The mark commands over the current block.
void makeHilite();
void makeXRef();
void makeButton();
// Removes the button, XRef and hilite that contain (line, column) of the frame text;
// nothing for line 0 (no block).
void deleteMarks(int line, int column);

// The marks of the frame text follow every edit of it. Both act only while the active list
// is the current frame's text, and are called before the text is changed.
//
// The message that refuses edit e because a mark of the frame could not be held where the
// edit would take it (a slot keeps a start column up to 127 and an end column up to 255), or
// because a reflow would leave a mark over blanks alone; empty when the edit may go ahead.
std::string editRefusal(const TextEdit& e);
// Moves every mark with edit e (repainting a moved one at its old place in the window's
// attribute). A mark whose text the edit deletes goes as Delete Mark removes it (its index
// entry with the frame's next save). True when any mark changed.
bool followEdit(const TextEdit& e);

}  // namespace display
