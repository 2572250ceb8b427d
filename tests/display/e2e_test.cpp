// End to end: the display program on a pseudo terminal over textbases built for each case.
#include "setup.h"

#include "tests/support/harness.h"

namespace {

const std::string program = std::string(QUILLON_BIN_DIR) + "/displaydemo";

// Runs displaydemo on a 25 by 80 terminal. A case calls buildBase first, then run, and waits for
// expected text before it reads cells, since the program draws in its own time.
class DisplayEndToEnd : public FrameDisplayTest {
 protected:
  // The textbase path goes first and the frame names after it, as displaydemo reads them. It exits
  // with 2 when no frame is named, so frames must not be empty.
  bool run(const std::vector<std::string>& frames) {
    std::vector<std::string> args{path};
    args.insert(args.end(), frames.begin(), frames.end());
    if (!harness::start(t, program, args, 25, 80)) return false;
    return harness::waitQuiet(t, 200);
  }
  // The position of text on the screen (row, column), or (0, 0).
  std::pair<int, int> find(const std::string& text) {
    for (int r = 1; r <= 25; ++r) {
      // Compared as UTF-32 so that an index counts characters; in UTF-8 an arrow earlier in the
      // row would push the column too far right.
      std::u32string row = harness::toUtf32(harness::rowText(t, r));
      std::u32string want = harness::toUtf32(text);
      std::size_t p = row.find(want);
      if (p != std::u32string::npos) return {r, static_cast<int>(p) + 1};
    }
    // Rows and columns count from 1, so a row of 0 can only mean that the text was not found.
    return {0, 0};
  }
  // Drags with button 3, the right one, which displaydemo takes as a block sweep. Each column gets
  // its own drag event, and the pause lets the press be handled first.
  void sweep(int row, int from, int to) {
    harness::mousePress(t, row, from, 3);
    harness::waitQuiet(t, 100);
    for (int c = from + 1; c <= to; ++c) harness::mouseDrag(t, row, c, 3);
    harness::mouseRelease(t, row, to, 3);
  }
  // Chooses the n-th item (from 1) of the marks menu once it shows.
  void menu(int n) {
    // A failed ASSERT here leaves only this helper, and the calling test goes on. "Delete Mark" is
    // the last item of the menu.
    ASSERT_TRUE(harness::waitForText(t, "Delete Mark"));
    // The first item is already chosen when the menu opens, so item 4 takes three Downs.
    for (int i = 1; i < n; ++i) harness::sendKey(t, "Down");
    harness::sendKey(t, "Enter");
  }
  harness::Terminal t;
};

TEST_F(DisplayEndToEnd, FrameOverABackgroundAtItsMarkers) {
  std::string l3 = "    ";
  l3 += static_cast<char>(174);
  std::string l8(29, '-');
  l8 += static_cast<char>(175);
  buildBase({frame("Back", {"  Title", "", l3, "", "", "", "", l8, "footer"}),
             frame("Page", {"hello there", "second"}, "Back")});
  ASSERT_TRUE(run({"Page"}));
  ASSERT_TRUE(harness::waitForText(t, "hello there"));
  EXPECT_TRUE(harness::showsAt(t, 4, 5, "hello there\nsecond"));
  EXPECT_TRUE(harness::showsAt(t, 2, 1, "  Title"));
  EXPECT_TRUE(harness::showsAt(t, 10, 1, "footer"));
  std::string all = harness::screenText(t);
  EXPECT_EQ(all.find(harness::utf8(U'\u00AB')), std::string::npos);  // 174 and 175 as shown
  EXPECT_EQ(all.find(harness::utf8(U'\u00BB')), std::string::npos);
  EXPECT_NE(harness::rowText(t, 1).find("base.Page"), std::string::npos);
}

TEST_F(DisplayEndToEnd, FindListCounterForTwelveFrames) {
  std::vector<fixture::FrameSpec> frames;
  std::vector<std::string> names;
  for (int i = 1; i <= 12; ++i) {
    names.push_back("F" + std::to_string(i));
    frames.push_back(frame(names.back(), {"text of " + names.back()}));
  }
  buildBase(frames);
  ASSERT_TRUE(run(names));
  ASSERT_TRUE(harness::waitForText(t, "1 of 12"));
  const std::string left = harness::utf8(U'\u25C4'), right = harness::utf8(U'\u25BA');
  // At the first frame both arrows point on.
  EXPECT_EQ(harness::cell(t, 1, 65).utf8, right);
  EXPECT_EQ(harness::cell(t, 1, 76).utf8, right);
  harness::sendKeys(t, "n n n");
  ASSERT_TRUE(harness::waitForText(t, "4 of 12"));
  // Starting at column 64, this puts the left arrow in column 65 and the right one in column 76,
  // the two cells checked on the first frame.
  EXPECT_TRUE(harness::showsAt(t, 1, 64, "?" + left + "?4 of 12 ?" + right));
  EXPECT_TRUE(harness::showsAt(t, 2, 1, "text of F4"));
  // The same frame again: nothing on the screen changes, so next to nothing is written.
  harness::waitQuiet(t, 200);
  // Counted only after the wait, or late output from the last step would be charged to the "s"
  // key.
  std::size_t before = t.bytesWritten;
  std::string screenBefore = harness::screenText(t);
  harness::sendKey(t, "s");
  harness::waitQuiet(t, 300);
  EXPECT_EQ(harness::screenText(t), screenBefore);
  EXPECT_LT(t.bytesWritten - before, 64u);
}

TEST_F(DisplayEndToEnd, HiliteMadeWithASweepSavedAndShownAfterReopening) {
  buildBase({frame("Page", {"first line", "hello world here"})});
  ASSERT_TRUE(run({"Page"}));
  ASSERT_TRUE(harness::waitForText(t, "hello world"));
  sweep(3, 1, 5);
  menu(4);  // Make Hilite
  ASSERT_TRUE(harness::waitForText(t, "Pick outside menu to escape"));
  std::pair<int, int> at = find("Hilite 5");
  // Without this check a missing item would send the click to row 0.
  ASSERT_GT(at.first, 0);
  harness::click(t, at.first, at.second + 2);
  ASSERT_TRUE(harness::waitForText(t, "What kind of highlight?"));
  harness::sendKey(t, "t");
  ASSERT_TRUE(harness::waitForTextGone(t, "What kind of highlight?"));
  harness::waitQuiet(t, 200);
  // Colour code 4: red on the first hilite background (green).
  EXPECT_EQ(harness::cellAttr(t, 3, 1), 0x24);
  EXPECT_EQ(harness::cellAttr(t, 3, 5), 0x24);
  // Column 6 is the blank after "hello", so the hilite ends with the sweep.
  EXPECT_EQ(harness::cellAttr(t, 3, 6), 0x07);
  // The "o" key saves, closes and reopens the textbase, so the colours checked next come from the
  // stored marks.
  harness::sendKey(t, "o");
  harness::waitQuiet(t, 300);
  EXPECT_TRUE(harness::showsAt(t, 3, 1, "hello world here"));
  EXPECT_EQ(harness::cellAttr(t, 3, 1), 0x24);
  EXPECT_EQ(harness::cellAttr(t, 3, 6), 0x07);
}

TEST_F(DisplayEndToEnd, XRefMadeAndFoundByItsWord) {
  buildBase({frame("Page", {"first line", "hello world here"}), frame("Other", {"other text"})});
  ASSERT_TRUE(run({"Page", "Other"}));
  ASSERT_TRUE(harness::waitForText(t, "hello world"));
  sweep(3, 1, 5);
  menu(5);  // Make XRef
  ASSERT_TRUE(harness::waitForText(t, "Reference Value"));
  // The form already offers the swept word, and Enter accepts it as it stands.
  EXPECT_NE(find("Reference Value hello").first, 0);
  harness::sendKey(t, "Enter");
  ASSERT_TRUE(harness::waitForTextGone(t, "Reference Value"));
  harness::waitQuiet(t, 200);
  EXPECT_EQ(harness::cellAttr(t, 3, 1), 0x70);  // the XRef in the reference colour
  // Moves off Page first; otherwise its text would still be on the screen and the search would
  // prove nothing.
  harness::sendKey(t, "n");
  ASSERT_TRUE(harness::waitForText(t, "other text"));
  harness::sendKey(t, "r");
  harness::waitQuiet(t, 200);
  harness::sendText(t, "hello");
  harness::sendKey(t, "F1");
  ASSERT_TRUE(harness::waitForText(t, "hello world here")) << harness::screenText(t);
  EXPECT_NE(harness::rowText(t, 1).find("base.Page"), std::string::npos);
}

TEST_F(DisplayEndToEnd, DeleteMarkRemovesTheButtonAndTheHiliteAtOnePosition) {
  // A button over columns 1-6 of line 1, a text hilite (colour 2) over the same, an XRef
  // on line 2.
  std::string marks(1, 3);
  // Appends six bytes: id, line, zero, column, zero, end. The leading 3 in marks matches the three
  // slots added below.
  auto slot = [&](int id, int line, int column, int end) {
    marks += static_cast<char>(id);
    marks += static_cast<char>(line);
    marks += '\0';
    marks += static_cast<char>(static_cast<int8_t>(column));
    marks += '\0';
    marks += static_cast<char>(end);
  };
  slot(1, 1, 1, 6);
  // The negative column makes this a text hilite at column 1; -1 is stored as the byte 0xFF.
  slot(2, 1, -1, 6);
  slot(0, 2, 1, 4);
  buildBase({frame("Page", {"button text", "xref word"}, "", {marks}, "Page", 1)});
  ASSERT_TRUE(run({"Page"}));
  ASSERT_TRUE(harness::waitForText(t, "button text"));
  EXPECT_NE(harness::cellAttr(t, 2, 1), 0x07);
  EXPECT_EQ(harness::cellAttr(t, 3, 1), 0x70);
  // Sweeps only columns 1 to 3 of marks that reach column 6. The demo deletes by the start of the
  // block, so both marks must go whole, which the check of column 6 confirms.
  sweep(2, 1, 3);
  menu(6);  // Delete Mark
  ASSERT_TRUE(harness::waitForTextGone(t, "Delete Mark"));
  harness::waitQuiet(t, 300);
  EXPECT_EQ(harness::cellAttr(t, 2, 1), 0x07);
  EXPECT_EQ(harness::cellAttr(t, 2, 6), 0x07);
  EXPECT_EQ(harness::cellAttr(t, 3, 1), 0x70);
  // Read again from the textbase: still gone.
  harness::sendKey(t, "s");
  harness::waitQuiet(t, 300);
  EXPECT_EQ(harness::cellAttr(t, 2, 1), 0x07);
  EXPECT_EQ(harness::cellAttr(t, 3, 1), 0x70);
  harness::sendKey(t, "q");
  // The demo closes its textbases and stops its modules before it exits with 0, so this covers the
  // shutdown as well.
  EXPECT_EQ(harness::waitExit(t), 0);
}

}  // namespace
