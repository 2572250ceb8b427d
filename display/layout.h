// Screen layout: the named areas of the reader's screen (built-in buttons, frame name and
// find-list counter in the top row, the back and text windows, the command row, the
// elevator), their windows, the placing of the text window over a background frame, and the
// table that names every area window for help and for mouse clicks.
#pragma once

#include <cstdint>
#include <string>

namespace display {

// Areas, in the order of the area table.
inline constexpr int backtrackArea = 0;
inline constexpr int homewardArea = 1;
inline constexpr int nameArea = 2;
inline constexpr int previousArea = 3;
inline constexpr int findArea = 4;
inline constexpr int nextArea = 5;
inline constexpr int backArea = 6;
inline constexpr int textArea = 7;
inline constexpr int commandArea = 8;
inline constexpr int elevatorArea = 9;
inline constexpr int areaCount = 10;

inline constexpr int windowNameSlots = 12;  // entries 0..11 of the window-name table

// Background characters that mark the text window's corners; they are blanked when found.
inline constexpr uint8_t topLeftMarker = 174;
inline constexpr uint8_t bottomRightMarker = 175;

// One screen area.
struct ScreenArea {
  int16_t window = -1;     // window now showing the area; -1 when not open
  bool shown = false;      // the area takes part in the layout
  int16_t row = 1;         // position and size on the screen, from 1
  int16_t column = 1;
  int16_t height = 1;
  int16_t width = 1;
  uint8_t frameAttr = 0x07;  // attributes given to the window when it is opened
  uint8_t textAttr = 0x07;
  uint8_t border = 0;        // border style (0: none)
};

// No windows known, the areas computed for the screen's present size.
void initLayout();
void resetLayout();

// The area record a (0..areaCount-1); any other number reads as an area that is not open.
const ScreenArea& screenArea(int a);
int areaWindow(int a);
bool areaShown(int a);

// The name of window handle h from the window-name table ("" outside 0..11 or unnamed).
std::string windowName(int h);

// The list the back window shows: the background frame's text with its corner markers
// blanked (the text as stored keeps them); 0 while no back window is shown.
int16_t backgroundList();

// The window above which every window belongs to the current frame's display: the text
// window once a frame is placed (-1 before).
int firstFrameWindow();

// Fills the area records from the screen size and the display colours.
void computeLayout();
// Closes all windows, computes the layout, opens the fixed areas and forgets the frame
// windows.
void openLayout();
// The next drawFrame lays the screen out afresh.
void requestRelayout();
// Lays out and draws the current frame: windows placed and reused, name, find position,
// text and marks, elevator, names table.
void drawFrame();
// Writes the title ("base.frame") centred in the name window.
void showFrameName();
// Opens (or refills) the find-list counter and its previous and next buttons; nothing is
// drawn for a find list of one frame or none. The arrows point the way the buttons go.
void showFindPosition();
// The width of the counter for m frames: 6, and 2 more for each further digit of m (8 from
// 10, 10 from 100, 12 from 1,000, 14 from 10,000), so that "n of m" always fits.
int findCounterWidth(int m);
// Paints the background frame's marks in the back window and the current frame's in the
// text window, then refreshes the find-list counter; only while the text window is active
// and shown.
void repaintFrameMarks();
// Asks for a refresh of the command window's "empty" indicator, and does it when due.
void requestTextIndicator();
void showTextIndicator();

}  // namespace display
