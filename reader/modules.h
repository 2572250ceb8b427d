// The reader's start-up table.
#pragma once

#include "base/modules.h"
#include "reader/preferences.h"
#include "reader/reader.h"

namespace reader {

enum : uint32_t {
  modPreferences = 1u << 0,
  modReader = 1u << 1,
  modSearchText = 1u << 2,
};

inline constexpr base::Module modules[] = {
    {"preferences", modPreferences, initPreferences, resetPreferences},
    // After the frame manager (it takes the saves' hook) and the display (the found words).
    {"search text", modSearchText, initSearchText, resetSearchText},
    {"reader", modReader, initReader, resetReader},
};
static_assert(base::distinctBits(modules));

}  // namespace reader
