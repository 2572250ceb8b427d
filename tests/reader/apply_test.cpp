// Applying the preferences: what reaches the screen, the display and the dialogs, and what a
// second application changes (nothing, for the monochrome kind).
#include <gtest/gtest.h>

#include "base/errors.h"
#include "base/lists.h"
#include "base/strings.h"
#include "base/translate.h"
#include "dialogs/colours.h"
#include "display/layout.h"
#include "display/prefs.h"
#include "reader/modules.h"
#include "reader/preferences.h"
#include "reader/reader.h"
#include "screen/mouse.h"
#include "screen/screen.h"
#include "screen/windows.h"
#include "textbase/bases.h"
#include "textbase/history.h"
#include "textbase/modules.h"
#include "textbase/settings.h"
#include "tests/reader/display_setup.h"
#include "tests/reader/settings_lines.h"

namespace {

constexpr base::ModuleSet applyModules[] = {
    {base::modules, base::modErrors | base::modParts | base::modTranslate | base::modStrings | base::modLists},
    {textbase::modules, textbase::modSettings | textbase::modHistory | textbase::modBases},
    {screen::modules, preferenceScreen},
    {dialogs::modules, preferenceDialogs},
    {display::modules, preferenceDisplay},
    {reader::modules, reader::modPreferences | reader::modReader},
};

class ApplyTest : public testing::Test {
 protected:
  void SetUp() override { base::startModules(applyModules); }
  void TearDown() override { base::stopModules(applyModules); }
  void settings(std::initializer_list<const char*> lines) { settingsLines(lines); }
};

TEST_F(ApplyTest, PreferencesReachTheirModules) {
  settings({"|helpList|Help1 help2", "monochrome YES", "|textColor|YELLOW BLUE", "|menuColor|BLACK CYAN",
            "|dialog3Color|WHITE RED", "loadList Missing", "showButtons NO"});
  ASSERT_EQ(screen::displayKind(), screen::egaDisplay);
  reader::applyPreferences();
  EXPECT_EQ(reader::preferences().helpList, "Help1 help2");  // textbase names keep their case
  EXPECT_EQ(screen::displayKind(), 5);
  EXPECT_EQ(display::displayPrefs().textColor, 0x1E);
  EXPECT_FALSE(display::displayPrefs().showButtons);
  EXPECT_EQ(dialogs::dialogColours().menu, 0x30);
  EXPECT_EQ(dialogs::dialogColours().dialog[2], 0x4F);
  EXPECT_EQ(textbase::getSetting("loadList"), "");  // loaded once
  EXPECT_FALSE(base::changedList(textbase::settingsList()));
  EXPECT_EQ(display::screenArea(display::textArea).textAttr, 0x1E);  // the layout computed again
  reader::applyPreferences();
  EXPECT_EQ(screen::displayKind(), 5);  // lowered once only
}

// A hilite's colour code picks one of the four highlight colours for its background and
// gives its own foreground: the display paints with what the preferences handed it.
TEST_F(ApplyTest, HiliteColoursTakeTheBackgroundsOfTheFourHighlightColours) {
  settings({"|highlight1Color|WHITE BLUE", "|highlight2Color|BLACK CYAN", "|highlight3Color|x GREEN",
            "|highlight4Color|YELLOW WHITE"});
  reader::applyPreferences();
  EXPECT_EQ(display::hiliteAttr(0), 0x10);   // column 1, foreground 0
  EXPECT_EQ(display::hiliteAttr(14), 0x1E);  // yellow on blue
  EXPECT_EQ(display::hiliteAttr(16), 0x30);  // column 2 on cyan
  EXPECT_EQ(display::hiliteAttr(37), 0x25);  // column 3, foreground 5
  EXPECT_EQ(display::hiliteAttr(63), 0x7F);  // white's background keeps only bits 4-6
}

}  // namespace
