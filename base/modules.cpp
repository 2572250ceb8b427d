// The start-up runner. It keeps no state: what is running is what the caller started, and a
// test that starts a selection stops the same one.
#include "base/modules.h"

namespace base {

void startModules(std::span<const ModuleSet> sets) {
  for (const ModuleSet& set : sets) {
    for (const Module& m : set.table) {
      if ((set.mask & m.bit) != 0 && m.init != nullptr) m.init();
    }
  }
}

void stopModules(std::span<const ModuleSet> sets) {
  for (auto set = sets.rbegin(); set != sets.rend(); ++set) {
    for (auto m = set->table.rbegin(); m != set->table.rend(); ++m) {
      if ((set->mask & m->bit) != 0 && m->reset != nullptr) m->reset();
    }
  }
}

}  // namespace base
