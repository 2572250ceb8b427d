#include "textbase/history.h"

#include <gtest/gtest.h>

#include <vector>

#include "base/hooks.h"
#include "module_setup.h"

namespace {

using textbase::FindEntry;

class HistoryTest : public ModuleTest {
 protected:
  void SetUp() override {
    ModuleTest::SetUp();
    bottom = textbase::pushTextbase();
    upper = textbase::pushTextbase();
  }

  // A find list of frames named by the letters of names, the k-th current.
  void makeList(const std::string& names, int current = 1, textbase::TextbaseHandle tb = 0) {
    textbase::newFindList();
    for (std::size_t i = 0; i < names.size(); ++i) {
      FindEntry e;
      e.textbase = tb == 0 ? bottom : tb;
      e.address = store::FrameAddress{static_cast<int32_t>(100 + i), 0};
      e.name = std::string(1, names[i]);
      textbase::addFindEntry(e);
    }
    base::pushList();
    base::activeList(textbase::findList());
    base::gotoLine(current);
    base::popList();
  }

  // The names of the find list, the current one in brackets.
  std::string listed() {
    if (textbase::findList() == 0) return "none";
    std::string out;
    base::pushList();
    base::activeList(textbase::findList());
    int current = base::whichLine();
    base::headLine();
    for (int i = 1; i <= base::nrLines(); ++i) {
      FindEntry e;
      textbase::decodeFindEntry(base::lineText(), e);
      out += i == current ? "[" + e.name + "]" : e.name;
      base::nextLine();
    }
    base::gotoLine(current);
    base::popList();
    return out;
  }

  int historyLines() {
    base::pushList();
    base::activeList(textbase::historyList());
    int n = base::nrLines();
    base::popList();
    return n;
  }

  textbase::TextbaseHandle bottom = 0, upper = 0;
};

TEST_F(HistoryTest, EntryLineLayout) {
  FindEntry e;
  e.textbase = 0x04030201;
  e.address = store::FrameAddress{0x0A090807, -1};
  e.name = "Ab";
  e.line = 0x1211;
  e.column = 3;
  e.wrap = 1;
  e.regionLine = 4;
  e.regionSpan = 5;
  e.regionColumn = 6;
  e.regionEndColumn = -2;
  std::string expected("\x00\x01\x02\x03\x04\x07\x08\x09\x0A\xFF\xFF\x02" "Ab", 14);
  expected += std::string(38, '\0');
  expected += std::string("\x11\x12\x03\x00\x01\x04\x00\x05\x00\x06\x00\xFE\xFF", 13);
  std::string line = textbase::encodeFindEntry(e);
  EXPECT_EQ(line, expected);
  FindEntry back;
  ASSERT_TRUE(textbase::decodeFindEntry(line, back));
  EXPECT_EQ(textbase::encodeFindEntry(back), expected);
  EXPECT_FALSE(textbase::decodeFindEntry(line.substr(1), back));
}

TEST_F(HistoryTest, AddFindEntryIgnoresFramesThatDoNotExistYet) {
  makeList("ab");
  FindEntry none;
  none.name = "x";
  textbase::addFindEntry(none);
  EXPECT_EQ(listed(), "[a]b");
}

// A frame is its textbase and offset: offered again (another mark of it, or found by
// another phrase) it keeps its first place.
TEST_F(HistoryTest, TheFindListTakesEachFrameOnce) {
  makeList("ab");
  struct Offer {
    textbase::TextbaseHandle tb;
    int32_t offset;
    int16_t qualifier;
    const char* name;
  } offers[] = {{bottom, 101, 3, "B"}, {upper, 101, 0, "c"}, {bottom, 100, -1, "A"}, {upper, 101, 5, "C"}};
  for (const Offer& o : offers) {
    FindEntry e;
    e.textbase = o.tb;
    e.address = store::FrameAddress{o.offset, o.qualifier};
    e.name = o.name;
    textbase::addFindEntry(e);
  }
  EXPECT_EQ(listed(), "[a]bc");
  EXPECT_EQ(textbase::findFound(), 3);
  // A list restored from the history refuses its own frames as well.
  textbase::remember();
  makeList("x");
  ASSERT_TRUE(textbase::backtrack());
  FindEntry again;
  again.textbase = bottom;
  again.address = store::FrameAddress{101, 0};
  textbase::addFindEntry(again);
  EXPECT_EQ(listed(), "[a]bc");
}

// Past its limit the find list counts the frames it could not take, each once, and a list
// of the limit is saved and restored whole.
TEST_F(HistoryTest, AFullFindListCountsTheRestAndIsRemembered) {
  makeList("ab");
  textbase::remember();
  textbase::newFindList();
  const int offered = textbase::findListLimit + 100;
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < offered; ++i) {
      FindEntry e;
      e.textbase = bottom;
      e.address = store::FrameAddress{1000 + i, 0};
      textbase::addFindEntry(e);
    }
  }
  EXPECT_EQ(textbase::findCount(), textbase::findListLimit);
  EXPECT_EQ(textbase::findFound(), offered);
  textbase::remember();
  EXPECT_EQ(historyLines(), textbase::findListLimit);  // the older list made room
  makeList("c");
  ASSERT_TRUE(textbase::backtrack());
  EXPECT_EQ(textbase::findCount(), textbase::findListLimit);
  EXPECT_EQ(textbase::findFound(), textbase::findListLimit);
  FindEntry first;
  ASSERT_TRUE(textbase::currentFindEntry(first));
  EXPECT_EQ(first.address.offset, 1000);
  EXPECT_FALSE(textbase::backtrack());
}

