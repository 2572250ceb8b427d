// What applying the preferences reaches besides the reader itself: the mouse, a screen
// without a terminal, the windows, the dialogs' colours and the display's preferences and
// layout, as the masks of their folders' start-up tables.
#pragma once

#include "base/modules.h"
#include "dialogs/modules.h"
#include "display/modules.h"
#include "screen/modules.h"

inline constexpr uint32_t preferenceScreen = screen::modMouse | screen::modDetachedScreen | screen::modWindows;
inline constexpr uint32_t preferenceDialogs = dialogs::modColours;
inline constexpr uint32_t preferenceDisplay = display::modPrefs | display::modLayout;
