// The letter keys of the command loop: each does what its function key or editor key does;
// where a dialog or a line editor reads the keys they are text; a find that finds nothing
// says so on the command row without stopping the user.
#include <gtest/gtest.h>

#include <string>

#include "tests/reader/qlread_fixture.h"

namespace {

using readertest::Qlread;

// Forty lines; "apple" on lines 3 and 30.
std::string longFrame() {
  std::string s = "#O Test\n#F Long\n\n";
  for (int i = 1; i <= 40; ++i) {
    s += "Line " + std::to_string(i) + (i == 3 || i == 30 ? " has an apple" : " plain") + "\n";
  }
  return s;
}

class Letters : public Qlread {
 protected:
  // What the screen shows and where the cursor is, once the screen is quiet.
  std::string state() {
    harness::waitQuiet(t, 100);
    return harness::screenText(t) + "@" + std::to_string(harness::cursorRow(t)) + "," +
           std::to_string(harness::cursorCol(t));
  }
  // "/" and the text typed into the find form, completed with F1.
  void findInFrame(std::string_view text) {
    harness::waitQuiet(t, 60);
    harness::sendText(t, "/");
    ASSERT_TRUE(shows("Find")) << harness::screenText(t);
    harness::waitQuiet(t, 60);
    harness::sendText(t, text);
    key("F1");
  }
  // The command row says text (from its first column).
  bool rowSays(std::string_view text) {
    return harness::waitUntil(t, [&] { return harness::rowText(t, t.rows).find(text) == 0; });
  }
  bool cursorOn(std::string_view text) {
    return harness::waitUntil(t, [&] { return harness::rowText(t, harness::cursorRow(t)).find(text) != std::string::npos; });
  }
};

TEST_F(Letters, EachMovesThroughTheTextAsItsKeyDoes) {
  struct Case {
    const char* letter;
    const char* key;
  } cases[] = {
      {"Space", "PgDn"}, {"b", "PgUp"}, {"j", "Down"}, {"k", "Up"}, {"g", "C-PgUp"}, {"G", "C-PgDn"},
  };
  ASSERT_TRUE(startOn(longFrame(), "Line 1 plain"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.letter);
    // From the middle of the text, where every one of them moves.
    auto from = [&](const char* k) {
      key("C-PgUp");
      key("PgDn");
      key("Down");
      std::string before = state();
      key(k);
      return std::make_pair(before, state());
    };
    auto [before, byLetter] = from(c.letter);
    auto [again, byKey] = from(c.key);
    EXPECT_EQ(byLetter, byKey);
    EXPECT_NE(byLetter, before);
  }
}

TEST_F(Letters, SlashFindsInTheFrameAndNFindsAgainOrSaysNothingIsFound) {
  ASSERT_TRUE(startOn(longFrame(), "Line 1 plain"));
  findInFrame("apple");
  EXPECT_TRUE(cursorOn("Line 3 has an apple")) << state();
  EXPECT_EQ(harness::cursorCol(t), 15);
  key("n");
  EXPECT_TRUE(cursorOn("Line 30 has an apple")) << state();
  key("n");
  // Nothing further: said on the command row, the cursor where it was, no box to close.
  EXPECT_TRUE(rowSays("Nothing found for apple")) << harness::screenText(t);
  EXPECT_TRUE(cursorOn("Line 30 has an apple"));
  EXPECT_EQ(harness::screenText(t).find("Continue"), std::string::npos);
  // The next key does its work and takes the message away.
  key("k");
  EXPECT_TRUE(cursorOn("Line 29 plain")) << state();
  EXPECT_TRUE(harness::waitUntil(t, [&] { return harness::rowText(t, t.rows).find("Nothing found") == std::string::npos; }));
}

TEST_F(Letters, FindFramesOrFindHiliteFindingNothingSaysSoAndAScriptGoesOn) {
  ASSERT_TRUE(startOn(longFrame(), "Line 1 plain"));
  findFrames("pear");
  EXPECT_TRUE(rowSays("Nothing found for pear")) << harness::screenText(t);
  EXPECT_TRUE(shows("Line 1 plain"));
  // The same command with its text queued (F10, the text and its Enter, then j, all at once):
  // it says so and goes on to the next key without waiting.
  harness::waitQuiet(t, 60);
  harness::sendBytes(t, "\x1b[21~pear\rj");
  EXPECT_TRUE(cursorOn("Line 2 plain")) << state();
  EXPECT_EQ(harness::screenText(t).find("Continue"), std::string::npos);
  // Find Hilite (Alt+F4) over a colour no frame carries, its name queued the same way.
  harness::waitQuiet(t, 60);
  harness::sendBytes(t, "\x1b[1;3SHilite07\r");
  EXPECT_TRUE(rowSays("Nothing found for Hilite07")) << harness::screenText(t);
  EXPECT_TRUE(cursorOn("Line 2 plain")) << state();
}

TEST_F(Letters, TheyAreTextWhereADialogOrALineEditorReadsTheKeys) {
  ASSERT_TRUE(startOn(longFrame(), "Line 1 plain"));
  // The command line of Find Frames: "q" and "j" are the text to find, the reader goes on.
  findFrames("qj");
  EXPECT_TRUE(rowSays("Nothing found for qj")) << harness::screenText(t);
  EXPECT_TRUE(cursorOn("Line 1 plain"));
  // The find form.
  findInFrame("q G");
  EXPECT_TRUE(rowSays("Nothing found for q G")) << harness::screenText(t);
  EXPECT_TRUE(cursorOn("Line 1 plain"));
  // And the command loop again: q quits.
  key("q");
  EXPECT_EQ(harness::waitExit(t), 0) << harness::screenText(t);
}

TEST_F(Letters, QQuitsAskingAboutChangesAsLeavingTheFrameDoes) {
  build("homeBase", "#O Test\n#F Preferences\n\nmakeMarks YES\nmakeHighlights YES\ncheckOnMark YES\n");
  ASSERT_TRUE(startOn(longFrame(), "Line 1 plain"));
  readertest::hilite(t, "plain", "r");  // saved when the frame is left
  key("q");
  ASSERT_TRUE(shows("Do you want to save your changes?")) << harness::screenText(t);
  clickOn("No");
  EXPECT_EQ(harness::waitExit(t), 0) << harness::screenText(t);
}

TEST_F(Letters, QuestionMarkIsHelpOnTheWordAtTheCursor) {
  build("help", "#O Help\n#F Line help\n#REF Line\n\nHelp about lines.\n");
  build("homeBase", "#O Test\n#F Preferences\n\nhelpList help\n");
  ASSERT_TRUE(startOn(longFrame(), "Line 1 plain"));
  harness::waitQuiet(t, 60);
  harness::sendText(t, "?");
  EXPECT_TRUE(shows("Help about lines.")) << harness::screenText(t);
}

}  // namespace
