// The screen through a real pseudo terminal: what a program draws is what the emulated
// terminal shows, the keys a terminal sends arrive as their codes, the mouse works, and the
// terminal is given back on every way out.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include <vterm.h>

#include "platform/cp437.h"
#include "screen/keycodes.h"
#include "tests/support/harness.h"

namespace {

const std::string demo = std::string(QUILLON_BIN_DIR) + "/screendemo";

// PC colours keep blue in bit 0 and red in bit 2, ANSI colours the other way round, so the table
// swaps those two bits: 1 becomes 4 and 3 becomes 6, while 0, 2, 5 and 7 stay.
constexpr int ansiOf[8] = {0, 4, 2, 6, 1, 5, 3, 7};
// Bit 3, the bright bit, is carried over unchanged. Foreground 14 has the low part 6, which maps
// to 3, and 3 + 8 gives 11.
int ansiIndex(int pc) { return ansiOf[pc & 7] + (pc & 8); }

TEST(Terminal, GlyphsBoxesAndColoursShowCellForCell) {
  harness::Terminal t;
  ASSERT_TRUE(harness::start(t, demo, {"glyphs"}));
  ASSERT_TRUE(harness::waitForText(t, "glyphs"));
  // The text alone does not prove that the rest of the picture has arrived, so the output settles
  // before single cells are read.
  harness::waitQuiet(t);
  EXPECT_TRUE(t.altScreen);
  EXPECT_FALSE(t.cursorVisible);
  // The bytes stand in a 16 by 16 grid from row 2, column 2. Byte 65 is at row 2 + 4 = 6, column 2
  // + 1 = 3.
  for (int i = 0; i < 256; ++i) {
    harness::Cell c = harness::cell(t, 2 + i / 16, 2 + i % 16);
    char32_t want = i == 0 ? U' ' : platform::cp437ToUnicode(static_cast<uint8_t>(i));
    EXPECT_EQ(static_cast<uint32_t>(c.ch), static_cast<uint32_t>(want)) << "byte " << i;
  }
  // Style 2 (single line) at row 2, column 20; style 3 (double) next to it.
  EXPECT_TRUE(harness::showsAt(t, 2, 20, "┌──┐\n│  │\n└──┘"));
  EXPECT_TRUE(harness::showsAt(t, 2, 25, "╔══╗\n║  ║\n╚══╝"));
  EXPECT_EQ(harness::cell(t, 2, 20).fg, 15);
  EXPECT_EQ(harness::cell(t, 2, 20).bg, 1);   // 0x4F: white on red (ANSI 1)
  EXPECT_EQ(harness::cell(t, 3, 21).bg, 4);   // 0x1E interior: blue (ANSI 4)
  // The attributes stand 32 to a row from row 10, column 20. Attribute 0x4F is 79: row 12, column
  // 35, letter B, foreground 15, background 1. From 0x80 on, the top bit has to give a bright
  // background.
  for (int a = 0; a < 256; ++a) {
    harness::Cell c = harness::cell(t, 10 + a / 32, 20 + a % 32);
    SCOPED_TRACE(a);
    EXPECT_EQ(c.ch, static_cast<char32_t>('A' + a % 26));
    EXPECT_EQ(c.fg, ansiIndex(a & 15));
    EXPECT_EQ(c.bg, ansiIndex(a >> 4));
  }
  harness::sendKey(t, "q");
  // The exit is awaited before the flags are read, because the sequences that leave the alternate
  // screen and show the cursor come while the program ends.
  EXPECT_EQ(harness::waitExit(t), 0);
  EXPECT_FALSE(t.altScreen);
  EXPECT_TRUE(t.cursorVisible);
}

TEST(Terminal, EveryKeyArrivesAsItsCode) {
  harness::Terminal t;
  ASSERT_TRUE(harness::start(t, demo, {"keys"}));
  ASSERT_TRUE(harness::waitForText(t, "keys ready"));
  // An Alt letter is expected as its capital, M-q as 'Q', and a Ctrl letter as its place in the
  // alphabet, C-k as 11. C-c, C-z, C-s and C-q are in the table, so the terminal driver must pass
  // them on instead of interrupting, stopping or holding the output.
  struct Case {
    const char* key;
    int code;
  } cases[] = {
      {"F1", screen::keyF1},               {"F10", screen::keyF10},            {"F11", screen::keyF11},
      {"F12", screen::keyF12},             {"S-F1", screen::keyShiftF1},       {"S-F12", screen::keyShiftF12},
      {"C-F1", screen::keyCtrlF1},         {"C-F12", screen::keyCtrlF12},      {"M-F1", screen::keyAltF1},
      {"M-F12", screen::keyAltF12},        {"M-F5", screen::keyAltF5},         {"S-F5", screen::keyShiftF5},
      {"C-F7", screen::keyCtrlF7},         {"Home", screen::keyHome},          {"Up", screen::keyLineUp},
      {"PgUp", screen::keyPageUp},         {"Left", screen::keyLeft},          {"Right", screen::keyRight},
      {"End", screen::keyEnd},             {"Down", screen::keyLineDown},      {"PgDn", screen::keyPageDown},
      {"Ins", screen::keyInsert},          {"Del", screen::keyDelete},         {"C-Home", screen::keyCtrlHome},
      {"C-Up", screen::keyCtrlLineUp},     {"C-PgUp", screen::keyCtrlPageUp},  {"C-Left", screen::keyCtrlLeft},
      {"C-Right", screen::keyCtrlRight},   {"C-End", screen::keyCtrlEnd},      {"C-Down", screen::keyCtrlLineDown},
      {"C-PgDn", screen::keyCtrlPageDown}, {"C-Ins", screen::keyCtrlInsert},   {"C-Del", screen::keyCtrlDelete},
      {"M-Home", screen::keyAltHome},      {"M-Up", screen::keyAltLineUp},     {"M-PgUp", screen::keyAltPageUp},
      {"M-Left", screen::keyAltLeft},      {"M-Right", screen::keyAltRight},   {"M-End", screen::keyAltEnd},
      {"M-Down", screen::keyAltLineDown},  {"M-PgDn", screen::keyAltPageDown}, {"M-Ins", screen::keyAltInsert},
      {"M-Del", screen::keyAltDelete},     {"S-Tab", screen::keyShiftTab},     {"M-q", 'Q'},
      {"M-p", 'P'},                        {"M-a", 'A'},                       {"M-l", 'L'},
      {"M-z", 'Z'},                        {"M-m", 'M'},                       {"M-1", '1'},
      {"M-0", '0'},                        {"Enter", screen::keyEnter},        {"Esc", screen::keyEscape},
      {"Tab", screen::keyTab},             {"BS", screen::keyBackspace},       {"C-a", 1},
      {"C-q", 17},                         {"C-k", 11},                        {"C-c", 3},
      {"C-z", 26},                         {"C-s", 19},                        {"C-v", 22},
      {"C-o", 15},                         {"Space", 32},                      {"x", 'x'},
      {"7", '7'},                          {"M-Esc", screen::keyAltEscape},    {"M-BS", screen::keyAltBackspace},
  };
  // Counts the keys sent so far. The program prints its own count beside the code, so a line left
  // by an earlier key with the same code is not taken for the new one.
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    harness::sendKey(t, c.key);
    std::string want = "code=" + std::to_string(c.code) + " n=" + std::to_string(++n);
    EXPECT_TRUE(harness::waitForText(t, want)) << harness::rowText(t, 1);
    if (!harness::rowText(t, 1).starts_with(want)) {
      // Get back in step after a miss.
      harness::waitQuiet(t);
      // Takes over the program's count. Otherwise one lost or doubled key would make the remaining
      // cases fail too, because their expected n would be off.
      n = std::stoi(harness::rowText(t, 1).substr(harness::rowText(t, 1).find("n=") + 2));
    }
  }
  // UTF-8 text arrives as code-page-437 characters.
  harness::sendText(t, "é");
  // The two UTF-8 bytes C3 A9 have to arrive as one key, so the count goes up by one, not two.
  EXPECT_TRUE(harness::waitForText(t, "code=130 n=" + std::to_string(++n)));
}

