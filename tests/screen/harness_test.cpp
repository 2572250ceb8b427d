// The terminal harness itself, tried on ordinary programs (sh, head, od, less) so that the
// end-to-end tests of the product can trust what it reports.
#include "tests/support/harness.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

namespace {

using harness::Terminal;

// A shell command that prints its argument and then stays alive, so the screen can be read.
bool startShell(Terminal& t, const std::string& script, int rows = 25, int cols = 80) {
  // The script is joined to the sleep with "; ", so it must not end in ";" or "&", which sh would
  // reject there.
  return harness::start(t, "/bin/sh", {"-c", script + "; sleep 30"}, rows, cols);
}

// Drops blanks and line ends so that od's padding and its break after 16 bytes do not matter: " 1b
// 5b" becomes "1b5b".
std::string withoutBlanks(std::string s) {
  std::string out;
  for (char c : s)
    if (c != ' ' && c != '\n' && c != '\r') out += c;
  return out;
}

TEST(Harness, ShowsTextColoursAndTheEnvironment) {
  Terminal t;
  // The doubled backslashes leave \033 and \303\251 for the shell's printf to turn into bytes. The
  // echo line comes last, so once its text is seen the rows above are there too.
  ASSERT_TRUE(startShell(t, "printf '\\033[31;44mred\\033[0m plain\\n\\033[93;1mbright\\033[0m "
                            "\\303\\251\\n'; echo \"$TERM $LANG $EXTRA\"",
                         25, 80));
  ASSERT_TRUE(harness::waitForText(t, "xterm-256color"));
  EXPECT_EQ(harness::rowText(t, 1), "red plain");
  harness::Cell red = harness::cell(t, 1, 1);
  EXPECT_EQ(red.ch, U'r');
  // Colours are terminal numbers: 31 gives 31 - 30 = 1, 44 gives 4, and the bright 93 below gives
  // 93 - 90 + 8 = 11.
  EXPECT_EQ(red.fg, 1);
  EXPECT_EQ(red.bg, 4);
  harness::Cell plain = harness::cell(t, 1, 5);
  EXPECT_EQ(plain.fg, harness::defaultColour);
  EXPECT_EQ(plain.bg, harness::defaultColour);
  harness::Cell bright = harness::cell(t, 2, 1);
  EXPECT_EQ(bright.fg, 11);
  EXPECT_TRUE(bright.bold);
  // PC colours have red and blue the other way round: red 1 becomes 4 and blue 4 becomes 1, so the
  // attribute is 1 * 16 + 4 = 0x14.
  EXPECT_EQ(harness::cellAttr(t, 1, 1), 0x14);  // red on blue in PC colours
  EXPECT_EQ(harness::cellAttr(t, 1, 5), 0x07);
  EXPECT_EQ(harness::cellAttr(t, 2, 1), 0x0E);  // bright yellow
  EXPECT_EQ(harness::cell(t, 2, 8).ch, U'\u00e9');
  EXPECT_EQ(harness::cell(t, 2, 8).utf8, "\xC3\xA9");
  EXPECT_EQ(harness::rowText(t, 3), "xterm-256color C.UTF-8");
  EXPECT_TRUE(harness::shows(t, "red plain\nbright \xC3\xA9\nxterm-256color C.UTF-8"));
  // shows compares the whole screen, so one correct row is not enough, while showsAt looks only at
  // the text from the given cell on, with ? standing for any character.
  EXPECT_FALSE(harness::shows(t, "red plain"));
  EXPECT_TRUE(harness::showsAt(t, 1, 5, "plain"));
  EXPECT_TRUE(harness::showsAt(t, 1, 1, "r?d\nbr?ght"));
  EXPECT_FALSE(harness::showsAt(t, 1, 1, "rod"));
  // The visible text alone is 9 + 9 + 22 = 40 bytes; escape sequences and line ends are counted on
  // top.
  EXPECT_GE(t.bytesWritten, 40u);
}

TEST(Harness, PassesEnvironmentAndWorkingDirectory) {
  Terminal t;
  // The program is given without a path here, so start has to find it through PATH.
  ASSERT_TRUE(harness::start(t, "sh", {"-c", "echo \"$EXTRA\"; pwd; sleep 30"}, 10, 40,
                             {"EXTRA=added value"}, "/tmp"));
  ASSERT_TRUE(harness::waitForText(t, "/tmp"));
  EXPECT_EQ(harness::rowText(t, 1), "added value");
  EXPECT_EQ(harness::rowText(t, 2), "/tmp");
}

TEST(Harness, KeysArriveAsAnXtermSendsThem) {
  struct Case {
    const char* key;
    const char* hex;
  };
  // With a modifier, xterm sends 1 plus 1 for Shift, 2 for Alt and 4 for Ctrl: C-S-F12 is ESC [ 24
  // ; 6 ~, since 1 + 1 + 4 = 6.
  static const Case cases[] = {
      {"F10", "1b5b32317e"},   {"S-F1", "1b5b313b3250"}, {"C-Up", "1b5b313b3541"},
      {"M-q", "1b71"},         {"Enter", "0d"},          {"Esc", "1b"},
      {"Tab", "09"},           {"S-Tab", "1b5b5a"},      {"PgDn", "1b5b367e"},
      {"C-a", "01"},           {"F1", "1b4f50"},         {"Up", "1b4f41"},
      {"M-F5", "1b5b31353b337e"}, {"C-S-F12", "1b5b32343b367e"}, {"Home", "1b5b48"},
      {"C-q", "11"},           {"BS", "7f"},             {"Del", "1b5b337e"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    Terminal t;
    // Two hex digits make a byte, so F10 needs 5. head ends after exactly that many; if fewer
    // arrive, "done" is never printed and the wait below fails.
    const std::size_t n = std::string(c.hex).size() / 2;
    // Raw mode passes each byte on at once and unchanged; otherwise the terminal would hold input
    // until Enter, turn CR into LF and swallow C-q. "ready" is printed only after stty, so no key
    // is sent too early.
    ASSERT_TRUE(startShell(t, "stty raw -echo; echo ready; head -c " + std::to_string(n) +
                                  " | od -An -tx1; echo done"));
    ASSERT_TRUE(harness::waitForText(t, "ready"));
    harness::sendKey(t, c.key);
    ASSERT_TRUE(harness::waitForText(t, "done"));
    std::string screen = harness::screenText(t);
    // Keeps only od's dump, which stands between the two words; 5 is the length of "ready".
    screen = screen.substr(screen.find("ready") + 5);
    screen = screen.substr(0, screen.find("done"));
    EXPECT_EQ(withoutBlanks(screen), c.hex);
  }
}

TEST(Harness, MouseEventsUseSgrCoordinates) {
  Terminal t;
  // Press 6 (+ 1 for a single-digit row), drag, release: 10 + 11 + 10 bytes.
  ASSERT_TRUE(startShell(t, "stty raw -echo; echo ready; head -c 31 | od -An -c; echo done"));
  ASSERT_TRUE(harness::waitForText(t, "ready"));
  harness::mousePress(t, 3, 17);
  harness::mouseDrag(t, 4, 17);
  harness::mouseRelease(t, 4, 17, 3);
  ASSERT_TRUE(harness::waitForText(t, "done"));
  std::string s = withoutBlanks(harness::screenText(t));
  // od prints ESC as 033. The reports give the column before the row, a drag adds 32 to the button
  // code, and a release ends in a small m; button 3 has code 2.
  EXPECT_NE(s.find("033[<0;17;3M033[<32;17;4M033[<2;17;4m"), std::string::npos) << s;
}

TEST(Harness, CursorPositionAndVisibility) {
  Terminal t;
  ASSERT_TRUE(startShell(t, "printf '\\033[?25l\\033[5;10Hx\\033[6;3H'"));
  ASSERT_TRUE(harness::waitForText(t, "x"));
  // The x is written before the last cursor move, so seeing it does not yet mean that the cursor
  // is at 6,3.
  harness::waitQuiet(t, 100);
  EXPECT_TRUE(harness::waitUntil(t, [&] { return !t.cursorVisible; }));
  EXPECT_EQ(harness::cursorRow(t), 6);
  EXPECT_EQ(harness::cursorCol(t), 3);
  EXPECT_EQ(harness::cell(t, 5, 10).ch, U'x');
}

TEST(Harness, ExitStatusKillAndTimeouts) {
  {
    Terminal t;
    ASSERT_TRUE(harness::start(t, "/bin/sh", {"-c", "echo bye; exit 3"}));
    EXPECT_EQ(harness::waitExit(t, 3000), 3);
    EXPECT_EQ(harness::rowText(t, 1), "bye");
  }
  {
    Terminal t;
    ASSERT_TRUE(harness::start(t, "/bin/sleep", {"30"}));
    auto before = std::chrono::steady_clock::now();
    // A time-out gives -1 and leaves the program running, so stop has something to end below.
    EXPECT_EQ(harness::waitExit(t, 200), -1);
    EXPECT_FALSE(harness::waitForText(t, "never", 200));
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(2));
    harness::stop(t);
    // Death by a signal is reported as a shell does it, 128 plus the signal number: 137 for
    // SIGKILL.
    EXPECT_EQ(t.exitStatus, 128 + 9);
  }
  {
    // A program that never stops writing cannot hold a wait beyond its time-out.
    Terminal t;
    ASSERT_TRUE(harness::start(t, "/usr/bin/yes", {"y"}));
    auto before = std::chrono::steady_clock::now();
    EXPECT_FALSE(harness::waitForText(t, "never", 300));
    EXPECT_FALSE(harness::waitQuiet(t, 100, 300));
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(2));
    EXPECT_GT(t.bytesWritten, 1000u);
  }
  Terminal missing;
  EXPECT_FALSE(harness::start(missing, "/nonexistent/program"));
}

