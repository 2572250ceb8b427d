// What applying the preferences reaches besides the reader itself: the mouse, a screen
// without a terminal, the windows, the dialogs' colours and the display's preferences and
// layout, set up in start-up order and taken down in the reverse one.
#pragma once

#include "dialogs/colours.h"
#include "display/layout.h"
#include "display/prefs.h"
#include "screen/mouse.h"
#include "screen/screen.h"
#include "screen/windows.h"

inline void initPreferenceTargets() {
  screen::initMouse();
  screen::initScreenDetached(25, 80, true);
  screen::initWindows();
  dialogs::initColours();
  display::initDisplayPrefs();
  display::initLayout();
}

inline void resetPreferenceTargets() {
  display::resetLayout();
  display::resetDisplayPrefs();
  dialogs::resetColours();
  screen::resetWindowModule();
  screen::resetScreen();
  screen::resetMouse();
}
