// qlread end to end: the program in a pseudo terminal on textbases built from frame source
// with qlbase (the fixture is in qlread_fixture.h).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tests/reader/qlread_fixture.h"

namespace {

// Drives the reader the way a user does: a test builds small textbases from frame source, starts
// the program on one, sends keys, bytes or clicks, and reads the answer off the terminal's screen.
// The fixture's terminal t and folder dir carry the state between these steps, so homeBase, which
// holds the preferences, is built before run. Since the reader answers in its own time, a test
// waits for text to appear or go before its next step, and for a quiet terminal before it measures
// a position or sends raw input. That something does not happen is shown by waiting a short while
// for it in vain.
const char guide[] =
    "#O Test\n#MARKUP ON\n"
    "#F Start\n\n"
    "Welcome to the [[Second->Second]] frame.\n"
    "Read about blue widgets here.\n"
    "\n"
    "Click here for more information about things\n"
    "#F Second\n\n"
    "This is the second frame.\n"
    "#F Gadgets\n#REF blue widgets\n#REF gadgets\n\n"
    "All about gadgets.\n";

// Each #REF is the phrase a help request looks up: "Welcome" is the first word of the guide's
// Start frame, so F1 right after start-up finds it, and "backtrack button" is what a help click on
// that button asks for.
const char helpSource[] =
    "#O Help\n"
    "#F Welcome help\n#REF Welcome\n\nHelp about welcome.\n"
    "#F Backtrack help\n#REF backtrack button\n\nHelp about backtracking.\n";

// Takes the shared fixture's own name, so that TEST_F(Qlread, ...) in this namespace picks this
// class, with the guide start added to what the base offers.
class Qlread : public readertest::Qlread {
 protected:
  // "Welcome to the" stands in the guide's Start frame and in neither of the other two, so the
  // tests use it as the sign that Start is on the screen. The result goes into ASSERT_TRUE, as
  // nothing later in a test means anything without that frame.
  bool startGuide() { return startOn(guide, "Welcome to the"); }
};

TEST_F(Qlread, WithoutArgumentsOrHomeBase) {
  run({});
  EXPECT_EQ(harness::waitExit(t), 146);
  std::string screen = harness::screenText(t);
  EXPECT_NE(screen.find("Quillon Reader 1.904"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Quillon Error: Please name a textbase."), std::string::npos) << screen;
  // Both texts were found above, so this compares real positions: the banner has to stand before
  // the error message on the screen.
  EXPECT_LT(screen.find("Quillon Reader"), screen.find("Please name"));
}

TEST_F(Qlread, FatalStartUpErrors) {
  build("base", guide);
  // The alias gone leads to a path where nothing was built. The second case then expects the
  // message to name that path and not the word typed, which shows that the alias was applied
  // before the search failed.
  build("homeBase", "#O Test\n#F Preferences\n\n|gone|" + dir + "/missing/base\n");
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string message;
  } cases[] = {
      {{"nosuch"}, 145, "Quillon Error: Could not find nosuch"},
      {{"gone"}, 145, "Quillon Error: Could not find " + dir + "/missing/base"},  // through the alias
      {{"base", "nowhere"}, 152, "Quillon Error: Could not find first frame"},
  };
  for (const Case& c : cases) {
    run(c.args);
    EXPECT_EQ(harness::waitExit(t), c.status) << c.message;
    EXPECT_NE(harness::screenText(t).find(c.message), std::string::npos) << harness::screenText(t);
    // Ends this run so that the next case can start a new program in the same terminal object.
    harness::stop(t);
  }
}

TEST_F(Qlread, SwitchCStartsAtTheFirstFrame) {
  build("base", guide);
  // The argument Second would open the frame of that name; -c has to win over it. The line awaited
  // next is from Start, with the button drawn as its plain label, while frame Second reads "This
  // is the second frame."
  run({"base", "Second", "-c", "-qz"});  // letters no module tests are ignored
  EXPECT_TRUE(shows("Welcome to the Second frame.")) << harness::screenText(t);
  EXPECT_TRUE(shows("base.Start"));
}

TEST_F(Qlread, SecondArgumentNamesTheFirstFrame) {
  build("base", guide);
  // Typed in lower case, although the frame is called Gadgets. That frame also carries the
  // reference gadgets, so the test holds whichever of the two the reader matches.
  run({"base", "gadgets"});
  EXPECT_TRUE(shows("All about gadgets.")) << harness::screenText(t);
}

// Homeward (F3) and Backtrack (F4) both lead from Second to Start here, so the button is followed
// twice and each key gets a trip of its own.
TEST_F(Qlread, FollowButtonThenHomewardAndBacktrack) {
  ASSERT_TRUE(startGuide());
  clickOn("Second frame.");
  EXPECT_TRUE(shows("This is the second frame.")) << harness::screenText(t);
  key("F3");
  EXPECT_TRUE(shows("Welcome to the")) << harness::screenText(t);
  clickOn("Second frame.");
  ASSERT_TRUE(shows("This is the second frame."));
  key("F4");
  EXPECT_TRUE(shows("Welcome to the")) << harness::screenText(t);
}

TEST_F(Qlread, FollowFromTheKeyboard) {
  ASSERT_TRUE(startGuide());
  key("F8");  // the next mark: the button
  key("F9");
  EXPECT_TRUE(shows("This is the second frame.")) << harness::screenText(t);
  key("F4");
  ASSERT_TRUE(shows("Welcome to the"));
  key("Down");
  key("Home");
  // "Read " has 5 characters and "about " has 6, so 11 steps right from the start of the second
  // line put the cursor on the b of blue. No frame is called "blue widgets here"; with the last
  // word dropped, the phrase matches the Gadgets reference "blue widgets".
  for (int i = 0; i < 11; ++i) key("Right");
  key("F9");  // "blue widgets here" from the word blue: found by the shortened phrase
  EXPECT_TRUE(shows("All about gadgets.")) << harness::screenText(t);
}

// With the cursor on a button these codes would have something to act on if they were taken as
// commands. After them the frame must be unchanged, and no menu with its Oops item may have
// opened.
TEST_F(Qlread, MouseOnlyCodesTypedAtTheKeyboardDoNothing) {
  ASSERT_TRUE(startGuide());
  key("F8");  // the cursor on the button
  key("C-F3");
  key("C-F6");
  key("F11");
  key("S-F3");
  EXPECT_TRUE(harness::waitQuiet(t, 300));
  EXPECT_TRUE(shows("Welcome to the"));
  EXPECT_FALSE(harness::waitForText(t, "Oops", 200)) << harness::screenText(t);
}

TEST_F(Qlread, FollowAWordByItsShortenedPhrase) {
  ASSERT_TRUE(startGuide());
  clickOn("blue widgets here");
  EXPECT_TRUE(shows("All about gadgets.")) << harness::screenText(t);
}

TEST_F(Qlread, FollowOnEmptyTextOpensTheMainMenu) {
  ASSERT_TRUE(startGuide());
  harness::waitQuiet(t, 60);
  // The frame's text begins on row 2, so row 4 is the guide's blank third line and there is no
  // word to follow under the click. The menu opens over the frame, whose first line stays
  // readable.
  harness::click(t, 4, 5);
  EXPECT_TRUE(shows("Options...")) << harness::screenText(t);
  EXPECT_TRUE(shows("Welcome to the"));
}

// Goes to Second first, so that Backtrack has a frame to return to. One F4 must do both things:
// close the menu and go back to Start, without a second press.
TEST_F(Qlread, AFunctionKeyInAMenuRunsAsIfTheMenuWereClosed) {
  ASSERT_TRUE(startGuide());
  clickOn("Second frame.");
  ASSERT_TRUE(shows("This is the second frame."));
  key("M-F2");
  ASSERT_TRUE(shows("Quit Quillon")) << harness::screenText(t);
  key("F4");
  EXPECT_TRUE(harness::waitForTextGone(t, "Quit Quillon"));
  EXPECT_TRUE(shows("Welcome to the")) << harness::screenText(t);
}

// The leaf's Home Name is set to a single zero byte, and F3 must then take the reader to the frame
// it started on. Leaf has no button leading to it, so it is reached by a search for its reference.
TEST_F(Qlread, HomewardByAZeroHomeNameGoesToTheStartFrame) {
  build("base",
        "#O Test\n#F Start\n\nThe start frame.\n"
        "#F Leaf\n#REF leaf\n#SETHEX Home Name = 00\n\nA leaf frame.\n");
  run({"base"});
  ASSERT_TRUE(shows("The start frame."));
  findFrames("leaf");
  ASSERT_TRUE(shows("A leaf frame.")) << harness::screenText(t);
  key("F3");
  EXPECT_TRUE(shows("The start frame.")) << harness::screenText(t);
}

TEST_F(Qlread, ACodeFrameIsNeverShown) {
  build("base",
        "#O Test\n#MARKUP ON\n#F Start\n\nRun the [[script->Runner]] now.\n"
        "#F Runner\n#SET Frame Type = CODE\n\nCode frame text.\n");
  run({"base"});
  ASSERT_TRUE(shows("Run the script now."));
  clickOn("script");
  // Following the button changes nothing that could be awaited, so the test lets the terminal
  // settle and then gives the code frame's text another 300 ms to turn up before it counts as not
  // shown.
  EXPECT_TRUE(harness::waitQuiet(t, 300));
  EXPECT_FALSE(harness::waitForText(t, "Code frame text.", 300)) << harness::screenText(t);
  EXPECT_TRUE(shows("Run the script now."));
}

TEST_F(Qlread, AResizedTerminalIsLaidOutAgain) {
  ASSERT_TRUE(startGuide());
  harness::waitQuiet(t, 60);
  // Rows come first, then columns. The down arrow belongs to the last row of the screen, so
  // finding it in row 20 proves a new layout for the smaller height, not just a cut-off picture of
  // the old one.
  harness::resize(t, 20, 70);
  // The elevator's arrows stand in the rightmost columns of the smaller screen.
  EXPECT_TRUE(harness::waitUntil(t, [&] { return harness::rowText(t, 20).find("\u2193") != std::string::npos; }))
      << harness::screenText(t);
  EXPECT_TRUE(shows("Welcome to the"));
}

// The terminal has 30 rows from the start, and the row of the elevator's down arrow tells how many
// of them the reader uses: 30 with -e, and 25 once Ctrl+F10 has switched wide mode off again.
TEST_F(Qlread, WideModeFromTheSwitchAndTheToggle) {
  build("base", guide);
  run({"base", "-e"}, {}, 30, 100);
  ASSERT_TRUE(shows("Welcome to the"));
  auto bottomArrow = [&] { return harness::rowText(t, 30).find("\u2193") != std::string::npos; };
  EXPECT_TRUE(harness::waitUntil(t, bottomArrow)) << harness::screenText(t);
  key("C-F10");
  EXPECT_TRUE(harness::waitUntil(t, [&] { return harness::rowText(t, 25).find("\u2193") != std::string::npos; }))
      << harness::screenText(t);
  EXPECT_TRUE(shows("Welcome to the"));
}

TEST_F(Qlread, PageKeysAndTheElevatorMoveThroughTheText) {
  std::string source = "#O Test\n#F Long\n\n";
  for (int i = 1; i <= 120; ++i) source += "line " + std::to_string(i) + "\n";
  build("base", source);
  run({"base"});
  ASSERT_TRUE(shows("line 1"));
  key("PgDn");
  EXPECT_TRUE(shows("line 30")) << harness::screenText(t);
  key("PgUp");
  ASSERT_TRUE(harness::waitForTextGone(t, "line 30")) << harness::screenText(t);
  // The click aims at a fixed cell, so the page drawn by PgUp, with the elevator's thumb back at
  // the top, has to be complete first.
  harness::waitQuiet(t, 100);
  harness::click(t, 20, 79);  // the elevator track below its thumb: a page down
  EXPECT_TRUE(shows("line 30")) << harness::screenText(t);
}

TEST_F(Qlread, FindHiliteWithAQueuedName) {
  build("base",
        "#O Test\n#MARKUP ON\n#F Start\n\nThe start frame.\n"
        "#F Marked\n\nSome [[marked text#5]] here.\n");
  run({"base"});
  ASSERT_TRUE(shows("The start frame."));
  harness::waitQuiet(t, 60);
  // Key and answer go out in one write, so the answer is already waiting when the prompt opens and
  // none of it may be lost or taken as commands. The search must then reach frame Marked, which no
  // button of Start leads to.
  harness::sendBytes(t, "\x1b[1;3SHilite 5\r");  // Alt+F4 with its answer typed ahead
  EXPECT_TRUE(shows("Some marked text here.")) << harness::screenText(t);
}

TEST_F(Qlread, RenameHelpThenHelp) {
  build("base", guide);
  build("help", helpSource);
  run({"base"});
  ASSERT_TRUE(shows("Welcome to the"));
  key("F1");  // no help list yet: nothing
  EXPECT_FALSE(harness::waitForText(t, "Help about welcome.", 300));
  key("S-F4");
  ASSERT_TRUE(shows("Enter helpBase list")) << harness::screenText(t);
  harness::waitQuiet(t, 60);
  // The first name in the list has no textbase behind it. Help must pass over it and find the
  // answer in the second, so one missing entry does not make the whole list useless.
  harness::sendText(t, "nohelp help\r");
  EXPECT_TRUE(harness::waitForTextGone(t, "Enter helpBase list"));
  key("F1");
  EXPECT_TRUE(shows("Help about welcome.")) << harness::screenText(t);
}

TEST_F(Qlread, MemoryAndCountsBoxes) {
  ASSERT_TRUE(startGuide());
  key("M-F5");
  // The box is drawn in pieces as far as the test can see, so the whole condition is polled on a
  // fresh copy of the screen each time, until the colon and the ok button are there together.
  EXPECT_TRUE(harness::waitUntil(t, [&] {
    std::string s = harness::screenText(t);
    std::size_t colon = s.find(':');
    return colon != std::string::npos && colon >= 8 && s.find("ok") != std::string::npos;
  })) << harness::screenText(t);
  key("Enter");
  key("M-F6");
  EXPECT_TRUE(shows("l:")) << harness::screenText(t);
  std::string s = harness::screenText(t);
  std::size_t w = s.find("w:");
  ASSERT_NE(w, std::string::npos);
  // The inner find gives the place of "l:", so an f elsewhere on the screen before the box's
  // counts does not satisfy the check.
  EXPECT_NE(s.find("f", s.find("l:")), std::string::npos);
  key("Enter");
  EXPECT_TRUE(harness::waitForTextGone(t, "l:"));
}

TEST_F(Qlread, EveryFrameOverABackgroundFindsItsMarkers) {
  build("base",
        "#O Test\n#MARKUP ON\n#DEFAULT Background = Page\n"
        "#F First\n\nFirst text, go [[on->Second]].\n"
        "#F Second\n\nSecond text.\n"
        "#DEFAULT Background =\n"
        "#F Page\n\n== Header ==\n\u00ab\n\n\n" + std::string(39, ' ') +
            "\u00bb\n== Footer == [[Third->Third]]\n"
            "#F Third\n\nThird text.\n");
  run({"base"});
  ASSERT_TRUE(shows("First text")) << harness::screenText(t);
  harness::waitQuiet(t, 60);
  EXPECT_EQ(find("First text").first, 3) << harness::screenText(t);
  // The full stop is part of the search text so that the click lands on the button's word at the
  // end of the line and not on an "on" elsewhere on the screen. Second is then laid out over the
  // same background, and its window has to be found anew.
  clickOn("on.");
  ASSERT_TRUE(shows("Second text.")) << harness::screenText(t);
  harness::waitQuiet(t, 60);
  EXPECT_EQ(find("Second text.").first, 3) << harness::screenText(t);
  EXPECT_TRUE(shows("== Footer =="));
  // A button of the background, clicked in the back window below the text window.
  clickOn("Third");
  EXPECT_TRUE(shows("Third text.")) << harness::screenText(t);
}

TEST_F(Qlread, DirectoryShowsTheFileDialog) {
  ASSERT_TRUE(startGuide());
  key("S-F10");
  EXPECT_TRUE(shows("Show Directory")) << harness::screenText(t);
  EXPECT_TRUE(shows("base.qtb")) << harness::screenText(t);
  key("Esc");
  EXPECT_TRUE(harness::waitForTextGone(t, "Show Directory"));
  EXPECT_TRUE(shows("Welcome to the"));
}

TEST_F(Qlread, PrinterNotAvailableOffersRetryAndContinue) {
  build("base", guide);
  // The printer's path lies in a folder that does not exist, and PATH names an empty place, so no
  // print command can be found by name either. Whatever the machine running the test has
  // installed, printing fails.
  run({"base"}, {"QUILLON_PRINTER=" + dir + "/no/such/dir/printer", "PATH=" + dir + "/nobin"});
  ASSERT_TRUE(shows("Welcome to the"));
  key("S-F9");
  ASSERT_TRUE(shows("Printer not available")) << harness::screenText(t);
  key("r");  // Retry: asked again
  // Retry brings back the same box, so there is no new text to wait for; the screen is read after
  // it has settled.
  EXPECT_TRUE(harness::waitQuiet(t, 200));
  EXPECT_TRUE(shows("Printer not available"));
  key("c");
  EXPECT_TRUE(harness::waitForTextGone(t, "Printer not available"));
  EXPECT_TRUE(shows("Welcome to the"));
}

TEST_F(Qlread, HideAndShowHilitesFromTheOptionsMenu) {
  build("base", "#O Test\n#MARKUP ON\n#F Start\n\nSome [[marked text#5]] here.\n");
  build("homeBase", "#O Test\n#F Preferences\n\n|highlight1Color|WHITE RED\n");
  run({"base"});
  ASSERT_TRUE(shows("Some marked text here."));
  harness::waitQuiet(t, 60);
  // The place of the hilited word is taken before the menu opens, as later checks read the same
  // cell. The plain colour comes from column 1 of the same row, the unmarked word "Some", so
  // neither colour has to be written into the test.
  auto [r, c] = find("marked");
  int shown = harness::cellAttr(t, r, c);
  int plain = harness::cellAttr(t, r, 1);
  EXPECT_NE(shown, plain);
  key("C-F2");
  ASSERT_TRUE(shows("Hide Hilites")) << harness::screenText(t);
  key("2");  // the second item (Oops is the first)
  EXPECT_TRUE(harness::waitUntil(t, [&] { return harness::cellAttr(t, r, c) == plain; })) << harness::screenText(t);
  key("C-F8");
  EXPECT_TRUE(harness::waitUntil(t, [&] { return harness::cellAttr(t, r, c) == shown; }));
}

TEST_F(Qlread, MakeAnXRefFromAMouseSweepAndTheMarksMenu) {
  build("base", "#O Test\n#MARKUP ON\n#F Start\n\nGo [[on->Second]].\n#F Second\n\nAlpha beta gamma.\n");
  // Both preferences are set for this test: makeMarks and makeReferences together let the sweep
  // end in a menu that offers Make XRef.
  build("homeBase", "#O Test\n#F Preferences\n\nmakeMarks YES\nmakeReferences YES\n");
  run({"base"});
  ASSERT_TRUE(shows("Go on."));
  clickOn("on.");
  ASSERT_TRUE(shows("Alpha beta gamma."));
  harness::waitQuiet(t, 60);
  auto [r, c] = find("beta");
  // The sweep includes both end columns, so c to c + 3 covers the four letters of "beta". That
  // word is then offered as the reference value, and Enter accepts it as it stands.
  rightSweep(r, c, c + 3);
  ASSERT_TRUE(shows("Make XRef")) << harness::screenText(t);
  key("5");
  ASSERT_TRUE(shows("Reference Value")) << harness::screenText(t);
  EXPECT_TRUE(shows("beta"));
  key("Enter");
  EXPECT_TRUE(harness::waitForTextGone(t, "Reference Value"));
  // Goes back to Start before searching. Otherwise Second would be on the screen already, and its
  // text would prove nothing about the new reference.
  key("F4");
  ASSERT_TRUE(shows("Go on.")) << harness::screenText(t);
  findFrames("beta");
  EXPECT_TRUE(shows("Alpha beta gamma.")) << harness::screenText(t);
}

TEST_F(Qlread, ARectangleHiliteIsSavedWhenTheFrameIsLeft) {
  build("base", "#O Test\n#MARKUP ON\n#F Start\n\nGo [[on->Second]].\n#F Second\n\nAlpha beta gamma.\n");
  // checkOnMark NO keeps the reader from asking whether to save, so that F4 leaves the frame at
  // once and the change is stored without an answer.
  build("homeBase", "#O Test\n#F Preferences\n\nmakeMarks YES\nmakeHighlights YES\ncheckOnMark NO\n");
  run({"base"});
  ASSERT_TRUE(shows("Go on."));
  clickOn("on.");
  ASSERT_TRUE(shows("Alpha beta gamma."));
  harness::waitQuiet(t, 60);
  auto [r, c] = find("beta");
  int plain = harness::cellAttr(t, r, c);
  rightSweep(r, c, c + 3);
  ASSERT_TRUE(shows("Make Hilite")) << harness::screenText(t);
  key("4");
  ASSERT_TRUE(shows("Pick outside menu to escape")) << harness::screenText(t);
  clickOn("Hilite 5");
  ASSERT_TRUE(shows("What kind of highlight?")) << harness::screenText(t);
  key("r");
  ASSERT_TRUE(harness::waitForTextGone(t, "What kind of highlight?"));
  // A rectangle hilite is stored with the frame's other changes: when the frame is left.
  key("F4");
  ASSERT_TRUE(shows("Go on.")) << harness::screenText(t);
  // The reader is ended and started anew so that the hilite can come only from the files, not from
  // what the first run still held in memory. The cell at r, c is the same in both runs, as text
  // and screen size are.
  key("M-F1");
  ASSERT_EQ(harness::waitExit(t), 0);
  harness::stop(t);
  run({"base"});
  ASSERT_TRUE(shows("Go on."));
  clickOn("on.");
  ASSERT_TRUE(shows("Alpha beta gamma."));
  EXPECT_TRUE(harness::waitUntil(t, [&] { return harness::cellAttr(t, r, c) != plain; }))
      << "the hilite was not saved: " << harness::cellAttr(t, r, c);
  EXPECT_EQ(harness::cellAttr(t, r, c), 0x04);  // colour code 4 in the first column of the table
}

TEST_F(Qlread, MarksMenuMakeBlockKeepsTheSelectionAndOopsRemovesIt) {
  build("base", "#O Test\n#F Start\n\nAlpha beta gamma.\n");
  // In a colour cell the high half is the background and the low half the text: WHITE on RED gives
  // 0x4F, red being 4 and white 15. That value is awaited on the block once the menu is gone.
  build("homeBase", "#O Test\n#F Preferences\n\nmakeMarks YES\n|editColor|WHITE RED\n");
  run({"base"});
  ASSERT_TRUE(shows("Alpha beta gamma."));
  harness::waitQuiet(t, 60);
  auto [r, c] = find("beta");
  int plain = harness::cellAttr(t, r, c);
  auto sweep = [&] { rightSweep(r, c, c + 3); };
  sweep();
  ASSERT_TRUE(shows("Make Block")) << harness::screenText(t);
  key("2");
  ASSERT_TRUE(harness::waitForTextGone(t, "Make Block"));
  EXPECT_TRUE(harness::waitUntil(t, [&] { return harness::cellAttr(t, r, c) == 0x4F; })) << harness::cellAttr(t, r, c);
  // A second sweep over the same word brings the menu up again with the block still in place. Item
  // 1, Oops, must then return the cell to the colour measured before anything was marked.
  sweep();
  ASSERT_TRUE(shows("Make Block"));
  key("1");
  ASSERT_TRUE(harness::waitForTextGone(t, "Make Block"));
  EXPECT_TRUE(harness::waitUntil(t, [&] { return harness::cellAttr(t, r, c) == plain; })) << harness::cellAttr(t, r, c);
}

TEST_F(Qlread, AltF1Quits) {
  ASSERT_TRUE(startGuide());
  key("M-F1");
  EXPECT_EQ(harness::waitExit(t), 0);
  // Quitting has to hand the terminal back as it was: off the alternate screen and with the cursor
  // showing, or the user's shell would be left unusable.
  EXPECT_FALSE(t.altScreen);
  EXPECT_TRUE(t.cursorVisible);
}

TEST_F(Qlread, HostileTerminalInputLeavesTheReaderWorking) {
  // These 13 bytes once killed the reader inside the key decoder; the file is the fuzz seed.
  std::string crash = fixture::fileBytes(std::string(QUILLON_SOURCE_DIR) + "/fuzz/seeds/termkeys/x10-swallows-csi");
  ASSERT_EQ(crash.size(), 13u);
  ASSERT_TRUE(startGuide());
  harness::sendBytes(t, crash);
  // F2 opens the main menu only if the decoder has finished with the odd bytes. Had it still been
  // inside a sequence, it would have swallowed this key or read it as something else.
  key("F2");  // still reading keys, and reading them as keys
  EXPECT_TRUE(shows("Options...")) << harness::screenText(t);
  key("Esc");
  EXPECT_TRUE(shows("Welcome to the"));
  key("M-F1");
  EXPECT_EQ(harness::waitExit(t), 0);
}

// Builds nine frames with overlapping references, so that the counts are known beforehand: common
// is in all nine, alpha in P1 to P3 and beta in P2 to P4. "alpha AND beta" therefore gives 2
// frames, P2 and P3, and "alpha OR beta" gives 4, P1 to P4.
std::string pages() {
  std::string s = "#O Test\n";
  for (int i = 1; i <= 9; ++i) {
    s += "#F P" + std::to_string(i) + "\n#REF common\n";
    if (i <= 3) s += "#REF alpha\n";
    if (i >= 2 && i <= 4) s += "#REF beta\n";
    s += "\nPage " + std::to_string(i) + " text.\n";
  }
  return s;
}

// The page number shown ("Page N text."), 0 for none.
int shownPage(const harness::Terminal& t) {
  std::string screen = harness::screenText(t);
  std::size_t at = screen.find("Page ");
  // The 5 skips "Page ", and atoi stops at the blank after the digits. As the pages are numbered
  // from 1, 0 is free to mean that no page is shown.
  return at == std::string::npos ? 0 : std::atoi(screen.c_str() + at + 5);
}

TEST_F(Qlread, FindFramesInTheCommandWindowAndStepThrough) {
  ASSERT_TRUE(startOn(pages(), "Page "));
  findFrames("common");
  EXPECT_TRUE(shows("1 of 9")) << harness::screenText(t);
  // The order of a find list is not assumed: the page behind entry 1 is noted, entry 2 must differ
  // from it, and stepping back must bring the same page again.
  int first = shownPage(t);
  key("F6");
  EXPECT_TRUE(shows("2 of 9")) << harness::screenText(t);
  EXPECT_NE(shownPage(t), first);
  key("F5");
  EXPECT_TRUE(shows("1 of 9"));
  EXPECT_EQ(shownPage(t), first);
  key("F5");  // on the first entry the same frame again
  EXPECT_TRUE(harness::waitQuiet(t));
  EXPECT_EQ(shownPage(t), first);
}

TEST_F(Qlread, FindFramesWithAnExpression) {
  ASSERT_TRUE(startOn(pages(), "Page "));
  findFrames("alpha AND beta");
  EXPECT_TRUE(shows("1 of 2")) << harness::screenText(t);
  int page = shownPage(t);
  // Either page may come first in the list, but both references meet in these two alone.
  EXPECT_TRUE(page == 2 || page == 3) << page;
}

TEST_F(Qlread, AFindExpressionNestedTooDeepIsRefused) {
  ASSERT_TRUE(startOn(pages(), "Page "));
  // The deepest accepted nesting runs on the evaluator's stack; one more level is refused.
  findFrames(std::string(32, '(') + "alpha OR beta" + std::string(32, ')'));
  EXPECT_TRUE(shows("1 of 4")) << harness::screenText(t);
  findFrames(std::string(33, '(') + "alpha OR common");
  EXPECT_TRUE(shows("Error in find expression")) << harness::screenText(t);
  key("Enter");
  EXPECT_TRUE(harness::waitForTextGone(t, "Error in find expression"));
  EXPECT_TRUE(shows("1 of 4"));  // nothing found: the frame and its find list stay
  EXPECT_NE(shownPage(t), 0);
}

// An index whose damage shows only on a lookup (every chain leads past the end of the file)
// opens; each search that meets it says that the textbase is damaged instead of finding
// nothing without a word, and the frame stays on the screen.
TEST_F(Qlread, ASearchInABrokenIndexSaysTheTextbaseIsDamaged) {
  // Damages a finished index in place. In each 949-byte bucket the 5 bytes from offset 4 are
  // replaced by 5 others, so the file keeps its size, and the first 4 bytes stay as they were.
  // Read low byte first, the new link is 0x7F000000, far beyond the end of the file.
  auto breakChains = [&](const std::string& name) {
    std::string ndx = fixture::fileBytes(dir + "/" + name + ".ndx");
    const std::size_t bucket = 949;
    ASSERT_EQ(ndx.size() % bucket, 0u);
    for (std::size_t at = 0; at < ndx.size(); at += bucket) {
      // The length 5 is needed because the bytes begin with zeros: without it the string would end
      // at the first one and be empty, and the replacement would shorten the file instead of
      // overwriting it.
      ndx.replace(at + 4, 5, std::string("\x00\x00\x00\x7F\x01", 5));  // next bucket, full flag
    }
    fixture::writeFileBytes(dir + "/" + name + ".ndx", ndx);
  };
  build("base", "#O Test\n#MARKUP ON\n#F Start\n\nSee [[apple#5]] here.\n#F Apple\n#REF fruit\n\nAn apple.\n");
  build("help", helpSource);
  build("homeBase", "#O Test\n#F Preferences\n\nhelpList help\n");
  breakChains("base");
  breakChains("help");
  run({"base"});
  ASSERT_TRUE(shows("See apple here."));
  struct Case {
    const char* name;
    const char* keys;  // sent as typed
  } cases[] = {
      {"Find Frames, a word", "\x1b[21~fruit\r"},
      {"Find Frames, an expression", "\x1b[21~fruit OR pear\r"},
      {"Follow the word at the cursor", "\x1b[20~"},
      {"Help on it", "\x1bOP"},
      {"Find Hilite", "\x1b[1;3SHilite 5\r"},
  };
  // The cases share one run of the reader, so each also shows that the one before left it working.
  // The message box must be closed and the screen at rest before the next keys go out, or they
  // would go to the box.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    harness::waitQuiet(t, 60);
    harness::sendBytes(t, c.keys);
    ASSERT_TRUE(shows("Textbase is damaged: run qlbase check")) << harness::screenText(t);
    key("Enter");
    EXPECT_TRUE(harness::waitForTextGone(t, "Textbase is damaged"));
    EXPECT_TRUE(shows("See apple here."));
    // find gives row 0 for text that is not on the screen; real rows count from 1.
    EXPECT_EQ(find("Go").first, 0) << harness::screenText(t);  // and no menu opened
  }
}

// More frames found than a find list holds: the reader says how many, lists the first
// 32,767 (the counter wide enough for them), and the full list comes back on Backtrack.
TEST_F(Qlread, AFindOfMoreFramesThanTheListHolds) {
  std::string source = "#O Test\n#F Start\n\nFind many.\n";
  // The 33,000 frames are 233 more than the list's limit. Start itself lacks the reference and is
  // not counted. The text of each found frame is the single word "Start", which gives F9 a word
  // under the cursor that leads out of the list.
  for (int i = 1; i <= 33000; ++i) source += "#F P" + std::to_string(i) + "\n#REF many\nStart\n";
  ASSERT_TRUE(startOn(source, "Find many."));
  findFrames("many");
  EXPECT_TRUE(shows("33,000 frames found; the first 32,767 are listed")) << harness::screenText(t);
  key("Enter");
  EXPECT_TRUE(shows("1 of 32767")) << harness::screenText(t);
  // The counter belongs in the top row, and its ten characters must fit there without being moved
  // to another line.
  EXPECT_EQ(find("1 of 32767").first, 1);
  key("F6");
  EXPECT_TRUE(shows("2 of 32767")) << harness::screenText(t);
  key("F9");  // follows "Start"
  EXPECT_TRUE(shows("Find many.")) << harness::screenText(t);
  key("F4");
  EXPECT_TRUE(shows("2 of 32767")) << harness::screenText(t);
}

TEST_F(Qlread, FindFramesEndedWithEscapeDoesNothing) {
  build("base", pages());
  run({"base"});
  ASSERT_TRUE(shows("Page 1"));
  key("F10");
  harness::waitQuiet(t, 60);
  harness::sendText(t, "common");
  // Escape goes out after the complete word and in place of Enter, so the search would have
  // succeeded with 9 frames. Neither its counter nor another page may appear.
  harness::sendKey(t, "Esc");
  EXPECT_TRUE(harness::waitQuiet(t, 300));
  EXPECT_EQ(shownPage(t), 1);
  EXPECT_FALSE(harness::waitForText(t, " of 9", 300));
}

TEST_F(Qlread, PushNineThenPopGivesTheLastSevenNewestFirst) {
  ASSERT_TRUE(startOn(pages(), "Page "));
  findFrames("common");
  ASSERT_TRUE(shows("1 of 9"));
  std::vector<int> pushed;
  for (int i = 1; i <= 9; ++i) {
    // Waits for the counter before the page is read: without that, shownPage could still see the
    // frame before the F6, and the wrong page would be noted for this push.
    ASSERT_TRUE(shows(std::to_string(i) + " of 9"));
    harness::waitQuiet(t, 60);
    pushed.push_back(shownPage(t));
    key("M-F7");
    key("F6");
  }
  // Nine pushes are made, but seven are kept. The pops must give pushes 9, 8, 7 and so on down to
  // 3; pushes 1 and 2 have been dropped. Pushes count from 1 and the vector from 0, hence i - 1.
  for (int i = 9; i >= 3; --i) {
    key("M-F8");
    EXPECT_TRUE(harness::waitUntil(t, [&] { return shownPage(t) == pushed[static_cast<std::size_t>(i - 1)]; }))
        << "pop for push " << i << "\n" << harness::screenText(t);
  }
  int last = shownPage(t);
  // The eighth pop finds nothing left, so the page of push 3 has to stay.
  key("M-F8");
  EXPECT_TRUE(harness::waitQuiet(t, 300));
  EXPECT_EQ(shownPage(t), last);
}

TEST_F(Qlread, RecallWindow) {
  ASSERT_TRUE(startGuide());
  clickOn("Second frame.");
  ASSERT_TRUE(shows("This is the second frame."));
  key("M-F3");
  EXPECT_TRUE(shows("Choose frame to recall")) << harness::screenText(t);
  EXPECT_TRUE(shows("Start"));
  // Escape closes the list without a choice. The list is then opened again for the actual recall,
  // which also shows that leaving it the first time changed nothing in it.
  key("Esc");
  EXPECT_TRUE(harness::waitForTextGone(t, "Choose frame to recall"));
  EXPECT_TRUE(shows("This is the second frame."));
  // Newest first, two to a line: the right-hand cell is the start frame.
  key("M-F3");
  ASSERT_TRUE(shows("Choose frame to recall"));
  key("Right");
  key("Enter");
  EXPECT_TRUE(harness::waitForTextGone(t, "Choose frame to recall"));
  EXPECT_TRUE(shows("Welcome to the")) << harness::screenText(t);
}


TEST_F(Qlread, HelpOnAWordAndOnTheBacktrackButton) {
  build("base", guide);
  build("help", helpSource);
  build("homeBase", "#O Test\n#F Preferences\n\nhelpList help\n");
  run({"base"});
  ASSERT_TRUE(shows("Welcome to the"));
  key("F1");
  EXPECT_TRUE(shows("Help about welcome.")) << harness::screenText(t);
  key("F4");
  ASSERT_TRUE(shows("Welcome to the")) << harness::screenText(t);
  harness::waitQuiet(t, 60);
  // Row 1, column 2 is the Backtrack button on the top line. This click asks for help on the
  // button instead of using it, and the answer comes from the frame that has the reference
  // "backtrack button".
  harness::click(t, 1, 2, 2);
  EXPECT_TRUE(shows("Help about backtracking.")) << harness::screenText(t);
  // Backtracking out of help closes the help textbase: more rounds than there are slots.
  for (int i = 0; i < 18; ++i) {
    key("F4");
    ASSERT_TRUE(shows("Welcome to the")) << i;
    key("F1");
    ASSERT_TRUE(shows("Help about welcome.")) << i << "\n" << harness::screenText(t);
  }
}

TEST_F(Qlread, PrivateFrameRefusedWithoutLogin) {
  build("base",
        "#O Test\n#MARKUP ON\n#F Start\n\nSee the [[hidden->Secret]] frame.\n"
        "#F Secret\n#SET Security = Private\n#SET Password = secret\n\nThe secret text.\n");
  run({"base"});
  ASSERT_TRUE(shows("See the hidden frame."));
  clickOn("hidden");
  EXPECT_TRUE(shows("Frame is private while reading")) << harness::screenText(t);
  key("Enter");
  EXPECT_TRUE(harness::waitForTextGone(t, "Frame is private"));
  // The box is gone, but the reader might still draw the frame after it. The screen is left to
  // settle before the secret text is looked for, so that a late drawing would be caught.
  EXPECT_TRUE(harness::waitQuiet(t, 200));
  EXPECT_EQ(harness::screenText(t).find("The secret text."), std::string::npos) << harness::screenText(t);
}

TEST_F(Qlread, PrintFrameWithFormFeeds) {
  std::string source = "#O Test\n#F Long\n\n";
  for (int i = 1; i <= 120; ++i) source += "line " + std::to_string(i) + "\n";
  build("base", source);
  std::string printer = dir + "/printer.out";
  run({"base"}, {"QUILLON_PRINTER=" + printer});
  ASSERT_TRUE(shows("line 1"));
  key("S-F9");
  ASSERT_TRUE(harness::waitUntil(t, [&] { return fixture::fileBytes(printer).size() > 1000; }));
  harness::waitQuiet(t);
  std::string out = fixture::fileBytes(printer);
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < out.size()) {
    std::size_t end = out.find('\n', at);
    lines.push_back(out.substr(at, end - at));
    at = end + 1;
  }
  ASSERT_EQ(lines.size(), 123u);
  EXPECT_EQ(lines[54], "\f");
  EXPECT_EQ(lines[55], "     line 55");
  EXPECT_EQ(lines[110], "\f");
  EXPECT_EQ(lines[122], "\f");
}

