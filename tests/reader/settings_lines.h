// Puts lines into the settings list, as the text of a Preferences frame would arrive there.
#pragma once

#include <initializer_list>

#include "base/lists.h"
#include "textbase/settings.h"

inline void settingsLines(std::initializer_list<const char*> lines) {
  base::pushList();
  base::activeList(textbase::settingsList());
  for (const char* line : lines) {
    base::newLine(line);
    base::nextLine();
  }
  base::popList();
}
