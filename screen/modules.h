// The screen's start-up table.
#pragma once

#include "base/modules.h"
#include "screen/mouse.h"
#include "screen/screen.h"
#include "screen/windows.h"

namespace screen {

enum : uint32_t {
  modMouse = 1u << 0,
  modScreen = 1u << 1,
  modDetachedScreen = 1u << 2,
  modWindows = 1u << 3,
};

// A colour screen of 25 rows and 80 columns with no terminal behind it, whose cells tests and
// benchmarks read back.
inline void initDetachedScreen() { initScreenDetached(25, 80, true); }

inline constexpr base::Module modules[] = {
    {"mouse", modMouse, initMouse, resetMouse},
    // The terminal. The reader takes it only once its banner is out and its command line read,
    // after the modules of the folders above have started: none of them draws as it starts.
    {"screen", modScreen, initScreen, resetScreen},
    {"detached screen", modDetachedScreen, initDetachedScreen, resetScreen},
    // After the screen, whichever it is: a window starts as large as the screen.
    {"windows", modWindows, initWindows, resetWindowModule},
};
static_assert(base::distinctBits(modules));

}  // namespace screen