TEST(Harness, ResizeReachesTheProgram) {
  Terminal t;
  // A shell runs a trap only after its current command ends, so the loop sleeps in short steps.
  // The first "25 80" shows that the trap is already set when the resize comes.
  ASSERT_TRUE(harness::start(
      t, "/bin/sh",
      {"-c", "trap 'stty size' WINCH; stty size; while :; do sleep 0.05; done"}, 25, 80));
  ASSERT_TRUE(harness::waitForText(t, "25 80"));
  harness::resize(t, 30, 100);
  EXPECT_TRUE(harness::waitForText(t, "30 100"));
  EXPECT_EQ(t.rows, 30);
}

TEST(Harness, DrivesAFullScreenPager) {
  // mkdtemp writes the final name over the X's, so this must be a writable array.
  char dir[] = "/tmp/harness_testXXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string file = std::string(dir) + "/lines.txt";
  {
    std::ofstream out(file);
    for (int i = 1; i <= 100; ++i) out << "line " << i << "\n";
  }
  Terminal t;
  // An empty LESS keeps the user's own options out, and "-" stops a history file from being
  // written. Of the 25 rows the last is the prompt, so a page is 24 lines and PgDn shows 25 to 48.
  ASSERT_TRUE(harness::start(t, "less", {file}, 25, 80, {"LESS=", "LESSHISTFILE=-"}));
  ASSERT_TRUE(harness::waitForText(t, "line 24"));
  EXPECT_TRUE(t.altScreen);
  EXPECT_TRUE(harness::showsAt(t, 1, 1, "line 1\nline 2"));
  harness::sendKey(t, "PgDn");
  ASSERT_TRUE(harness::waitForText(t, "line 48"));
  EXPECT_EQ(harness::rowText(t, 1), "line 25");
  harness::sendKey(t, "q");
  EXPECT_EQ(harness::waitExit(t, 3000), 0);
  std::remove(file.c_str());
  rmdir(dir);
}

TEST(Harness, WaitQuietReturnsOnceOutputStops) {
  Terminal t;
  ASSERT_TRUE(startShell(t, "i=0; while [ $i -lt 5 ]; do echo tick $i; sleep 0.05; i=$((i+1)); done"));
  // The quiet time of 300 ms is well above the 50 ms between ticks, so the wait cannot end in a
  // gap between two of them.
  EXPECT_TRUE(harness::waitQuiet(t, 300, 5000));
  EXPECT_EQ(harness::rowText(t, 5), "tick 4");
}

}  // namespace