// A search lists its frames in one call: the list, its current entry, the count past the
// limit and the frames it refuses afterwards are what adding them one by one gives.
TEST_F(HistoryTest, FoundFramesAreListedAsOneByOne) {
  std::vector<int32_t> many;
  for (int i = 0; i < textbase::findListLimit + 50; ++i) many.push_back(1000 + i % (textbase::findListLimit + 20));
  struct Case {
    const char* names;  // the list before (frames 100, 101, ...)
    int current;        // its current entry (0: before the first)
    std::vector<int32_t> offsets;
  } cases[] = {
      {"", 1, {200, 201, 200, 0, 202}},
      {"ab", 2, {101, 205, 206}},
      {"ab", 0, {300}},
      {"ab", 0, {100}},
      {"ab", 1, many},
  };
  struct Seen {
    std::vector<std::string> lines;
    int current = 0, found = 0;
  };
  auto seen = [&] {
    Seen s;
    s.lines = listLines(textbase::findList());
    base::pushList();
    base::activeList(textbase::findList());
    s.current = base::whichLine();
    base::popList();
    s.found = textbase::findFound();
    return s;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.names) + " " + std::to_string(c.offsets.size()));
    Seen expected, got;
    for (int bulk = 0; bulk < 2; ++bulk) {
      makeList(c.names, c.current);
      if (bulk == 1) {
        textbase::addFoundFrames(bottom, c.offsets);
      } else {
        for (int32_t offset : c.offsets) {
          FindEntry e;
          e.textbase = bottom;
          e.address = store::FrameAddress{offset, 0};
          textbase::addFindEntry(e);
        }
      }
      FindEntry again;
      again.textbase = bottom;
      again.address = store::FrameAddress{c.offsets.front(), 0};
      textbase::addFindEntry(again);
      (bulk == 1 ? got : expected) = seen();
    }
    EXPECT_EQ(got.lines, expected.lines);
    EXPECT_EQ(got.current, expected.current);
    EXPECT_EQ(got.found, expected.found);
  }
}

// Saving the find list by moving its lines keeps what remember() keeps.
TEST_F(HistoryTest, RememberAndRenewSavesAsRememberDoes) {
  makeList("abc", 2);
  textbase::rememberAndRenew();
  EXPECT_EQ(listed(), "");
  EXPECT_EQ(historyLines(), 3);
  makeList("d");
  textbase::rememberAndRenew();
  ASSERT_TRUE(textbase::backtrack());
  EXPECT_EQ(listed(), "[d]");
  ASSERT_TRUE(textbase::backtrack());
  EXPECT_EQ(listed(), "a[b]c");
}

TEST_F(HistoryTest, BacktrackRightAfterStartFails) {
  makeList("ab");
  EXPECT_FALSE(textbase::backtrack());
  EXPECT_EQ(textbase::lastError(), 66);
  EXPECT_EQ(listed(), "[a]b");
}

TEST_F(HistoryTest, BacktrackRestoresTheSavedListsNewestFirst) {
  makeList("abc", 2);
  textbase::remember();
  makeList("de", 1);
  textbase::remember();
  makeList("f");
  textbase::remember();
  textbase::newFindList();
  textbase::remember();  // an empty find list is not saved
  EXPECT_EQ(textbase::historyCount(), 3);
  EXPECT_EQ(historyLines(), 6);
  ASSERT_TRUE(textbase::backtrack());
  EXPECT_EQ(listed(), "[f]");
  ASSERT_TRUE(textbase::backtrack());
  EXPECT_EQ(listed(), "[d]e");
  ASSERT_TRUE(textbase::backtrack());
  EXPECT_EQ(listed(), "a[b]c");
  EXPECT_EQ(textbase::lastError(), 0);
  EXPECT_EQ(historyLines(), 0);
  EXPECT_FALSE(textbase::backtrack());
  EXPECT_EQ(textbase::lastError(), 66);
}