TEST(Terminal, MousePressDragAndRelease) {
  harness::Terminal t;
  ASSERT_TRUE(harness::start(t, demo, {"mouse"}));
  ASSERT_TRUE(harness::waitForText(t, "mouse ready")) << harness::screenText(t);
  EXPECT_EQ(t.mouseMode, 2) << "buttons and motion while held, never any motion";
  harness::mousePress(t, 5, 10);
  EXPECT_TRUE(harness::waitForText(t, "b=1 c=10 r=5"));
  harness::mouseDrag(t, 6, 12);
  EXPECT_TRUE(harness::waitForText(t, "b=1 c=12 r=6"));
  harness::mouseRelease(t, 6, 12);
  EXPECT_TRUE(harness::waitForText(t, "b=0 c=12 r=6"));
  harness::waitQuiet(t);
  // The software cursor: the cell under the pointer shows with its colours changed (a blank
  // in light grey on black, xor F7, gives a white background).
  EXPECT_EQ(harness::cell(t, 6, 12).bg, 15);
  // 0x07 xor 0xF7 is 0xF0, foreground 0 on background 15. The neighbour still has background 0, so
  // the change does not spill over to the right.
  EXPECT_EQ(harness::cell(t, 6, 13).bg, 0);
  // On the status text, the character keeps and the colours turn to black on white.
  harness::mousePress(t, 1, 1);
  EXPECT_TRUE(harness::waitForText(t, "b=1 c=1 r=1"));
  harness::waitQuiet(t);
  EXPECT_EQ(harness::cell(t, 1, 1).ch, U'b');
  EXPECT_EQ(harness::cell(t, 1, 1).fg, 0);
  EXPECT_EQ(harness::cell(t, 1, 1).bg, 15);
  harness::mouseRelease(t, 1, 1);
  EXPECT_TRUE(harness::waitForText(t, "b=0 c=1 r=1"));
  // Button 3 at the terminal is reported as b=2, so b does not hold the terminal's own button
  // number.
  harness::mousePress(t, 3, 4, 3);
  EXPECT_TRUE(harness::waitForText(t, "b=2 c=4 r=3"));
  harness::mouseRelease(t, 3, 4, 3);
  EXPECT_TRUE(harness::waitForText(t, "b=0 c=4 r=3"));
  harness::sendKey(t, "q");
  EXPECT_EQ(harness::waitExit(t), 0);
  EXPECT_EQ(t.mouseMode, 0) << "mouse reports off again";
}

