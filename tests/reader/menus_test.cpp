// Reaching commands without the Ctrl and Alt function keys (the Linux console has none), and
// what F1 from the keyboard looks up.
#include <gtest/gtest.h>

#include <string>

#include "tests/reader/qlread_fixture.h"

namespace {

class Menus : public readertest::Qlread {};

const char base[] = "#O Test\n#F Start\n\nWelcome to the start frame.\n";

TEST_F(Menus, TheOptionsMenuHoldsWhatOnlyCtrlAndAltKeysReachElsewhere) {
  build("base", base);
  build("homeBase", "#O Test\n#F Preferences\n\nmakeMarks YES\n");
  struct Case {
    const char* item;   // its place in the menu: Oops, Hide Hilites, Toggle Screen, then these
    const char* shown;  // what the command shows
    const char* close;  // the key that closes it
  } cases[] = {{"4", "Make Block", "Esc"}, {"6", "ok", "Enter"}, {"7", "w:", "Enter"}, {"5", nullptr, ""}};
  run({"base"});
  ASSERT_TRUE(shows("Welcome to the start frame."));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    key("F2");
    ASSERT_TRUE(shows("Options...")) << harness::screenText(t);
    key("2");
    ASSERT_TRUE(shows("Counts")) << harness::screenText(t);
    key(c.item);
    ASSERT_TRUE(harness::waitForTextGone(t, "Counts")) << harness::screenText(t);
    if (c.shown == nullptr) {
      // Refresh lays the screen out again and draws the frame.
      EXPECT_TRUE(harness::waitQuiet(t));
      EXPECT_TRUE(harness::showsAt(t, 2, 1, "Welcome to the start frame."));
      continue;
    }
    EXPECT_TRUE(shows(c.shown)) << harness::screenText(t);
    key(c.close);
    EXPECT_TRUE(harness::waitForTextGone(t, c.shown)) << harness::screenText(t);
  }
}

TEST_F(Menus, F1FromTheKeyboardTakesTheTopicAtTheTextCursor) {
  build("base", base);
  build("help",
        "#O Help\n#F Welcome help\n#REF Welcome\n\nHelp about welcome.\n"
        "#F Command help\n#REF command window\n\nHelp about the command window.\n");
  build("homeBase", "#O Test\n#F Preferences\n\nhelpList help\n");
  run({"base"});
  ASSERT_TRUE(shows("Welcome to the start frame."));
  // The pointer was last on the command window (a click there, then Escape).
  harness::waitQuiet(t, 60);
  harness::click(t, 25, 10);
  harness::waitQuiet(t, 100);
  key("Esc");
  key("F1");
  EXPECT_TRUE(shows("Help about welcome.")) << harness::screenText(t);
  // The middle button takes what is under the pointer.
  key("F4");
  ASSERT_TRUE(shows("Welcome to the start frame."));
  harness::waitQuiet(t, 60);
  harness::click(t, 25, 10, 2);
  EXPECT_TRUE(shows("Help about the command window.")) << harness::screenText(t);
}

}  // namespace
