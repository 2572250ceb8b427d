// The full-text search's start-up table.
#pragma once

#include "base/modules.h"
#include "search/fulltext.h"

namespace search {

enum : uint32_t { modSearch = 1u << 0 };

inline constexpr base::Module modules[] = {
    {"search", modSearch, initSearch, resetSearch},
};
static_assert(base::distinctBits(modules));

}  // namespace search
