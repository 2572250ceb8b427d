// Mouse driver services over the terminal's mouse reports (stub bodies until the terminal
// layer lands).
#include "screen/mouse.h"

namespace screen {

void initMouse() {}
void resetMouse() {}
int detectMouse() { return 0; }
bool noMouse() { return true; }
bool mouseShown() { return false; }
void showMouse() {}
void hideMouse() {}
void readMouse(int&, int&, int&) {}
void setMousePos(int, int) {}
void setMouseColumns(int, int) {}
void setMouseRows(int, int) {}
void setTextCursor(int, uint16_t, uint16_t) {}
void setMouseDriverState(int, int, int) {}

}  // namespace screen
