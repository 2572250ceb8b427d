// The store's start-up table: the index, the server and the tool lock.
#pragma once

#include "base/modules.h"
#include "store/hashindex.h"
#include "store/replace.h"
#include "store/server.h"

namespace store {

enum : uint32_t {
  modHash = 1u << 0,
  modServer = 1u << 1,
  modReplace = 1u << 2,
};

inline constexpr base::Module modules[] = {
    {"hash index", modHash, initHash, resetHash},
    {"server", modServer, initServer, resetServer},
    {"replace", modReplace, initReplace, resetReplace},
};
static_assert(base::distinctBits(modules));

}  // namespace store