TEST_F(Qlread, PreferencesSetTheTextColour) {
  struct Case {
    const char* line;
    // The two spellings give different results. With blanks just the first colour counts: yellow,
    // 0xE, on a black background makes 0x0E. Between bars both count: the same yellow on blue, 1
    // in the high half, makes 0x1E.
    int attr;
  } cases[] = {{"textColor YELLOW BLUE", 0x0E}, {"|textColor|YELLOW BLUE", 0x1E}};
  build("base", guide);
  for (const Case& c : cases) {
    // The preferences are built anew before each start, and the earlier reader is stopped at the
    // end of the round, so each case is read by a program of its own.
    build("homeBase", std::string("#O Test\n#F Preferences\n\n") + c.line + "\n");
    run({"base"});
    ASSERT_TRUE(shows("Welcome to the"));
    harness::waitQuiet(t, 60);
    auto [r, col] = find("Welcome");
    EXPECT_EQ(harness::cellAttr(t, r, col + 1), c.attr) << c.line;
    harness::stop(t);
  }
}

TEST_F(Qlread, WriteFrameToANewFileThenCancelOnTheExistingOne) {
  ASSERT_TRUE(startGuide());
  std::string out = dir + "/out.txt";
  key("S-F8");
  ASSERT_TRUE(shows("Write frame to file")) << harness::screenText(t);
  harness::waitQuiet(t, 60);
  harness::sendText(t, out + "\r");
  ASSERT_TRUE(harness::waitUntil(t, [&] { return !fixture::fileBytes(out).empty(); }));
  harness::waitQuiet(t);
  std::string written = fixture::fileBytes(out);
  EXPECT_EQ(written.rfind("Welcome to the Second frame.\nRead about blue widgets here.\n", 0), 0u) << written;
  // The file gets known contents that are unlike the frame's. After Cancel it must still hold
  // exactly these, and after Append they must stand in front of the frame's text.
  fixture::writeFileBytes(out, "kept\n");
  key("S-F8");
  ASSERT_TRUE(shows("Write frame to file"));
  harness::waitQuiet(t, 60);
  harness::sendText(t, out + "\r");
  EXPECT_TRUE(shows("exists.")) << harness::screenText(t);
  key("c");
  EXPECT_TRUE(harness::waitForTextGone(t, "exists."));
  EXPECT_EQ(fixture::fileBytes(out), "kept\n");
  key("S-F8");
  ASSERT_TRUE(shows("Write frame to file"));
  harness::waitQuiet(t, 60);
  harness::sendText(t, out + "\r");
  ASSERT_TRUE(shows("exists."));
  key("a");
  // "kept\n" is 5 bytes long, so a larger file means that the append has reached it. The rfind
  // from position 0 then tests that the file begins with the old line followed directly by the
  // frame.
  EXPECT_TRUE(harness::waitUntil(t, [&] { return fixture::fileBytes(out).size() > 5; }));
  EXPECT_EQ(fixture::fileBytes(out).rfind("kept\nWelcome to the Second frame.\n", 0), 0u);
}

