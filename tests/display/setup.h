// A test base for the display modules: the foundation, a detached screen with windows, the
// input queue and dialogs' colours, the frame manager without a textbase, and the display's
// own modules, started from the start-up table and stopped after every case. Helpers fill a
// list and open a window that shows it.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/errors.h"
#include "base/files.h"
#include "base/lists.h"
#include "base/modules.h"
#include "base/strings.h"
#include "base/translate.h"
#include "dialogs/colours.h"
#include "dialogs/input.h"
#include "dialogs/modules.h"
#include "display/editor.h"
#include "display/engine.h"
#include "display/layout.h"
#include "display/modules.h"
#include "display/prefs.h"
#include "screen/modules.h"
#include "screen/mouse.h"
#include "screen/screen.h"
#include "screen/windows.h"
#include "store/modules.h"
#include "store/protocol.h"
#include "tasks/modules.h"
#include "tasks/tasks.h"
#include "tests/textbase/module_setup.h"
#include "textbase/bases.h"
#include "textbase/framefile.h"
#include "textbase/frames.h"
#include "textbase/history.h"
#include "textbase/modules.h"
#include "textbase/settings.h"
#include "textbase/template.h"

inline constexpr base::ModuleSet displayModules[] = {
    {base::modules, base::modErrors | base::modParts | base::modTranslate | base::modStrings | base::modLists |
                        base::modFiles},
    {tasks::modules, tasks::modTasks},
    {store::modules, store::modServer},
    {textbase::modules, textbase::modTemplate | textbase::modSettings | textbase::modHistory |
                        textbase::modBases | textbase::modFrames},
    {screen::modules, screen::modMouse | screen::modDetachedScreen | screen::modWindows},
    {dialogs::modules, dialogs::modColours | dialogs::modInput},
    {display::modules, display::modPrefs | display::modEditor | display::modLayout},
};

class DisplayTest : public testing::Test {
 protected:
  void SetUp() override { base::startModules(displayModules); }
  void TearDown() override {
    while (textbase::topTextbase() != 0) textbase::closeTextbase();
    base::stopModules(displayModules);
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

  static std::vector<std::string> lines(int h) { return listLines(static_cast<int16_t>(h)); }
};

#include <cstdlib>

#include "tests/support/fixture.h"

// A display test over a textbase of its own in a temporary directory.
class FrameDisplayTest : public DisplayTest {
 protected:
  void TearDown() override {
    DisplayTest::TearDown();
    if (!dir.empty()) {
      std::string command = "rm -rf '" + dir + "'";
      EXPECT_EQ(std::system(command.c_str()), 0);
    }
  }

  // A frame record from the fields that the display uses.
  static std::string record(const std::string& name, const std::string& background = "",
                            const std::string& button = "") {
    std::string fields[] = {name, "", background, "", "Text", "", "Public", "", "", button, "", "", ""};
    std::string r;
    for (const std::string& f : fields) r += "\xFF" + f;
    return r;
  }

  // A frame to build, named name, with its "F" key.
  static fixture::FrameSpec frame(const std::string& name, const std::vector<std::string>& text,
                                  const std::string& background = "", const std::vector<std::string>& marks = {},
                                  const std::string& button = "", uint8_t buttons = 0) {
    fixture::FrameSpec f;
    f.record = record(name, background, button);
    f.text = text;
    f.marks = marks;
    f.keys = {"F" + name};
    if (!button.empty()) f.keys.push_back("T" + button);
    f.buttonCount = buttons;
    return f;
  }

  // Builds the textbase "base" from the frames in a fresh directory (path, without extension).
  void buildBase(const std::vector<fixture::FrameSpec>& frames) {
    dir = fixture::tempDir();
    path = dir + "/base";
    int slot = fixture::createTextbase(path);
    ASSERT_GE(slot, 0);
    for (const fixture::FrameSpec& f : frames) ASSERT_GT(fixture::saveFrame(slot, f), 0);
    fixture::closeTextbase(slot);
  }

  // Builds the textbase and opens it through the frame manager.
  void openBase(const std::vector<fixture::FrameSpec>& frames) {
    buildBase(frames);
    ASSERT_EQ(textbase::openTextbase(path), 0);
    handle = textbase::newFrameHandle();
    ASSERT_GT(handle, 0);
    textbase::setDisplayFrame(handle);
  }

  // Finds the frames of kind F by name (several names: several entries), shows entry
  // `entry` (from 1) and draws it.
  void show(const std::vector<std::string>& names, int entry = 1) {
    textbase::newFindList();
    for (const std::string& n : names) textbase::findFrames(textbase::activeTextbase(), textbase::keyFrame, n);
    base::pushList();
    base::activeList(textbase::findList());
    base::gotoLine(entry);
    base::popList();
    redisplay();
  }

  // Reads the find list's current entry and draws it, the cursor on line 1.
  void redisplay() {
    textbase::setCurrentFrame(handle);
    textbase::showFindEntry();
    ASSERT_EQ(textbase::lastError(), 0);
    base::activeList(textbase::frameHandle(handle).textList);
    base::headLine();
    display::drawFrame();
  }

  std::string dir, path;
  int handle = 0;
};
