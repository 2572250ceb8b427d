/*
 * Checks how marks (buttons, highlights and cross-references) are packed into the text lines of a
 * list, and how they are numbered, changed and found by position. Each test starts from a
 * MarkTable bound to a fresh list, changes it through the textbase functions, then reads back
 * either decoded marks or the raw lines. A line is a count byte followed by six-byte slots, at
 * most 30 of them, and mark numbers run on from one line to the next. Many cases therefore sit at
 * marks 30 and 31, where an insertion or deletion crosses into another line.
 */
#include "textbase/marks.h"

#include <gtest/gtest.h>

#include <vector>

#include "module_setup.h"

namespace {

using textbase::Mark;
using textbase::MarkTable;
using textbase::markButton;
using textbase::markHilite;
using textbase::markXRef;

class MarksTest : public ModuleTest {
 protected:
  void SetUp() override {
    ModuleTest::SetUp();
    // The new list has to be made first, since whichList() reports the active one and the table is
    // tied to that number.
    base::newList();
    table.list = static_cast<int16_t>(base::whichList());
  }

  std::vector<std::string> lines() { return listLines(table.list); }

  // Puts a raw line into the table's list without going through addMark, so a test can supply
  // malformed bytes. The push and pop give the caller back its own active list.
  void appendLine(const std::string& text) {
    base::pushList();
    base::activeList(table.list);
    base::tailLine();
    base::newLine(text);
    base::popList();
  }

  // n XRefs, mark k on line k.
  void addXRefs(int n) {
    for (int k = 1; k <= n; ++k) {
      // The id 9 is a decoy, as a cross-reference is stored with id 0. A failed ASSERT leaves only
      // this helper, not the calling test.
      ASSERT_EQ(textbase::addMark(table, Mark{markXRef, 9, k, 2, 0, 6}), k);
    }
  }

