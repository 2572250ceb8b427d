// The textbase's start-up table: the frame manager's modules.
#pragma once

#include "base/modules.h"
#include "textbase/bases.h"
#include "textbase/codeblocks.h"
#include "textbase/findexpr.h"
#include "textbase/frames.h"
#include "textbase/history.h"
#include "textbase/settings.h"
#include "textbase/template.h"

namespace textbase {

enum : uint32_t {
  modTemplate = 1u << 0,
  modSettings = 1u << 1,
  modCodeBlocks = 1u << 2,
  modHistory = 1u << 3,
  modBases = 1u << 4,
  modEvaluator = 1u << 5,
  modFrames = 1u << 6,
};

inline constexpr base::Module modules[] = {
    {"template", modTemplate, initTemplate, resetTemplate},
    // The settings list is a line list of its own from the start.
    {"settings", modSettings, initSettings, resetSettings},
    {"code blocks", modCodeBlocks, initCodeBlocks, resetCodeBlocks},
    // The history list too.
    {"history", modHistory, initHistory, resetHistory},
    {"bases", modBases, initBases, resetBases},
    {"find evaluator", modEvaluator, initFindEvaluator, resetFindEvaluator},
    // Last: it registers the reader's port with the tasks (whose start clears the ports) and
    // routes the server's hits into the history's find list; its reset drops the frames'
    // lists while the lists are still there.
    {"frames", modFrames, initFrames, resetFrames},
};
static_assert(base::distinctBits(modules));

}  // namespace textbase
