// The textbase's start-up table: the frame manager's modules and the server's.
#pragma once

#include "base/modules.h"
#include "store/hashindex.h"
#include "store/replace.h"
#include "store/server.h"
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
  modHash = 1u << 1,
  modSettings = 1u << 2,
  modServer = 1u << 3,
  modReplace = 1u << 4,
  modCodeBlocks = 1u << 5,
  modHistory = 1u << 6,
  modBases = 1u << 7,
  modEvaluator = 1u << 8,
  modFrames = 1u << 9,
};

inline constexpr base::Module modules[] = {
    {"template", modTemplate, initTemplate, resetTemplate},
    {"hash index", modHash, store::initHash, store::resetHash},
    // The settings list is a line list of its own from the start.
    {"settings", modSettings, initSettings, resetSettings},
    {"server", modServer, store::initServer, store::resetServer},
    {"replace", modReplace, store::initReplace, store::resetReplace},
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