TEST_F(HistoryTest, TheStateWithoutAFindListIsRestoredAsSuch) {
  makeList("a");
  textbase::remember();
  int16_t old = textbase::findList();
  base::removeList(old);
  textbase::setFindList(0);
  textbase::remember();
  makeList("b");
  EXPECT_FALSE(textbase::backtrack());
  EXPECT_EQ(textbase::lastError(), 0);
  EXPECT_EQ(textbase::findList(), 0);
  ASSERT_TRUE(textbase::backtrack());
  EXPECT_EQ(listed(), "[a]");
}

TEST_F(HistoryTest, TheThirtyThirdRememberDropsTheOldest) {
  const std::string names = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefg";  // 33
  for (std::size_t i = 0; i < names.size(); ++i) {
    makeList(std::string(i % 2 + 1, names[i]));  // one or two entries
    textbase::remember();
  }
  EXPECT_EQ(textbase::historyCount(), 32);
  // Runs of B..g: 16 of two entries and 16 of one... B has two, A (one) is gone.
  int expectedLines = 0;
  for (std::size_t i = 1; i < names.size(); ++i) expectedLines += static_cast<int>(i % 2 + 1);
  EXPECT_EQ(historyLines(), expectedLines);
  for (std::size_t i = names.size(); i-- > 1;) {
    ASSERT_TRUE(textbase::backtrack());
    EXPECT_EQ(listed(), "[" + std::string(1, names[i]) + "]" + std::string(i % 2, names[i]));
  }
  EXPECT_FALSE(textbase::backtrack());
  EXPECT_EQ(historyLines(), 0);
}

TEST_F(HistoryTest, ForgottenLevelsAreSkippedByBacktrack) {
  makeList("a", 1, bottom);
  textbase::remember();
  makeList("bc", 2, upper);
  textbase::remember();
  makeList("d", 1, bottom);
  textbase::remember();
  makeList("e", 1, upper);
  textbase::remember();
  EXPECT_EQ(textbase::deepestLevel(), 1);
  textbase::forgetLevel(1);
  EXPECT_EQ(textbase::deepestLevel(), 0);
  EXPECT_EQ(historyLines(), 2);
  ASSERT_TRUE(textbase::backtrack());
  EXPECT_EQ(listed(), "[d]");
  ASSERT_TRUE(textbase::backtrack());
  EXPECT_EQ(listed(), "[a]");
  EXPECT_FALSE(textbase::backtrack());
  EXPECT_EQ(textbase::deepestLevel(), -1);
}

// The recall picker of a test: chooses the cell set beforehand.
int pickRow = 0, pickColumn = 0;
bool pickResult = false;
std::vector<std::string> shownMenu;
bool pick(const std::vector<std::string>& menu, int& row, int& column) {
  shownMenu = menu;
  row = pickRow;
  column = pickColumn;
  return pickResult;
}

TEST_F(HistoryTest, RecallShowsEachNameOnceAndRestoresTheNewest) {
  makeList("xa", 2);  // current "a"
  textbase::remember();
  makeList("b");
  textbase::remember();
  makeList("ay", 1);  // current "a" again, newer
  textbase::remember();
  makeList("c");
  base::UiHooks hooks;
  hooks.pickRecall = pick;
  base::setUiHooks(hooks);
  pickResult = true;
  pickRow = 1;
  pickColumn = 1;  // right cell of line 1: the newest "a" after "c"
  ASSERT_TRUE(textbase::recall());
  auto cell = [](const std::string& name) { return " " + name + std::string(39, ' '); };
  ASSERT_EQ(shownMenu.size(), 2u);
  EXPECT_EQ(shownMenu[0], cell("c") + cell("a"));
  EXPECT_EQ(shownMenu[1], cell("b"));
  EXPECT_EQ(listed(), "[a]y");
  EXPECT_EQ(textbase::historyCount(), 4);  // the present state was saved too
  ASSERT_TRUE(textbase::backtrack());
  EXPECT_EQ(listed(), "[c]");
}

TEST_F(HistoryTest, AnEmptyCellOrACancelUndoesTheSave) {
  makeList("a");
  textbase::remember();
  makeList("b");
  textbase::remember();
  makeList("c");
  base::UiHooks hooks;
  hooks.pickRecall = pick;
  base::setUiHooks(hooks);
  struct Case {
    bool result;
    int row, column;
  } cases[] = {{true, 2, 1}, {false, 1, 0}, {true, 3, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.row << "/" << c.column);
    pickResult = c.result;
    pickRow = c.row;
    pickColumn = c.column;
    EXPECT_FALSE(textbase::recall());
    EXPECT_EQ(shownMenu.size(), 2u);  // c a / b
    EXPECT_EQ(listed(), "[c]");
    EXPECT_EQ(textbase::historyCount(), 2);
  }
  base::setUiHooks(base::UiHooks{});
}

}  // namespace