TEST(Terminal, NoMouseWhenTurnedOff) {
  harness::Terminal t;
  ASSERT_TRUE(harness::start(t, demo, {"mouse"}, 25, 80, {"QUILLON_NOMOUSE=1"}));
  ASSERT_TRUE(harness::waitForText(t, "no mouse"));
  EXPECT_EQ(t.mouseMode, 0);
}

TEST(Terminal, FatalErrorLeavesAReadableReportOnTheMainScreen) {
  harness::Terminal t;
  ASSERT_TRUE(harness::start(t, demo, {"fatal"}));
  ASSERT_TRUE(harness::waitForText(t, "glyphs"));
  harness::sendKey(t, "x");
  EXPECT_EQ(harness::waitExit(t), 201);
  EXPECT_FALSE(t.altScreen);
  EXPECT_TRUE(t.cursorVisible);
  EXPECT_EQ(t.mouseMode, 0);
  EXPECT_TRUE(harness::waitForText(t, "Quillon Error: Ran out of windows")) << harness::screenText(t);
  // The report starts at the left edge: line ends were not left raw.
  std::string s = harness::screenText(t);
  EXPECT_NE(s.find("\nQuillon Error: Ran out of windows"), std::string::npos) << s;
}

TEST(Terminal, SignalsGiveTheTerminalBack) {
  for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGSEGV, SIGABRT}) {
    SCOPED_TRACE(sig);
    harness::Terminal t;
    ASSERT_TRUE(harness::start(t, demo, {"glyphs"}));
    ASSERT_TRUE(harness::waitForText(t, "glyphs"));
    harness::waitQuiet(t);
    // Checked first, since the later test for having left the alternate screen would also pass
    // with a program that had not entered it.
    ASSERT_TRUE(t.altScreen);
    ::kill(t.pid, sig);
    // The status follows the shell's rule of 128 plus the signal number: SIGTERM is 15, so 143 is
    // expected.
    EXPECT_EQ(harness::waitExit(t), 128 + sig);
    EXPECT_FALSE(t.altScreen);
    EXPECT_TRUE(t.cursorVisible);
    EXPECT_EQ(t.mouseMode, 0);
  }
}

