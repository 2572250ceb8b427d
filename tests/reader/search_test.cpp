// Search Text through qlread: key s and the entry dialog, the frames found as a find list,
// the cursor on the first word found and the words shown reversed; the index following a
// save, made again when it is missing, and never answering for a private frame's text.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/reader/qlread_fixture.h"

namespace {

// No questions on saving, so that leaving an edited frame saves it.
const char* const preferencesSource = "#O Test\n#F Preferences\n\ncheckOnBody NO\ncheckOnMark NO\n";

const char* const source =
    "#O Test\n#MARKUP ON\n"
    "#F Start\n\nThe start of the fixture.\n"
    "#F Lighthouse\n\nA tall tower by the sea.\n\n   The keeper trims the lamp at dusk.\n"
    "#F Storeroom\n\nShelves of spare parts.\n"
    "lantern lantern lantern lantern lantern lantern lantern lantern lantern lantern\n"
    "#F Kitchen\n\nPots and pans, and one lantern on the sill.\n#REF fruit\n"
    "#F Orchard\n\nRows of trees. The red apples are ripe;\nthe green apples wait.\n#REF fruit\n"
    "#F Diary\n#SET Security = Private\n\nMy secret plans for the orchard.\n";

class SearchText : public readertest::Qlread {
 protected:
  void SetUp() override {
    Qlread::SetUp();
    // The reader makes an index again with the qlbase beside it.
    std::string copy = "cp '" + readertest::binDir + "/qlbase' '" + dir + "/qlbase'";
    ASSERT_EQ(std::system(copy.c_str()), 0);
    build("homeBase", preferencesSource);
  }
  // Key s (or the Go menu's Search Text), the query typed into the dialog and Enter.
  void searchFor(const std::string& query, bool fromMenu = false) {
    if (fromMenu) {
      key("M-F2");
      ASSERT_TRUE(shows("Quit Quillon")) << harness::screenText(t);
      clickOn("Search Text...");
      ASSERT_TRUE(harness::waitForTextGone(t, "Quit Quillon")) << harness::screenText(t);
    } else {
      key("s");
    }
    ASSERT_TRUE(shows("Search Text")) << harness::screenText(t);
    harness::waitQuiet(t, 60);
    harness::sendText(t, query + "\r");
    ASSERT_TRUE(harness::waitForTextGone(t, "Search Text")) << harness::screenText(t);
    harness::waitQuiet(t, 60);
  }
  // True when text stands on the screen with the terminal cursor on its first character and
  // its cells in the reverse of the text colour.
  bool cursorOnFoundWord(std::string_view text) {
    return harness::waitUntil(t, [&] {
      auto [r, c] = find(text);
      if (r == 0 || harness::cursorRow(t) != r || harness::cursorCol(t) != c) return false;
      for (int i = 0; i < static_cast<int>(text.size()); ++i) {
        if (harness::cellAttr(t, r, c + i) != 0x70) return false;
      }
      return true;
    });
  }
};

TEST_F(SearchText, QueriesLandOnTheFirstWordFound) {
  ASSERT_TRUE(startOn(source, "The start of the fixture."));
  struct Case {
    const char* query;
    const char* frame;    // the name window of the frame shown first
    const char* counter;  // the find list's counter (none for one frame)
    const char* word;     // where the cursor lands, shown reversed
  } cases[] = {
      {"keeper", "base.Lighthouse", nullptr, "keeper"},          // a word only in the text
      {"\"red apples\"", "base.Orchard", nullptr, "red"},        // a phrase
      {"tow*", "base.Lighthouse", nullptr, "tower"},             // a prefix
      {"lantern", "base.Storeroom", "1 of 2", "lantern"},        // ten times before once
      {"secret OR orchard NOT trees", nullptr, nullptr, nullptr},  // the Diary's text is not there
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    searchFor(c.query, &c == &cases[1]);
    if (c.frame == nullptr) {
      // Said on the command row, with nothing to answer.
      ASSERT_TRUE(shows("Nothing found for secret")) << harness::screenText(t);
      continue;
    }
    ASSERT_TRUE(shows(c.frame)) << harness::screenText(t);
    if (c.counter != nullptr) {
      EXPECT_TRUE(shows(c.counter)) << harness::screenText(t);
    }
    EXPECT_TRUE(cursorOnFoundWord(c.word)) << harness::screenText(t);
  }
  // The frames found are a find list: the next one is the frame that says it once.
  key("F6");
  ASSERT_TRUE(shows("Pots and pans")) << harness::screenText(t);
  EXPECT_TRUE(cursorOnFoundWord("lantern"));
  // A query that is not one is said to be so, and the frame shown stays.
  searchFor("\"unclosed");
  ASSERT_TRUE(shows("Error in find expression")) << harness::screenText(t);
  key("Enter");
  EXPECT_TRUE(shows("Pots and pans"));
  // Find Frames with "?" runs a query too.
  findFrames("?green");
  ASSERT_TRUE(shows("base.Orchard")) << harness::screenText(t);
  EXPECT_TRUE(cursorOnFoundWord("green"));
  // Back on the lantern search, its words are shown again.
  key("F4");
  ASSERT_TRUE(shows("base.Kitchen")) << harness::screenText(t);
  EXPECT_TRUE(cursorOnFoundWord("lantern"));
  // After an expression, among the frames it finds: the Storeroom says lantern but is no fruit.
  findFrames("fruit ?lantern");
  EXPECT_TRUE(cursorOnFoundWord("lantern"));
  EXPECT_TRUE(shows("base.Kitchen"));
  EXPECT_EQ(harness::rowText(t, 1).find(" of "), std::string::npos) << harness::rowText(t, 1);
}

TEST_F(SearchText, ASavedFrameIsFoundByItsNewWordsAndNotItsOld) {
  // Without qlbase beside it the reader cannot make the index again: what it finds after the
  // save is what the save itself put in.
  std::filesystem::remove(dir + "/qlbase");
  ASSERT_TRUE(startOn(source, "The start of the fixture."));
  searchFor("keeper");
  ASSERT_TRUE(shows("The keeper trims the lamp")) << harness::screenText(t);
  replace("lamp", "beacon");
  ASSERT_TRUE(shows("The keeper trims the beacon")) << harness::screenText(t);
  key("F4");  // leaving the frame saves it
  ASSERT_TRUE(shows("The start of the fixture.")) << harness::screenText(t);
  searchFor("beacon");
  ASSERT_TRUE(shows("The keeper trims the beacon")) << harness::screenText(t);
  EXPECT_TRUE(cursorOnFoundWord("beacon"));
  searchFor("lamp");
  EXPECT_TRUE(shows("Nothing found for lamp")) << harness::screenText(t);
  key("M-F1");
  ASSERT_EQ(harness::waitExit(t), 0);
  // The index followed the save: qlbase finds it in step.
  std::string cmd = "cd '" + dir + "' && '" + readertest::binDir + "/qlbase' check base | grep -q 'is in step'";
  EXPECT_EQ(std::system(cmd.c_str()), 0);
}

// The index is looked at once the first frame is on the screen: one missing is made then, one
// left out of step by a build without it is made again before the first search answers, so
// that the old words are found no more.
TEST_F(SearchText, AnIndexMissingOrOutOfStepAtOpeningIsMadeAgain) {
  std::string changed = source;
  changed.replace(changed.find("keeper"), 6, "warden");
  for (bool missing : {true, false}) {
    SCOPED_TRACE(missing ? "missing" : "out of step");
    build("base", source);
    if (missing) {
      std::filesystem::remove(dir + "/base.fts");
    } else {
      fixture::writeFileBytes(dir + "/base.src", changed);
      std::string cmd = "cd '" + dir + "' && ./qlbase build -n base.src base >/dev/null";
      ASSERT_EQ(std::system(cmd.c_str()), 0);
    }
    run({"base"});
    ASSERT_TRUE(shows("The start of the fixture.")) << harness::screenText(t);
    if (missing) {
      EXPECT_TRUE(harness::waitUntil(t, [&] { return std::filesystem::exists(dir + "/base.fts"); }));
    } else {
      searchFor("keeper");
      ASSERT_TRUE(shows("Nothing found for keeper")) << harness::screenText(t);
    }
    const char* word = missing ? "dusk" : "warden";
    searchFor(word);
    ASSERT_TRUE(shows("A tall tower by the sea.")) << harness::screenText(t);
    EXPECT_TRUE(cursorOnFoundWord(word));
    key("M-F1");
    ASSERT_EQ(harness::waitExit(t), 0);
  }
}

// Another program rebuilds the textbase with new text and no index: a search first opens the
// new files, finds the index out of step and makes it again before it answers, so that the
// old words are found no more. Without qlbase to make it, the search says so and answers
// nothing.
TEST_F(SearchText, AnIndexOutOfStepIsNeverSearched) {
  ASSERT_TRUE(startOn(source, "The start of the fixture."));
  std::string changed = source;
  changed.replace(changed.find("keeper"), 6, "warden");
  fixture::writeFileBytes(dir + "/base.src", changed);
  std::string cmd = "cd '" + dir + "' && ./qlbase build -n base.src base >/dev/null";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  std::filesystem::rename(dir + "/qlbase", dir + "/qlbase.away");
  searchFor("keeper");
  ASSERT_TRUE(shows("was replaced by another program")) << harness::screenText(t);
  key("Enter");
  ASSERT_TRUE(shows("Search index of base not made: no qlbase beside qlread")) << harness::screenText(t);
  key("Enter");
  std::filesystem::rename(dir + "/qlbase.away", dir + "/qlbase");
  searchFor("keeper");
  ASSERT_TRUE(shows("Nothing found for keeper")) << harness::screenText(t);
  searchFor("warden");
  ASSERT_TRUE(shows("base.Lighthouse")) << harness::screenText(t);
  EXPECT_TRUE(cursorOnFoundWord("warden"));
}

}  // namespace
