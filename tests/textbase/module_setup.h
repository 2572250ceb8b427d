// A test base for the frame-level modules that need no textbase server: the foundation (with
// no user interface hooks), the frame field template, the settings, the textbase handles and
// the history, started from the start-up table and stopped again after the case.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <span>

#include "base/errors.h"
#include "base/lists.h"
#include "base/modules.h"
#include "base/strings.h"
#include "textbase/bases.h"
#include "textbase/history.h"
#include "textbase/modules.h"
#include "textbase/settings.h"
#include "textbase/template.h"

// The lines of list h, its cursor and the active list kept.
inline std::vector<std::string> listLines(int16_t h) {
  std::vector<std::string> out;
  base::pushList();
  base::activeList(h);
  int current = base::whichLine();
  base::headLine();
  for (int i = 0; i < base::nrLines(); ++i) {
    out.emplace_back(base::lineText());
    base::nextLine();
  }
  base::gotoLine(current);
  base::popList();
  return out;
}

inline constexpr base::ModuleSet frameLevelModules[] = {
    {base::modules, base::modErrors | base::modParts | base::modStrings | base::modLists | base::modHooks},
    {textbase::modules, textbase::modTemplate | textbase::modSettings | textbase::modHistory | textbase::modBases},
};

class ModuleTest : public testing::Test {
 protected:
  explicit ModuleTest(std::span<const base::ModuleSet> modules = frameLevelModules) : modules(modules) {}
  void SetUp() override { base::startModules(modules); }
  void TearDown() override { base::stopModules(modules); }

  std::span<const base::ModuleSet> modules;  // what SetUp starts and TearDown stops
};
