#include "reader/preferences.h"

#include <gtest/gtest.h>

#include "base/errors.h"
#include "base/lists.h"
#include "base/modules.h"
#include "base/strings.h"
#include "base/translate.h"
#include "reader/modules.h"
#include "textbase/modules.h"
#include "textbase/settings.h"
#include "tests/reader/settings_lines.h"

namespace {

constexpr base::ModuleSet preferenceModules[] = {
    {base::modules, base::modErrors | base::modParts | base::modTranslate | base::modStrings | base::modLists},
    {textbase::modules, textbase::modSettings},
    {reader::modules, reader::modPreferences},
};

class PreferencesTest : public testing::Test {
 protected:
  void SetUp() override { base::startModules(preferenceModules); }
  void TearDown() override { base::stopModules(preferenceModules); }
  void settings(std::initializer_list<const char*> lines) { settingsLines(lines); }
};

TEST_F(PreferencesTest, ColourValues) {
  struct Case {
    const char* line;
    uint8_t textColor;
  } cases[] = {
      {"textColor YELLOW BLUE", 0x0E},             // a blank-separated line: item 2 is YELLOW alone
      {"|textColor|YELLOW BLUE", 0x1E},            // a bar-separated line keeps both names
      {"|textColor|lightgray", 0x07},              // the full name counts on 8 characters
      {"|textColor|lightgra red", 0x47},
      {"|textColor|grey blue", 0x10},              // not in the table: BLACK
      {"|textColor|WHITE YELLOW", 0xEF},           // a bright background
      {"textColor", 0x07},                         // no value: unchanged
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    TearDown();
    SetUp();
    settings({c.line});
    reader::readPreferences();
    EXPECT_EQ(reader::preferences().textColor, c.textColor);
  }
}

TEST_F(PreferencesTest, FlagsFollowTheirKind) {
  // Before any preferences: scroll on, the rest off.
  EXPECT_TRUE(reader::preferences().scroll);
  EXPECT_FALSE(reader::preferences().showButtons);
  settings({"showButtons NO", "makeMarks yes", "makeHighlights YES", "checkOnBody maybe"});
  reader::readPreferences();
  const auto& p = reader::preferences();
  EXPECT_FALSE(p.showButtons);   // NO-flag off only for NO
  EXPECT_TRUE(p.showReferences); // missing NO-flag: on
  EXPECT_TRUE(p.checkOnBody);
  EXPECT_TRUE(p.makeMarks);      // values come back upper-cased
  EXPECT_TRUE(p.makeHighlights);
  EXPECT_FALSE(p.makeReferences);
  EXPECT_FALSE(p.scroll);        // a Preferences frame without scroll turns it off
}

TEST_F(PreferencesTest, NumbersMasksAndTheMonochromeMap) {
  settings({"textMode $54", "cursorMask $77FF", "|monoMap|white black grey yellow"});
  reader::readPreferences();
  const auto& p = reader::preferences();
  EXPECT_EQ(p.textMode, 0x54);
  EXPECT_EQ(p.cursorMask, 0x77FF);
  EXPECT_EQ(p.monoMap[0], 15);
  EXPECT_EQ(p.monoMap[1], 0);
  EXPECT_EQ(p.monoMap[2], 0);   // unknown name: entry unchanged (0 for an even colour)
  EXPECT_EQ(p.monoMap[3], 14);
  EXPECT_EQ(p.monoMap[5], 7);   // missing names leave the default
  struct Case {
    const char* text;
    int16_t value;
    bool valid;
  } cases[] = {{"12", 12, true}, {"-7", -7, true}, {"$ff", 255, true}, {"$FFFF", -1, true},
               {"x1", 0, false}, {"", 0, false},  {"4294967296", 0, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    bool valid = true;
    EXPECT_EQ(reader::numberValue(c.text, valid), c.value);
    EXPECT_EQ(valid, c.valid);
  }
}

}  // namespace