TEST(Terminal, SuspendAndResumeRedraw) {
  harness::Terminal t;
  ASSERT_TRUE(harness::start(t, demo, {"glyphs"}));
  ASSERT_TRUE(harness::waitForText(t, "glyphs"));
  harness::waitQuiet(t);
  ::kill(t.pid, SIGTSTP);
  // The stop signal goes straight to the process, because the C-z key reaches the program as code
  // 26 and stops nothing.
  harness::waitQuiet(t);
  EXPECT_FALSE(t.altScreen) << "given back while stopped";
  ::kill(t.pid, SIGCONT);
  harness::pump(t, 100);
  harness::sendKey(t, "x");  // any input makes the program show its screen again
  EXPECT_TRUE(harness::waitForText(t, "glyphs"));
  harness::waitQuiet(t);
  EXPECT_TRUE(t.altScreen);
  EXPECT_TRUE(harness::showsAt(t, 2, 20, "┌──┐"));
}

TEST(Terminal, ResizeIsSurvived) {
  harness::Terminal t;
  // The terminal is larger than the normal screen, which stays at 25 by 80. A terminal of 20 by 60
  // makes the screen shrink to fit, and 40 by 120 brings it back to 25 by 80, not beyond.
  ASSERT_TRUE(harness::start(t, demo, {"resize"}, 30, 100));
  ASSERT_TRUE(harness::waitForText(t, "rows=25 cols=80"));
  harness::resize(t, 20, 60);
  EXPECT_TRUE(harness::waitForText(t, "rows=20 cols=60"));
  harness::waitQuiet(t);
  EXPECT_TRUE(harness::showsAt(t, 20, 1, "╚"));
  EXPECT_TRUE(harness::showsAt(t, 20, 60, "╝"));
  harness::resize(t, 40, 120);
  EXPECT_TRUE(harness::waitForText(t, "rows=25 cols=80"));
  harness::sendKey(t, "q");
  EXPECT_EQ(harness::waitExit(t), 0);
}

TEST(Terminal, WideModeUsesTheTerminalsRows) {
  harness::Terminal t;
  // The x key switches between normal and wide. Wide takes the 50 rows of the terminal but keeps
  // 80 columns.
  ASSERT_TRUE(harness::start(t, demo, {"wide"}, 50, 100));
  ASSERT_TRUE(harness::waitForText(t, "rows=25 cols=80 wide=0"));
  harness::sendKey(t, "x");
  EXPECT_TRUE(harness::waitForText(t, "rows=50 cols=80 wide=1"));
  harness::waitQuiet(t);
  EXPECT_TRUE(harness::showsAt(t, 50, 80, "╝"));
  harness::sendKey(t, "x");
  EXPECT_TRUE(harness::waitForText(t, "rows=25 cols=80 wide=0"));
}

TEST(Terminal, WideModeWithTextModeUsesTheWholeTerminal) {
  harness::Terminal t;
  ASSERT_TRUE(harness::start(t, demo, {"wide", "textmode"}, 50, 100));
  ASSERT_TRUE(harness::waitForText(t, "rows=25 cols=80 wide=0"));
  harness::sendKey(t, "x");
  EXPECT_TRUE(harness::waitForText(t, "rows=50 cols=100 wide=1"));
  harness::waitQuiet(t);
  EXPECT_TRUE(harness::showsAt(t, 50, 100, "╝"));
  harness::sendKey(t, "x");
  EXPECT_TRUE(harness::waitForText(t, "rows=25 cols=80 wide=0"));
  harness::waitQuiet(t);
  EXPECT_EQ(harness::rowText(t, 40), "") << "the rows below the normal screen are blank again";
}

}  // namespace

