// The tools' own start-up table.
#pragma once

#include "base/modules.h"
#include "qlbase/indexing.h"

namespace qlbase {

enum : uint32_t { modIndexing = 1u << 0 };

inline constexpr base::Module modules[] = {
    // After the search index, whose slot its reset closes.
    {"indexing", modIndexing, initIndexing, resetIndexing},
};
static_assert(base::distinctBits(modules));

}  // namespace qlbase
