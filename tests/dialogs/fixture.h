// The modules a dialog needs, set up on a detached 80 x 25 screen for in-process tests.
#pragma once

#include <gtest/gtest.h>

#include "base/errors.h"
#include "base/files.h"
#include "base/lists.h"
#include "base/strings.h"
#include "base/translate.h"
#include "dialogs/colours.h"
#include "dialogs/input.h"
#include "screen/mouse.h"
#include "screen/screen.h"
#include "screen/windows.h"
#include "tasks/tasks.h"

class DialogTest : public testing::Test {
 protected:
  void SetUp() override {
    base::initErrors();
    base::initParts();
    base::initLists();
    base::initStrings();
    base::initTranslate();
    tasks::initTasks();
    base::initFiles();
    screen::initScreenDetached(25, 80, true);
    screen::initMouse();
    screen::initWindows();
    dialogs::initInput();
    dialogs::initColours();
  }
  void TearDown() override {
    dialogs::resetColours();
    dialogs::resetInput();
    screen::resetWindowModule();
    screen::resetMouse();
    screen::resetScreen();
    base::resetFiles();
    tasks::resetTasks();
    base::resetTranslate();
    base::resetStrings();
    base::resetLists();
    base::resetParts();
    base::resetErrors();
  }
};