  MarkTable table;
};

TEST_F(MarksTest, SlotsAreStoredByteForByte) {
  EXPECT_EQ(textbase::addMark(table, Mark{markButton, 77, 3, 4, 1, 20}), 1);
  EXPECT_EQ(textbase::addMark(table, Mark{markHilite, 65, 0x102, 5, 2, 9}), 2);
  EXPECT_EQ(textbase::addMark(table, Mark{markXRef, 44, 7, 1, 0, 8}), 3);
  ASSERT_EQ(lines().size(), 1u);
  // count 3; button: id = new button number 1 (77 ignored); hilite: start column -5;
  // XRef: id 0.
  const std::string expected("\x03"
                             "\x01\x03\x00\x04\x01\x14"
                             "\x41\x02\x01\xFB\x02\x09"
                             "\x00\x07\x00\x01\x00\x08",
                             19);
  EXPECT_EQ(lines()[0], expected);
  EXPECT_EQ(table.buttonCount, 1);
  EXPECT_EQ(table.markLines, 1);
  EXPECT_TRUE(table.edited);

  // Kind has no byte of its own: a negative start column means a highlight, otherwise id 0 means a
  // cross-reference and any other id a button. Decoding must turn -5 back into 5.
  Mark m;
  ASSERT_TRUE(textbase::getMark(table, 2, m));
  EXPECT_EQ(m.kind, markHilite);
  EXPECT_EQ(m.id, 65);
  EXPECT_EQ(m.startLine, 0x102);
  EXPECT_EQ(m.startColumn, 5);
  ASSERT_TRUE(textbase::getMark(table, 1, m));
  EXPECT_EQ(m.kind, markButton);
  EXPECT_EQ(m.id, 1);
}

TEST_F(MarksTest, TheThirtyFirstMarkStartsASecondLine) {
  addXRefs(31);
  std::vector<std::string> l = lines();
  ASSERT_EQ(l.size(), 2u);
  EXPECT_EQ(l[0].size(), 181u);
  EXPECT_EQ(l[0][0], 30);
  EXPECT_EQ(l[1].size(), 7u);
  EXPECT_EQ(l[1][0], 1);
  EXPECT_EQ(table.markLines, 2);
  EXPECT_EQ(textbase::countMarks(table), 31);
  Mark m;
  ASSERT_TRUE(textbase::getMark(table, 31, m));
  EXPECT_EQ(m.startLine, 31);
  EXPECT_FALSE(textbase::getMark(table, 32, m));
  // A failed read clears the mark, so the 31 from the previous call does not linger.
  EXPECT_EQ(m.startLine, 0);
}

// Packing a frame's marks at once makes the lines that adding them one by one makes, buttons
// keeping the numbers they were given; past 255 lines the rest is left out.
TEST_F(MarksTest, PackedMarksAreTheLinesAddedMarksMake) {
  std::vector<Mark> marks;
  for (int k = 1; k <= 65; ++k) {
    const int kind = k % 3 == 0 ? markButton : k % 3 == 1 ? markXRef : markHilite;
    // The end columns reach 259 (k = 59), more than the slot's single byte holds, so both routes
    // must also treat the excess alike.
    marks.push_back(Mark{kind, kind == markButton ? 2 * k : k % 128, k, k % 130, k % 3, 200 + k % 60});
  }
  for (const Mark& m : marks) {
    // addMark numbers a button one above buttonCount, so presetting the count to id - 1 makes it
    // hand out exactly the id that packMarks keeps.
    if (m.kind == markButton) table.buttonCount = static_cast<uint8_t>(m.id - 1);
    ASSERT_NE(textbase::addMark(table, m), 0);
  }
  std::vector<std::string> packed;
  EXPECT_EQ(textbase::packMarks(marks, packed), 65);
  EXPECT_EQ(packed, lines());
  EXPECT_EQ(packed.size(), 3u);

  const std::vector<Mark> many(store::maxMarks + 5, Mark{markXRef, 0, 1, 1, 0, 2});
  // packed still holds three lines from the call above; the size check below also shows that they
  // are replaced, not appended to.
  EXPECT_EQ(textbase::packMarks(many, packed), store::maxMarks);
  EXPECT_EQ(packed.size(), static_cast<std::size_t>(store::maxMarkLines));
}

TEST_F(MarksTest, DeletingRenumbersTheLaterMarksAcrossTheLineBoundary) {
  addXRefs(31);
  textbase::deleteMark(table, 1);
  std::vector<std::string> l = lines();
  ASSERT_EQ(l.size(), 2u);  // the emptied last line stays
  EXPECT_EQ(l[0].size(), 181u);
  EXPECT_EQ(l[1], std::string(1, '\0'));
  EXPECT_EQ(textbase::countMarks(table), 30);
  Mark m;
  for (int n = 1; n <= 30; ++n) {
    ASSERT_TRUE(textbase::getMark(table, n, m));
    // Old mark n + 1 is now number n; old mark 31 moved from the second line into slot 30 of the
    // first.
    EXPECT_EQ(m.startLine, n + 1) << n;
  }
  // A second delete must not leave a short line before the empty one.
  textbase::deleteMark(table, 30);
  EXPECT_EQ(lines().size(), 1u);
  EXPECT_EQ(textbase::countMarks(table), 29);
  // Number 30 shows that the new mark filled the free last slot of the first line, keeping the
  // numbering without gaps.
  EXPECT_EQ(textbase::addMark(table, Mark{markXRef, 0, 99, 1, 0, 1}), 30);
  ASSERT_TRUE(textbase::getMark(table, 30, m));
  EXPECT_EQ(m.startLine, 99);
}

TEST_F(MarksTest, ButtonNumbersAreNeverReused) {
  textbase::addMark(table, Mark{markButton, 0, 1, 1, 0, 5});
  textbase::addMark(table, Mark{markButton, 0, 2, 1, 0, 5});
  textbase::deleteMark(table, 2);
  EXPECT_EQ(table.buttonCount, 2);
  int n = textbase::addMark(table, Mark{markButton, 0, 3, 1, 0, 5});
  Mark m;
  ASSERT_TRUE(textbase::getMark(table, n, m));
  EXPECT_EQ(m.id, 3);
  // Once number 255 is out, no further button can be made (id 0 would make an XRef).
  table.buttonCount = 255;
  EXPECT_EQ(textbase::addMark(table, Mark{markButton, 0, 4, 1, 0, 5}), 0);
  EXPECT_EQ(textbase::countMarks(table), 2);
}

TEST_F(MarksTest, SetMarkRewritesAndStartLineZeroDeletes) {
  addXRefs(3);
  // Cleared because addMark raised it; setMark is expected to leave the flag alone.
  table.edited = false;
  Mark m;
  ASSERT_TRUE(textbase::setMark(table, 2, Mark{markButton, 12, 8, 3, 1, 9}));
  EXPECT_FALSE(table.edited);
  ASSERT_TRUE(textbase::getMark(table, 2, m));
  EXPECT_EQ(m.kind, markButton);
  EXPECT_EQ(m.id, 12);  // a button keeps the id given
  EXPECT_EQ(m.startLine, 8);
  EXPECT_FALSE(textbase::setMark(table, 4, Mark{markXRef, 0, 1, 1, 0, 1}));
  ASSERT_TRUE(textbase::setMark(table, 1, Mark{markXRef, 0, 0, 1, 0, 1}));
  EXPECT_EQ(textbase::countMarks(table), 2);
  ASSERT_TRUE(textbase::getMark(table, 1, m));
  // With mark 1 deleted, the button rewritten above moves down from number 2 to 1.
  EXPECT_EQ(m.startLine, 8);
}

TEST_F(MarksTest, MarkAtFollowsEachKindsShape) {
  textbase::addMark(table, Mark{markButton, 0, 2, 5, 2, 10});    // 1: rectangle 2..4 x 5..10
  textbase::addMark(table, Mark{markXRef, 0, 6, 30, 2, 4});      // 2: running text 6/30 .. 8/4
  textbase::addMark(table, Mark{markHilite, 3, 10, 7, 0, 12});   // 3: line 10, 7..12
  textbase::addMark(table, Mark{markHilite, 0, 10, 1, 0, 80});   // 4: colour 0: never found
  struct Case {
    int kind, line, column, expected;
  } cases[] = {
      {markButton, 3, 5, 1},  {markButton, 4, 10, 1}, {markButton, 5, 6, 0},
      {markButton, 3, 11, 0}, {markButton, 6, 30, 0}, {markXRef, 6, 29, 0},
      {markXRef, 6, 30, 2},   {markXRef, 6, 200, 2},  {markXRef, 7, 1, 2},
      {markXRef, 8, 4, 2},    {markXRef, 8, 5, 0},    {markXRef, 3, 6, 0},
      {markHilite, 10, 7, 3}, {markHilite, 10, 6, 0}, {markHilite, 10, 12, 3},
      {markHilite, 10, 13, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.kind << " " << c.line << "/" << c.column);
    EXPECT_EQ(textbase::markAt(table, c.kind, c.line, c.column), c.expected);
  }
}

TEST_F(MarksTest, NextButtonAtStepsThroughOverlappingButtons) {
  // The 29 fillers put the first button in the last slot of line one and the rest on line two, so
  // the search must cross over. Filler 2 also covers 2/4 but is no button.
  addXRefs(29);
  textbase::addMark(table, Mark{markButton, 0, 1, 1, 5, 40});  // 30
  textbase::addMark(table, Mark{markXRef, 0, 1, 1, 5, 40});    // 31
  textbase::addMark(table, Mark{markButton, 0, 2, 3, 0, 9});   // 32
  EXPECT_EQ(textbase::nextButtonAt(table, 0, 2, 4), 30);
  EXPECT_EQ(textbase::nextButtonAt(table, 30, 2, 4), 32);
  EXPECT_EQ(textbase::nextButtonAt(table, 32, 2, 4), 0);
  EXPECT_EQ(textbase::nextButtonAt(table, 0, 2, 41), 0);
}

TEST_F(MarksTest, ALineClaimingMoreSlotsThanItHoldsIsReadAsFarAsItGoes) {
  // Count byte 5, but only one whole slot and a piece of another.
  appendLine(std::string("\x05\x07\x02\x00\x03\x00\x06\x07\x02", 10));
  EXPECT_EQ(textbase::countMarks(table), 1);
  Mark m;
  EXPECT_TRUE(textbase::getMark(table, 1, m));
  EXPECT_EQ(m.startLine, 2);
  EXPECT_FALSE(textbase::getMark(table, 2, m));
  EXPECT_EQ(textbase::markAt(table, markButton, 2, 4), 1);
  // A new mark goes after the real slot and the line is made whole again.
  EXPECT_EQ(textbase::addMark(table, Mark{markXRef, 0, 5, 1, 0, 2}), 2);
  // Two whole slots make 1 + 2 * 6 = 13 bytes, so the three stray bytes are gone and the count is
  // corrected from 5 to 2.
  EXPECT_EQ(lines()[0].size(), 13u);
  EXPECT_EQ(lines()[0][0], 2);
  EXPECT_EQ(textbase::slotsInLine(""), 0);
  // The count byte claims 31 and the 300 bytes would hold 50 slots, yet the limit of 30 per line
  // wins.
  EXPECT_EQ(textbase::slotsInLine(std::string(1, '\x1F') + std::string(300, '\x01')), 30);
}

}  // namespace
