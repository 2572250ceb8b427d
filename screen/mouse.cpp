// Mouse driver services over the terminal's mouse reports.
//
// The driver's state (buttons, a position in its units of 8 per cell, the limits) is kept
// here and moved by the reports the terminal sends. A report that changes the buttons is
// queued until a readMouse call has seen it, so that a press and its release arriving together
// are both seen; reports that only move the pointer are merged.
#include "screen/mouse.h"

#include <algorithm>
#include <vector>

#include "platform/terminal.h"
#include "screen/screen.h"

namespace screen {
namespace {

struct Sample {
  int buttons;  // state after the report
  int x;        // position after the report, driver units
  int y;
  bool motion;  // made by motion only (later motion may replace it)
};

struct MouseState {
  bool noMouse = true;             // no mouse: every service returns at once
  int forced = -1;                 // setMousePresent: -1 ask the terminal, 0 absent, 1 present
  int cellWidth = 8;               // driver units per text cell
  int cellHeight = 8;
  bool shown = false;              // mouseShown
  bool seen = false;               // a report has come: until then the pointer's place means
                                   //   nothing and it is not drawn
  int buttons = 0;                 // bit 0 left, bit 1 right, bit 2 middle
  int x = 320;                     // position in driver units (the driver starts in the middle)
  int y = 96;
  int minX = 0, maxX = -1;         // limits in driver units; max -1: the whole screen
  int minY = 0, maxY = -1;
  int heldButtons = 0;             // buttons as the reports left them (ahead of `buttons`)
  uint16_t screenMask = 0x77FF;    // software text cursor masks (the driver's defaults)
  uint16_t cursorMask = 0x7700;
  std::vector<Sample> pending;     // reports not yet read, oldest first (a few)
};

MouseState ms;

// Hands the pointer to the screen, which draws it on the next frame, and says whether reports
// are waiting to be read: after every change.
void publish() {
  setPointerLook(pointerLook());
  setMouseBacklog(!ms.pending.empty());
}

void clampPosition() {
  int maxX = ms.maxX >= 0 ? ms.maxX : (std::max(screenColumns(), 1) - 1) * ms.cellWidth;
  int maxY = ms.maxY >= 0 ? ms.maxY : (std::max(screenRows(), 1) - 1) * ms.cellHeight;
  ms.x = std::clamp(ms.x, ms.minX, std::max(ms.minX, maxX));
  ms.y = std::clamp(ms.y, ms.minY, std::max(ms.minY, maxY));
}

int bitOf(int button) {
  switch (button) {
    case 1: return 1;
    case 3: return 2;
    case 2: return 4;
    default: return 0;
  }
}

// Takes the terminal's reports into the queue of samples.
void gather() {
  platform::MouseReport r;
  while (platform::takeMouse(r)) {
    ms.seen = true;
    int x = (r.col - 1) * ms.cellWidth, y = (r.row - 1) * ms.cellHeight;
    if (r.action == 1) ms.heldButtons |= bitOf(r.button);
    if (r.action == 3) ms.heldButtons = bitOf(r.button) != 0 ? ms.heldButtons & ~bitOf(r.button) : 0;
    Sample s{ms.heldButtons, x, y, r.action == 2};
    // Motion replaces the motion before it; a press or release keeps its own place.
    if (s.motion && !ms.pending.empty() && ms.pending.back().motion)
      ms.pending.back() = s;
    else if (ms.pending.size() < 256)
      ms.pending.push_back(s);
  }
}

}  // namespace

void initMouse() {
  ms.cellWidth = 8;
  ms.cellHeight = 8;
  ms.noMouse = detectMouse() == 0;
  ms.shown = false;
  ms.seen = false;
  ms.buttons = 0;
  ms.heldButtons = 0;
  ms.x = 320;
  ms.y = 96;
  ms.minX = 0;
  ms.maxX = -1;
  ms.minY = 0;
  ms.maxY = -1;
  ms.screenMask = 0x77FF;
  ms.cursorMask = 0x7700;
  ms.pending.clear();
  publish();
}

void resetMouse() {
  ms = MouseState{};
  publish();
}

int detectMouse() {
  if (ms.forced >= 0) return ms.forced == 1 ? 3 : 0;
  return platform::mouseAvailable() ? 3 : 0;
}

bool noMouse() { return ms.noMouse; }
bool mouseShown() { return ms.shown; }

void showMouse() {
  if (ms.noMouse) return;
  ms.shown = true;
  publish();
}

void hideMouse() {
  if (ms.noMouse) return;
  ms.shown = false;
  publish();
}

void readMouse(int& buttons, int& column, int& row) {
  if (ms.noMouse) return;
  flushScreen();
  // Only what the input wait has read: a caller that watches the mouse waits for input
  // between two reads (screen::waitForInput), so that it sleeps until the mouse moves.
  gather();
  if (!ms.pending.empty()) {
    Sample s = ms.pending.front();
    ms.pending.erase(ms.pending.begin());
    ms.buttons = s.buttons;
    ms.x = s.x;
    ms.y = s.y;
    clampPosition();
  }
  publish();
  buttons = ms.buttons;
  column = ms.x / ms.cellWidth + 1;
  row = ms.y / ms.cellHeight + 1;
}

void setMousePos(int column, int row) {
  if (ms.noMouse) return;
  ms.x = (column - 1) * ms.cellWidth;
  ms.y = (row - 1) * ms.cellHeight;
  clampPosition();
  publish();
}

void setMouseColumns(int first, int last) {
  if (ms.noMouse) return;
  int a = (first - 1) * ms.cellWidth, b = (last - 1) * ms.cellWidth;
  ms.minX = std::min(a, b);
  ms.maxX = std::max(a, b);
  clampPosition();
  publish();
}

void setMouseRows(int first, int last) {
  if (ms.noMouse) return;
  int a = (first - 1) * ms.cellHeight, b = (last - 1) * ms.cellHeight;
  ms.minY = std::min(a, b);
  ms.maxY = std::max(a, b);
  clampPosition();
  publish();
}

void setTextCursor(int kind, uint16_t screenMask, uint16_t cursorMask) {
  if (ms.noMouse) return;
  if (kind == 0) {
    ms.screenMask = screenMask;
    ms.cursorMask = cursorMask;
  } else {
    // A hardware text cursor has no place on a terminal: the pointer keeps the driver's
    // default look.
    ms.screenMask = 0x77FF;
    ms.cursorMask = 0x7700;
  }
  publish();
}

void setMousePresent(bool present) { ms.forced = present ? 1 : 0; }

void setMouseDriverState(int buttons, int x, int y) {
  ms.pending.clear();
  ms.seen = true;
  ms.buttons = buttons;
  ms.heldButtons = buttons;
  ms.x = x;
  ms.y = y;
  publish();
}

PointerLook pointerLook() {
  PointerLook p;
  if (ms.noMouse || !ms.shown || !ms.seen) return p;
  p.shown = true;
  p.col = ms.x / ms.cellWidth + 1;
  p.row = ms.y / ms.cellHeight + 1;
  p.screenMask = ms.screenMask;
  p.cursorMask = ms.cursorMask;
  return p;
}

}  // namespace screen
