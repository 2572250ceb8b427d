// A test base for the display modules: the foundation, a detached screen with windows, the
// input queue and dialogs' colours, the frame manager without a textbase, and the display's
// own modules, set up in start-up order and taken down after every case. Helpers fill a list
// and open a window that shows it.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/errors.h"
#include "base/files.h"
#include "base/lists.h"
#include "base/strings.h"
#include "base/translate.h"
#include "dialogs/colours.h"
#include "dialogs/input.h"
#include "display/editor.h"
#include "display/engine.h"
#include "display/layout.h"
#include "display/prefs.h"
#include "screen/mouse.h"
#include "screen/screen.h"
#include "screen/windows.h"
#include "tasks/tasks.h"
#include "textbase/bases.h"
#include "textbase/frames.h"
#include "textbase/history.h"
#include "textbase/server.h"
#include "textbase/settings.h"
#include "textbase/template.h"

class DisplayTest : public testing::Test {
 protected:
  void SetUp() override {
    base::initErrors();
    base::initStrings();
    base::initLists();
    base::initParts();
    base::initTranslate();
    base::initFiles();
    tasks::initTasks();
    screen::initMouse();
    screen::initScreenDetached(25, 80, true);
    screen::initWindows();
    dialogs::initInput();
    dialogs::initColours();
    textbase::initTemplate();
    textbase::initSettings();
    textbase::initBases();
    textbase::initHistory();
    textbase::initServer();
    textbase::initFrames();
    display::initDisplayPrefs();
    display::initLayout();
    display::initEditor();
  }
  void TearDown() override {
    display::resetEditor();
    display::resetLayout();
    display::resetDisplayPrefs();
    while (textbase::topTextbase() != 0) textbase::closeTextbase();
    textbase::resetFrames();
    textbase::resetServer();
    textbase::resetHistory();
    textbase::resetBases();
    textbase::resetSettings();
    textbase::resetTemplate();
    dialogs::resetColours();
    dialogs::resetInput();
    screen::resetWindowModule();
    screen::resetScreen();
    screen::resetMouse();
    tasks::resetTasks();
    base::resetFiles();
    base::resetTranslate();
    base::resetParts();
    base::resetLists();
    base::resetStrings();
    base::resetErrors();
  }

  // A new active list holding lines, the cursor on line 1; its handle.
  static int makeList(const std::vector<std::string>& lines) {
    base::newList();
    for (const std::string& s : lines) {
      base::tailLine();
      base::newLine(s);
    }
    base::headLine();
    return base::whichList();
  }

  // Lines "line 1" .. "line n".
  static std::vector<std::string> numbered(int n) {
    std::vector<std::string> v;
    for (int i = 1; i <= n; ++i) v.push_back("line " + std::to_string(i));
    return v;
  }

  // Opens a borderless window at screen (row, col) of h x w showing the active list (its tag
  // set), with the given scroll margins.
  static int showIn(int row, int col, int h, int w, int margin = 1) {
    int list = base::whichList();
    screen::openWindow(row, col, h, w, 0x07, 0x07, 0);
    screen::setWindowTag(list);
    screen::setMargins(margin, margin);
    return screen::windowCount();
  }

  // The characters of screen row r, columns c .. c + n - 1.
  static std::string screenRow(int r, int c, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += static_cast<char>(screen::charAt(r, c + i));
    return s;
  }

  static std::vector<std::string> lines(int h) {
    std::vector<std::string> out;
    base::pushList();
    base::activeList(h);
    int cur = base::whichLine();
    base::headLine();
    for (int i = 0; i < base::nrLines(); ++i) {
      out.emplace_back(base::lineText());
      base::nextLine();
    }
    base::gotoLine(cur);
    base::popList();
    return out;
  }
};