namespace {

TEST(Terminal, NoColorGivesMonochromeRenditions) {
  harness::Terminal t;
  ASSERT_TRUE(harness::start(t, demo, {"glyphs"}, 25, 80, {"NO_COLOR=1"}));
  ASSERT_TRUE(harness::waitForText(t, "glyphs"));
  harness::waitQuiet(t);
  // Colour 0x4F on a monochrome kind is light grey on black; 0x70 is reverse.
  harness::Cell border = harness::cell(t, 2, 20);
  // The default colour means that the terminal's own pair is used; a light grey that was set would
  // show up as a colour number.
  EXPECT_EQ(border.fg, harness::defaultColour);
  EXPECT_EQ(border.bg, harness::defaultColour);
  harness::Cell rev = harness::cell(t, 10 + 0x70 / 32, 20 + 0x70 % 32);
  EXPECT_TRUE(rev.reverse);
  EXPECT_EQ(rev.fg, harness::defaultColour);
}

TEST(Terminal, KeysFromAPipeAndTheEndOfInput) {
  // Not a terminal: nothing is drawn, the keys still come, and the end of the input ends the
  // program instead of leaving it waiting.
  std::string quit = "printf 'x\\033OPq' | timeout 10 " + demo + " glyphs > /dev/null";
  // A pipeline's status is that of its last command, here timeout, which returns 124 when the time
  // runs out, so a program that hangs fails the check. The input is x, the F1 sequence and q.
  EXPECT_EQ(std::system(quit.c_str()), 0);
  std::string eof = "timeout 10 " + demo + " keys < /dev/null > /dev/null";
  EXPECT_EQ(std::system(eof.c_str()), 0);
}

}  // namespace

namespace {

TEST(Terminal, ScreenShownWhileTheKeysComeFromAPipe) {
  harness::Terminal t;
  // The first pause leaves time to draw before the keys come; the second keeps the pipe open after
  // them, so the screen can be looked at before the end of the input closes the program.
  std::string cmd = "(sleep 0.3; printf 'x\\033OP'; sleep 0.5) | " + demo + " keys";
  ASSERT_TRUE(harness::start(t, "/bin/sh", {"-c", cmd}));
  // The three bytes ESC O P count as one key, F1, which is the second key after x.
  EXPECT_TRUE(harness::waitForText(t, "code=208 n=2")) << harness::screenText(t);
  EXPECT_TRUE(t.altScreen);
  EXPECT_EQ(t.mouseMode, 0) << "no mouse reports without a keyboard";
  // The pipe ends: the program ends and gives the terminal back.
  EXPECT_EQ(harness::waitExit(t), 0);
  EXPECT_FALSE(t.altScreen);
}

}  // namespace

namespace {

TEST(Terminal, RepaintAfterSomethingElseDrewOnTheTerminal) {
  harness::Terminal t;
  ASSERT_TRUE(harness::start(t, demo, {"glyphs"}));
  ASSERT_TRUE(harness::waitForText(t, "glyphs"));
  harness::waitQuiet(t);
  // As if another program had written over the screen.
  std::string junk = "\033[H\033[2Jjunk";
  // Written straight into the emulator, past the program, which cannot know that its picture is
  // gone. A redraw that sent just the differences would leave the junk, so r has to send the whole
  // picture.
  vterm_input_write(t.vt, junk.data(), junk.size());
  EXPECT_FALSE(harness::showsAt(t, 2, 20, "┌──┐"));
  harness::sendKey(t, "r");
  EXPECT_TRUE(harness::waitForText(t, "glyphs"));
  harness::waitQuiet(t);
  EXPECT_TRUE(harness::showsAt(t, 2, 20, "┌──┐\n│  │\n└──┘"));
  EXPECT_EQ(harness::cell(t, 2, 20).bg, 1);
}

}  // namespace
