// The start-up table: how every program and test brings its modules up and takes them down.
//
// Each folder lists the modules that keep state in one table of its own, in its modules.h
// (this file for base; tasks, store, textbase, screen, dialogs, display, reader and quilmix have
// theirs), in the order their inits rely on: a module's init may use the modules before it in
// its table and every module of the folders it stands on. Read one after the other, from
// base up the arrows between the folders, the tables are the start-up order of the whole
// system. A program or a test names the folders it uses in that order, each with the mask of
// the modules it wants, and starts them with one call; stopping runs the same selection
// backwards, so that a module is reset while the modules it uses are still there.
//
// A table per folder keeps the arrows pointing down: base cannot name a module of the folders
// above it, and a tool such as quilmix links none of them.
#pragma once

#include <cstdint>
#include <span>

#include "base/dates.h"
#include "base/errors.h"
#include "base/files.h"
#include "base/hooks.h"
#include "base/lists.h"
#include "base/strings.h"
#include "base/switches.h"
#include "base/translate.h"

namespace base {

// One module of a table.
struct Module {
  const char* name = "";      // what the module is called where people read about it
  uint32_t bit = 0;           // its bit in its folder's masks
  void (*init)() = nullptr;   // brings it up; nullptr: nothing to bring up
  void (*reset)() = nullptr;  // back to the state before init; nullptr: nothing to undo
};

// One folder's table and the modules of it wanted.
struct ModuleSet {
  std::span<const Module> table;
  uint32_t mask = 0;
};

// Starts the modules the sets select: the sets in their order, each table in its order.
void startModules(std::span<const ModuleSet> sets);

// Resets the modules the sets select, in exactly the reverse order.
void stopModules(std::span<const ModuleSet> sets);

// True when every module of the table has a bit of its own (the tables check themselves).
consteval bool distinctBits(std::span<const Module> table) {
  uint32_t seen = 0;
  for (const Module& m : table) {
    if (m.bit == 0 || (m.bit & (m.bit - 1)) != 0 || (seen & m.bit) != 0) return false;
    seen |= m.bit;
  }
  return true;
}

// The mask of every module of the table.
consteval uint32_t everyModule(std::span<const Module> table) {
  uint32_t mask = 0;
  for (const Module& m : table) mask |= m.bit;
  return mask;
}

// The foundation's modules.
enum : uint32_t {
  modErrors = 1u << 0,
  modParts = 1u << 1,
  modTranslate = 1u << 2,
  modSwitches = 1u << 3,
  modDates = 1u << 4,
  modStrings = 1u << 5,
  modLists = 1u << 6,
  modFiles = 1u << 7,
  modHooks = 1u << 8,
};

inline constexpr Module modules[] = {
    // First: from here on any module may raise a fatal error, and the report is the last
    // link of the exit chain that the later modules add to.
    {"errors", modErrors, initErrors, resetErrors},
    {"parts", modParts, initParts, resetParts},
    {"translate", modTranslate, initTranslate, resetTranslate},
    {"switches", modSwitches, initSwitches, resetSwitches},
    {"dates", modDates, initDates, nullptr},
    {"strings", modStrings, initStrings, resetStrings},
    {"lists", modLists, initLists, resetLists},
    {"files", modFiles, initFiles, resetFiles},
    {"user interface hooks", modHooks, initHooks, resetHooks},
};
static_assert(distinctBits(modules));

}  // namespace base
