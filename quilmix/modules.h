// The converter's start-up table, and the selection the program runs on.
#pragma once

#include "base/modules.h"
#include "quilmix/convert.h"

namespace quilmix {

enum : uint32_t { modQuilmix = 1u << 0 };

inline constexpr base::Module modules[] = {
    {"quilmix", modQuilmix, initQuilmix, resetQuilmix},
};
static_assert(base::distinctBits(modules));

// The foundation's modules the conversion uses, then its own.
inline constexpr base::ModuleSet programModules[] = {
    {base::modules, base::modErrors | base::modParts | base::modTranslate | base::modSwitches | base::modDates |
                        base::modStrings | base::modLists | base::modFiles},
    {modules, modQuilmix},
};

}  // namespace quilmix
