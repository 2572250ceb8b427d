// The dialogs' start-up table.
#pragma once

#include "base/modules.h"
#include "dialogs/colours.h"
#include "dialogs/filedialog.h"
#include "dialogs/input.h"
#include "dialogs/login.h"

namespace dialogs {

// Each module has a bit of its own, so several combine with | in one uint32_t: modInput | modLogin
// is 2 + 8 = 10.
enum : uint32_t {
  modColours = 1u << 0,
  modInput = 1u << 1,
  modFileDialog = 1u << 2,
  modLogin = 1u << 3,
};

// In each row the init function comes before its reset; initInput and resetInput have the same
// signature, so the compiler would not notice a swap.
inline constexpr base::Module modules[] = {
    {"dialog colours", modColours, initColours, resetColours},
    {"input", modInput, initInput, resetInput},
    {"file dialog", modFileDialog, initFileDialog, resetFileDialog},
    {"login", modLogin, initLogin, resetLogin},
};
static_assert(base::distinctBits(modules));

}  // namespace dialogs
