// The tasks' start-up table.
#pragma once

#include "base/modules.h"
#include "tasks/tasks.h"

namespace tasks {

enum : uint32_t { modTasks = 1u << 0 };

inline constexpr base::Module modules[] = {
    // Started from the program's own stack, which becomes the main task; stopped from it too.
    {"tasks", modTasks, initTasks, resetTasks},
};
static_assert(base::distinctBits(modules));

}  // namespace tasks
