// qlread in terminals other than a UTF-8 xterm: what the terminal type's entry and the locale
// say decides what the terminal is sent, and a terminal that cannot show a screen is refused.
#include <gtest/gtest.h>

#include <string>

#include "tests/reader/qlread_fixture.h"

namespace {

class Terminals : public readertest::Qlread {};

const std::string home = "#O Test\n#F Preferences\n\nscroll YES\n";
const std::string twoFrames =
    "#O Test\n#MARKUP ON\n#F First\n\nFirst text, go [[on->Second]] and read on.\n#F Second\n\nSecond text.\n";

TEST_F(Terminals, AVt100InTheCLocaleGetsOneByteStandInsAndNoMouse) {
  build("homeBase", home);
  build("base", twoFrames);
  run({"base"}, {"TERM=vt100", "LANG=C"});
  ASSERT_TRUE(shows("First text"));
  harness::waitQuiet(t);
  // The VT100's line drawing has no arrows: the backtrack and homeward buttons and the
  // elevator's arrows are ASCII, the elevator's sides are its vertical lines.
  struct Case {
    int row, col;
    char32_t ch;
  } cells[] = {{1, 2, U'<'}, {1, 5, U'^'}, {1, 79, U'^'}, {25, 79, U'v'}, {2, 78, U'\u2502'}, {24, 80, U'\u2502'}};
  for (const Case& c : cells) {
    EXPECT_EQ(static_cast<uint32_t>(harness::cell(t, c.row, c.col).ch), static_cast<uint32_t>(c.ch))
        << "at " << c.row << "," << c.col << "\n" << harness::screenText(t);
  }
  // Keys arrive as the terminal sends them: the next button, then follow it.
  key("F8");
  key("F9");
  ASSERT_TRUE(shows("Second text")) << harness::screenText(t);
  key("F2");
  ASSERT_TRUE(shows("Options"));
  harness::waitQuiet(t);
  EXPECT_TRUE(harness::showsAt(t, 1, 1, "\u250c\u2500\u2500\u2500"));
  EXPECT_TRUE(harness::showsAt(t, 6, 1, "\u2514\u2500\u2500\u2500"));
  EXPECT_FALSE(t.eightBit) << "no UTF-8 in the C locale";
  EXPECT_EQ(t.mouseMode, 0) << "the entry names no mouse";
  EXPECT_FALSE(t.altScreen);
  key("Esc");
  key("M-F1");
  EXPECT_EQ(harness::waitExit(t), 0);
  // Without an alternate screen the reader's screen is cleared when it ends.
  EXPECT_TRUE(harness::shows(t, "")) << harness::screenText(t);
}

TEST_F(Terminals, ATerminalThatCannotShowAScreenIsRefusedBeforeAnythingIsWritten) {
  build("homeBase", home);
  build("base", twoFrames);
  struct Case {
    const char* term;  // "TERM" alone: not set
    std::string says;
  } cases[] = {
      {"TERM=dumb",
       "qlread: the terminal type \"dumb\" (TERM) cannot move the cursor, which a full screen needs: run the "
       "reader in a terminal that can, or set TERM to its type"},
      {"TERM", "qlread: TERM is not set: set it to the terminal's type (such as xterm-256color)"},
      {"TERM=no-such-terminal",
       "qlread: the terminal type \"no-such-terminal\" (TERM) is not in the terminfo database: set TERM to a "
       "type that is (toe -a lists them)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.term);
    run({"base"}, {c.term}, 25, 200);
    EXPECT_EQ(harness::waitExit(t), 1);
    EXPECT_TRUE(harness::shows(t, c.says)) << harness::screenText(t);
    // The message and its line end (the terminal's CR LF), and nothing else: no banner, no screen.
    EXPECT_EQ(t.bytesWritten, c.says.size() + 2);
    EXPECT_FALSE(t.altScreen);
    harness::stop(t);
  }
}

}  // namespace
