// The modules a dialog needs, set up on a detached 80 x 25 screen for in-process tests.
#pragma once

#include <gtest/gtest.h>

#include <span>

#include "base/errors.h"
#include "base/files.h"
#include "base/lists.h"
#include "base/modules.h"
#include "base/strings.h"
#include "base/translate.h"
#include "dialogs/colours.h"
#include "dialogs/input.h"
#include "dialogs/modules.h"
#include "screen/modules.h"
#include "screen/mouse.h"
#include "screen/screen.h"
#include "screen/windows.h"
#include "tasks/modules.h"
#include "tasks/tasks.h"

// The default set for DialogTest. It takes modDetachedScreen where the demo program takes
// modScreen, so the tests need no terminal.
inline constexpr base::ModuleSet dialogModules[] = {
    {base::modules, base::modErrors | base::modParts | base::modTranslate | base::modStrings | base::modLists |
                        base::modFiles},
    {tasks::modules, tasks::modTasks},
    {screen::modules, screen::modMouse | screen::modDetachedScreen | screen::modWindows},
    {dialogs::modules, dialogs::modColours | dialogs::modInput},
};

class DialogTest : public testing::Test {
 protected:
  // The member keeps only a view of the sets. A derived fixture that passes its own array must
  // give one that outlives the test, such as a constant at namespace scope, because SetUp and
  // TearDown read it long after the constructor has returned.
  explicit DialogTest(std::span<const base::ModuleSet> modules = dialogModules) : modules(modules) {}
  void SetUp() override { base::startModules(modules); }
  void TearDown() override { base::stopModules(modules); }

  std::span<const base::ModuleSet> modules;  // what SetUp starts and TearDown stops
};