TEST_F(Qlread, OpenAndCloseTextbaseThroughAnAlias) {
  build("base", guide);
  ASSERT_EQ(std::system(("mkdir '" + dir + "/sub'").c_str()), 0);
  // The textbase lies in a folder below the reader's, so the bare name "other" does not lead to
  // it. It opens through the alias in homeBase, which gives the full path.
  build("sub/other", "#O Test\n#F Elsewhere\n\nAnother textbase.\n");
  build("homeBase", "#O Test\n#F Preferences\n\n|other|" + dir + "/sub/other\n");
  run({"base"});
  ASSERT_TRUE(shows("Welcome to the"));
  key("S-F5");
  ASSERT_TRUE(shows("Open Textbase")) << harness::screenText(t);
  harness::waitQuiet(t, 60);
  harness::sendText(t, "other");
  // Ends the entry with F1 in place of Enter; the name typed so far is taken and the textbase
  // opened.
  key("F1");
  EXPECT_TRUE(shows("Another textbase.")) << harness::screenText(t);
  EXPECT_TRUE(shows("other.Elsewhere"));
  key("S-F6");
  EXPECT_TRUE(shows("Welcome to the")) << harness::screenText(t);
}

TEST_F(Qlread, PrivateFrameOpensAfterLogin) {
  build("base",
        "#O Test\n#MARKUP ON\n#F Start\n\nSee the [[hidden->Secret]] frame.\n"
        "#F Secret\n#SET Security = Private\n#SET Password = secret\n\nThe secret text.\n");
  // With passWord YES the reader asks for a name and then a password before it shows the first
  // frame. The test answers each once the screen is quiet. The password is typed in capitals while
  // the frame's is in small letters, so the match must not depend on case.
  build("homeBase", "#O Test\n#F Preferences\n\npassWord YES\n");
  run({"base"});
  harness::waitQuiet(t, 200);
  harness::sendText(t, "reader\r");
  harness::waitQuiet(t, 200);
  harness::sendText(t, "SECRET\r");
  ASSERT_TRUE(shows("See the hidden frame.")) << harness::screenText(t);
  clickOn("hidden");
  EXPECT_TRUE(shows("The secret text.")) << harness::screenText(t);
}

}  // namespace
