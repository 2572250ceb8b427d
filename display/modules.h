// The display's start-up table.
#pragma once

#include "base/modules.h"
#include "display/editor.h"
#include "display/find.h"
#include "display/found.h"
#include "display/layout.h"
#include "display/prefs.h"

namespace display {

enum : uint32_t {
  modPrefs = 1u << 0,
  modEditor = 1u << 1,
  modFind = 1u << 2,
  modLayout = 1u << 3,
  modFound = 1u << 4,
};

inline constexpr base::Module modules[] = {
    {"display preferences", modPrefs, initDisplayPrefs, resetDisplayPrefs},
    // Defines the editor's key sequences in the translate table.
    {"editor", modEditor, initEditor, resetEditor},
    {"find", modFind, initFind, resetFind},
    // After the preferences: the areas are laid out in their colours. The reader lays them out
    // again once the terminal gives the screen its size.
    {"layout", modLayout, initLayout, resetLayout},
    {"found words", modFound, clearFoundWords, clearFoundWords},
};
static_assert(base::distinctBits(modules));

}  // namespace display
