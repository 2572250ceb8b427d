// Display preferences: the colours and show/make flags that the text view, the layout, the
// editor and the mark commands read. The reader fills this record from its own preferences
// (the display library does not know the reader); until then the values are the ones the
// program starts with.
#pragma once

#include <array>
#include <cstdint>

namespace display {

struct DisplayPrefs {
  uint8_t textColor = 0x07;       // text and back windows
  uint8_t buttonColor = 0x70;     // buttons painted over frame text
  uint8_t referenceColor = 0x70;  // XRefs painted over frame text
  uint8_t marksColor = 0x70;      // a mouse sweep that selects a block
  uint8_t editColor = 0x07;       // the block, and the labels of the hilite picker
  uint8_t loLiteColor = 0x07;     // the " Deleting Marks" box
  uint8_t builtInColor = 0x70;    // the built-in buttons and the find-list counter
  uint8_t messageColor = 0x70;    // the name window and the command window
  uint8_t elevatorColor = 0x07;   // the elevator
  std::array<uint8_t, 4> highlightColor{0x07, 0x07, 0x07, 0x07};  // hilite backgrounds
  bool showButtons = false;       // buttons are painted
  bool showReferences = false;    // XRefs are painted
  bool showHighlights = false;    // hilites are painted (preference)
  bool showHilites = true;        // the Hide/Show Hilites toggle; on after start
  bool makeMarks = false;         // a mouse sweep selects a block
  bool makeHighlights = false;    // Make Hilite allowed
  bool makeReferences = false;    // Make XRef allowed
  bool scroll = true;             // scroll by rows (YES) or redraw on every move past the bottom
};

// The initial values; resetDisplayPrefs goes back to them as well (tests).
void initDisplayPrefs();
void resetDisplayPrefs();

// The record the display works with; the reader writes it after reading its preferences.
DisplayPrefs& displayPrefs();
void setDisplayPrefs(const DisplayPrefs& p);

// The attribute of hilite colour code c (0..63): the background of highlight(c div 16 + 1)
// and the foreground c mod 16. Codes outside 0..63 are taken modulo 64.
uint8_t hiliteAttr(int c);

}  // namespace display
