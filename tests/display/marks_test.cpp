// Mark commands over a shown frame: answers come from the input queue, the pointer from the
// mouse driver's state.
#include "setup.h"

#include "display/marks.h"
#include "display/names.h"
#include "screen/keycodes.h"
#include "store/hashindex.h"
#include "store/keys.h"
#include "textbase/framefile.h"

namespace {

// A mark line of slots (id, start line, start column as stored, span, end column).
struct Slot {
  int id, line, column, span, end;
};
std::string markLine(std::initializer_list<Slot> slots) {
  std::string s(1, static_cast<char>(slots.size()));
  for (const Slot& x : slots) {
    s += static_cast<char>(x.id);
    s += static_cast<char>(x.line & 0xFF);
    s += static_cast<char>((x.line >> 8) & 0xFF);
    s += static_cast<char>(static_cast<int8_t>(x.column));
    s += static_cast<char>(x.span);
    s += static_cast<char>(x.end);
  }
  return s;
}

class MarksTest : public FrameDisplayTest {
 protected:
  void SetUp() override {
    FrameDisplayTest::SetUp();
    screen::setMousePresent(true);
    screen::initMouse();
    display::DisplayPrefs& p = display::displayPrefs();
    p.makeHighlights = p.makeReferences = p.makeMarks = true;
    p.showButtons = p.showHighlights = p.showReferences = true;
  }
  void TearDown() override {
    screen::setMousePresent(false);
    FrameDisplayTest::TearDown();
  }
  // Puts the pointer on the screen cell (row, col).
  static void pointAt(int row, int col) { screen::setMouseDriverState(0, (col - 1) * 8, (row - 1) * 8); }
  // The screen cell of picker entry (k, j): the picker is a centred 20 x 47 bordered window.
  static void pointAtColour(int code) {
    int top = std::max(1, (screen::usableRows() - 20) / 2);
    int left = std::max(1, (screen::usableColumns() - 47) / 2);
    pointAt(top + 1 + code % 16 + 1, left + 1 + 11 * (code / 16) + 3);
  }
  static textbase::TextbaseHandle base() { return textbase::activeTextbase(); }
  // A block from (fl, fc) to its last column lc on line ll: the list's region ends just after.
  void block(int fl, int fc, int ll, int lc) {
    base::pushList();
    base::activeList(textbase::frameHandle(handle).textList);
    base::setRegion(fl, fc, ll, lc + 1);
    base::popList();
  }
};

TEST_F(MarksTest, TextHiliteOverTheTrimmedBlockWithItsIndexEntry) {
  openBase({frame("Page", {"", "  hello world  ", "", ""})});
  show({"Page"});
  display::setBlock(1, 1, 4, 10);
  pointAtColour(4);
  dialogs::pushCommand("xT");  // any key in the picker, then Text
  display::makeHilite();
  ASSERT_EQ(textbase::countMarks(), 1);
  textbase::Mark m = textbase::getMark(1);
  EXPECT_EQ(m.kind, textbase::markHilite);
  EXPECT_EQ(m.id, 4);
  EXPECT_EQ(m.startLine, 2);
  EXPECT_EQ(m.startColumn, 3);
  EXPECT_EQ(m.span, 0);
  EXPECT_EQ(m.endColumn, 13);
  EXPECT_TRUE(textbase::keyExists(base(), textbase::keyAsGiven, "Hilite 5"));
  EXPECT_FALSE(textbase::keyExists(base(), textbase::keyAsGiven, "Hilite 6"));
  // The picker marks the colour in use: left on the screen when nothing is saved under it.
  screen::setSaveUnder(false);
  pointAtColour(4);
  dialogs::pushCommand("x");
  bool inside = false;
  EXPECT_EQ(display::pickHiliteColour(inside), 4);
  EXPECT_TRUE(inside);
  int top = std::max(1, (screen::usableRows() - 20) / 2);
  int left = std::max(1, (screen::usableColumns() - 47) / 2);
  EXPECT_EQ(screen::charAt(top + 1 + 5, left + 2), 16);
  EXPECT_EQ(screen::charAt(top + 1 + 6, left + 2), ' ');
  EXPECT_EQ(screenRow(top + 1 + 5, left + 3, 8), "Hilite 5");
}

TEST_F(MarksTest, PickerFromTheKeyboard) {
  openBase({frame("Page", {"x"})});
  show({"Page"});
  pointAt(25, 1);  // the pointer outside the picker: the keys alone decide
  auto keys = [](std::initializer_list<int> codes) {
    std::string s;
    for (int c : codes) s += static_cast<char>(c);
    return s;
  };
  const int up = screen::keyLineUp, down = screen::keyLineDown, left = screen::keyLeft, right = screen::keyRight;
  const int end = screen::keyEnd, enter = screen::keyEnter;
  struct Case {
    const char* name;
    std::string keys;
    int code;
    bool inside;
  } cases[] = {
      {"Enter on the first", keys({enter}), 0, true},
      {"down, down, right", keys({down, down, right, enter}), 18, true},
      {"kept inside the picker", keys({up, left, right, right, right, right, end, down, enter}), 63, true},
      {"Home", keys({down, down, screen::keyHome, enter}), 0, true},
      {"Escape", keys({down, screen::keyEscape}), 1, false},
      {"another key: the pointer (outside) decides", keys({down, 'x'}), 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dialogs::pushCommand(c.keys);
    bool inside = !c.inside;
    int code = display::pickHiliteColour(inside);
    EXPECT_EQ(inside, c.inside);
    if (c.inside) {
      EXPECT_EQ(code, c.code);
    }
    EXPECT_EQ(dialogs::queueText(), "");
  }
}

TEST_F(MarksTest, HiliteRefusedOrDropped) {
  openBase({frame("Page", {"", "   ", "text", std::string(140, 'w')})});
  show({"Page"});
  struct Case {
    const char* name;
    bool allowed;
    int fl, fc, ll, lc;
    bool inside;
    const char* answers;
  } cases[] = {
      {"not allowed", false, 3, 1, 3, 4, true, "\r"},
      {"picked outside", true, 3, 1, 3, 4, false, "x"},
      {"block of blank lines", true, 1, 1, 2, 3, true, "xT"},
      {"Oops", true, 3, 1, 3, 4, true, "xO"},
      {"backward block", true, 3, 4, 3, 1, true, "x"},
      {"start column beyond a slot", true, 4, 130, 4, 135, true, "xT\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    display::displayPrefs().makeHighlights = c.allowed;
    block(c.fl, c.fc, c.ll, c.lc);
    if (c.inside)
      pointAtColour(7);
    else
      pointAt(25, 1);
    dialogs::pushCommand(c.answers);
    display::makeHilite();
    EXPECT_EQ(textbase::countMarks(), 0);
    EXPECT_EQ(dialogs::queueText(), "");
  }
}

TEST_F(MarksTest, RectangleHiliteKeepsTheBlock) {
  openBase({frame("Page", {"abc", "defgh"})});
  show({"Page"});
  block(1, 2, 2, 4);
  pointAtColour(33);
  dialogs::pushCommand("xR");
  display::makeHilite();
  ASSERT_EQ(textbase::countMarks(), 1);
  textbase::Mark m = textbase::getMark(1);
  EXPECT_EQ(m.id, 33 + 64);
  EXPECT_EQ(m.startColumn, 2);
  EXPECT_EQ(m.span, 1);
  EXPECT_EQ(m.endColumn, 4);
  EXPECT_FALSE(textbase::keyExists(base(), textbase::keyAsGiven, "Hilite34"));
}

TEST_F(MarksTest, XRefFromTheProposedValueAndFromATypedOne) {
  openBase({frame("Page", {"see hello world", "second line here"}), frame("Other", {"x"})});
  show({"Page"});
  // The proposed value kept: a slot over the block.
  block(1, 5, 1, 9);
  dialogs::pushCommand("hello\r");
  display::makeXRef();
  ASSERT_EQ(textbase::countMarks(), 1);
  textbase::Mark m = textbase::getMark(1);
  EXPECT_EQ(m.kind, textbase::markXRef);
  EXPECT_EQ(m.startLine, 1);
  EXPECT_EQ(m.startColumn, 5);
  EXPECT_EQ(m.endColumn, 9);
  // A typed value on a block of line 1: no slot, the value registered all the same.
  dialogs::pushCommand("greeting\r");
  display::makeXRef();
  EXPECT_EQ(textbase::countMarks(), 1);
  // On line 2: a slot over the whole line.
  block(2, 1, 2, 6);
  dialogs::pushCommand("lines\r");
  display::makeXRef();
  ASSERT_EQ(textbase::countMarks(), 2);
  m = textbase::getMark(2);
  EXPECT_EQ(m.startLine, 2);
  EXPECT_EQ(m.startColumn, 0);
  EXPECT_EQ(m.endColumn, 0);
  for (const char* word : {"hello", "greeting", "lines"}) {
    SCOPED_TRACE(word);
    textbase::newFindList();
    textbase::findFrames(base(), textbase::keyReference, word);
    ASSERT_EQ(textbase::findCount(), 1);
    textbase::FindEntry e;
    ASSERT_TRUE(textbase::currentFindEntry(e));
    EXPECT_EQ(e.address.offset, textbase::frameHandle(handle).address.offset);
  }
}

TEST_F(MarksTest, XRefRefusals) {
  openBase({frame("Page", {std::string(200, 'a')})});
  show({"Page"});
  block(1, 150, 1, 160);
  display::displayPrefs().makeReferences = false;
  dialogs::pushCommand("\r");
  display::makeXRef();
  display::displayPrefs().makeReferences = true;
  dialogs::pushCommand(std::string(40, 'a') + "\r\r");
  display::makeXRef();  // the slot's start column cannot hold 150
  EXPECT_EQ(textbase::countMarks(), 0);
  EXPECT_EQ(dialogs::queueText(), "");
  textbase::newFindList();
  textbase::findFrames(base(), textbase::keyReference, std::string(40, 'a'));
  EXPECT_EQ(textbase::findCount(), 0);
}

// A word that holds every suffix takes no further reference: the user is told, and the
// frame keeps no XRef that no search could find.
TEST_F(MarksTest, XRefToAWordWithEveryReferenceTaken) {
  dir = fixture::tempDir();
  path = dir + "/base";
  int slot = fixture::createTextbase(path, store::keySuffixes + 100);
  ASSERT_GE(slot, 0);
  int32_t at = fixture::saveFrame(slot, frame("Page", {"see full here", "x"}));
  ASSERT_GT(at, 0);
  fixture::closeTextbase(slot);
  base::setCommitOn(false);
  int index = store::openHash(path + ".ndx");
  ASSERT_GT(index, 0);
  for (int i = 0; i < store::keySuffixes; ++i)
    store::insertHash(index, store::suffixedKey("RFULL", i), store::FrameAddress{at, 0});
  ASSERT_TRUE(store::closeHash(index));
  base::setCommitOn(true);
  ASSERT_EQ(textbase::openTextbase(path), 0);
  handle = textbase::newFrameHandle();
  textbase::setDisplayFrame(handle);
  show({"Page"});

  block(1, 5, 1, 8);
  screen::setSaveUnder(false);  // the message stays on the screen after the box is gone
  dialogs::pushCommand("full\r\r");
  display::makeXRef();
  EXPECT_EQ(dialogs::queueText(), "");
  EXPECT_EQ(screenRow(10, 12, 57), "Can't make an XRef: 65536 references to that word already");
  EXPECT_EQ(textbase::countMarks(), 0);
  textbase::newFindList();
  textbase::findFrames(base(), textbase::keyFrame, "Page");
  redisplay();
  EXPECT_EQ(textbase::countMarks(), 0);  // saved without it
}

// The index names a mark by its number in the frame as stored: a mark whose frame cannot be
// saved gets no index entry, and goes again, the user told why.
TEST_F(MarksTest, AMarkWhoseFrameCannotBeSavedIsNotMade) {
  openBase({frame("Page", {"see hello world"})});
  show({"Page"});
  textbase::textbaseRecord(base()).readOnly = true;
  screen::setSaveUnder(false);  // the message stays on the screen after the box is gone
  struct Case {
    bool hilite;
    const char* answers;
    const char* message;
    const char* key;
    int kind;
  } cases[] = {
      {false, "hello\r\r", "Can't make an XRef: Textbase is read-only", "hello", textbase::keyReference},
      {true, "xT\r", "Can't make a Hilite: Textbase is read-only", "Hilite 5", textbase::keyAsGiven},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    block(1, 5, 1, 9);
    pointAtColour(4);
    dialogs::pushCommand(c.answers);
    if (c.hilite) {
      display::makeHilite();
    } else {
      display::makeXRef();
    }
    EXPECT_EQ(dialogs::queueText(), "");
    bool told = false;
    for (int r = 1; r <= 25 && !told; ++r) told = screenRow(r, 1, 80).find(c.message) != std::string::npos;
    EXPECT_TRUE(told);
    EXPECT_EQ(textbase::countMarks(), 0);
    EXPECT_FALSE(textbase::keyExists(base(), c.kind, c.key));
  }
}

TEST_F(MarksTest, DeleteMarksRemovesTheButtonAndTheHiliteAtAPosition) {
  std::string marks = markLine({{1, 1, 1, 0, 8}, {0, 2, 1, 0, 4}, {3, 1, -2, 0, 6}});
  openBase({frame("Page", {"button text", "xref"}, "", {marks}, "Page", 1)});
  show({"Page"});
  ASSERT_EQ(textbase::countMarks(), 3);
  display::deleteMarks(1, 3);
  EXPECT_EQ(textbase::countMarks(), 1);
  EXPECT_EQ(textbase::getMark(1).kind, textbase::markXRef);
  EXPECT_EQ(dialogs::queueText(), std::string(1, static_cast<char>(screen::keyCtrlF1)));  // the redraw
  // Saved: the frame read again has the XRef only.
  redisplay();
  EXPECT_EQ(textbase::countMarks(), 1);
  display::deleteMarks(0, 0);
  EXPECT_EQ(textbase::countMarks(), 1);
}

// Delete Mark saves at once: when that save does not happen the user is told why, and the
// marks stay deleted on the frame, to be saved when it is left.
TEST_F(MarksTest, ADeleteThatCannotBeSavedSaysWhyAndKeepsTheChange) {
  std::string marks = markLine({{1, 1, 1, 0, 8}, {0, 2, 1, 0, 4}});
  openBase({frame("Page", {"button text", "xref"}, "", {marks}, "Page", 1)});
  show({"Page"});
  textbase::textbaseRecord(base()).readOnly = true;
  screen::setSaveUnder(false);  // the message stays on the screen after the box is gone
  dialogs::pushCommand("\r");
  display::deleteMarks(1, 3);
  bool told = false;
  for (int r = 1; r <= 25 && !told; ++r) {
    told = screenRow(r, 1, 80).find("Textbase is read-only; changes not saved") != std::string::npos;
  }
  EXPECT_TRUE(told);
  EXPECT_EQ(dialogs::queueText(), std::string(1, static_cast<char>(screen::keyCtrlF1)));  // the redraw
  EXPECT_EQ(textbase::countMarks(), 1);
  EXPECT_TRUE(textbase::frameChanged(handle));
}

TEST_F(MarksTest, AReflowCarriesTheMarksWithTheirText) {
  std::string words;
  while (words.size() < 100) words += "word ";
  // Hilites over the first word, over the sixteenth (which the reflow moves to a line of
  // its own) and on line 3; then an emptied slot.
  std::string marks = markLine({{2, 1, -1, 0, 4}, {7, 1, -76, 0, 79}, {5, 3, -1, 0, 4}, {0, 0, 1, 0, 3}});
  openBase({frame("Page", {words, "", "marked"}, "", {marks})});
  show({"Page"});
  base::ListView& v = base::activeView();
  v.wrap = true;
  display::frameKeystroke(screen::keyLineDown);
  ASSERT_EQ(lines(textbase::frameHandle(handle).textList)[1].substr(0, 9), "word word");
  struct Want {
    int line, column, end;
  } want[] = {{1, 1, 4}, {2, 1, 4}, {4, 1, 4}};
  for (int i = 1; i <= 3; ++i) {
    SCOPED_TRACE(i);
    textbase::Mark m = textbase::getMark(i);
    EXPECT_EQ(m.startLine, want[i - 1].line);
    EXPECT_EQ(m.startColumn, want[i - 1].column);
    EXPECT_EQ(m.span, 0);
    EXPECT_EQ(m.endColumn, want[i - 1].end);
  }
  EXPECT_TRUE(base::changedList(textbase::frameHandle(handle).marks.list));
  textbase::FindEntry e;
  ASSERT_TRUE(textbase::currentFindEntry(e));
  EXPECT_EQ(e.line, 2);
  EXPECT_EQ(e.wrap, 1);
}

TEST_F(MarksTest, SetBlockPaintsAndRemembersTheBlock) {
  openBase({frame("Page", {"first line", "second line"})});
  display::displayPrefs().editColor = 0x1F;
  show({"Page"});
  // The region ends after the block: what is painted is the copy the frame remembers,
  // which ends on column 5.
  display::setBlock(1, 3, 2, 6);
  EXPECT_EQ(screen::attrAt(2, 2), 0x07);
  EXPECT_EQ(screen::attrAt(2, 3), 0x1F);
  EXPECT_EQ(screen::attrAt(3, 5), 0x1F);
  EXPECT_EQ(screen::attrAt(3, 6), 0x07);
  textbase::FindEntry e;
  ASSERT_TRUE(textbase::currentFindEntry(e));
  EXPECT_EQ(e.regionLine, 1);
  EXPECT_EQ(e.regionSpan, 1);
  EXPECT_EQ(e.regionColumn, 3);
  EXPECT_EQ(e.regionEndColumn, 5);
  display::setBlock(0, 0, 0, 0);
  EXPECT_EQ(screen::attrAt(2, 3), 0x07);
  ASSERT_TRUE(textbase::currentFindEntry(e));
  EXPECT_EQ(e.regionLine, 0);
}

TEST_F(MarksTest, ButtonsAreNeverMade) {
  openBase({frame("Page", {"x"})});
  show({"Page"});
  dialogs::pushCommand("\r");
  display::makeButton();
  EXPECT_EQ(dialogs::queueText(), "");
  EXPECT_EQ(display::hiliteName(0), "Hilite 1");
  EXPECT_EQ(display::hiliteName(63), "Hilite64");
}

}  // namespace
