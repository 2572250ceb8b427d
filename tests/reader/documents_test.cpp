// Documents read in qlread: an info manual named on the command line is imported into the
// user's folder and read like a textbase (its menus, its *note references, its index through
// Find Frames); a manual found by name through INFOPATH; a Markdown file through Open
// Textbase; and a manual imported again after it changed, the user's hilite carried to its
// moved line and the one that cannot be placed kept in "Marks not carried over".
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/reader/qlread_fixture.h"

namespace {

const std::string fixtures = std::string(QUILLON_SOURCE_DIR) + "/tests/qlbase/fixtures/";

class Documents : public readertest::Qlread {
 protected:
  void copyFixture(const std::string& from, const std::string& to) {
    std::string cmd = "mkdir -p \"$(dirname '" + dir + "/" + to + "')\" && cp '" + fixtures + from + "' '" + dir + "/" +
                      to + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
  }
  // The cursor stands at row, column (waiting for it to get there).
  testing::AssertionResult cursorAt(int row, int column) {
    if (harness::waitUntil(t, [&] { return harness::cursorRow(t) == row && harness::cursorCol(t) == column; })) {
      return testing::AssertionSuccess();
    }
    return testing::AssertionFailure() << "the cursor is at " << harness::cursorRow(t) << "," << harness::cursorCol(t)
                                       << ", not " << row << "," << column << "\n"
                                       << harness::screenText(t);
  }
};

TEST_F(Documents, AnInfoManualOpensAndItsMenuNoteAndIndexLeadWhereInfoWould) {
  copyFixture("orchard.info", "orchard.info");
  run({"orchard.info"});
  ASSERT_TRUE(shows("orchard.Top")) << harness::screenText(t);
  EXPECT_TRUE(harness::showsAt(t, 2, 1, "Next: Apples\n\nThe Orchard\n***********\n\nA small manual about fruit."));
  EXPECT_TRUE(cursorAt(2, 1));

  // A menu entry is a button to its node.
  clickOn("Apples::");
  ASSERT_TRUE(shows("orchard.Apples")) << harness::screenText(t);
  EXPECT_TRUE(harness::showsAt(t, 2, 1, "Next: Pear node,  Prev: Top,  Up: Top\n\n1 Apples\n========"));

  // A *note leads to the node it names.
  auto [r, c] = find("Pear node. for");
  ASSERT_GT(r, 0) << harness::screenText(t);
  harness::click(t, r, c + 3);
  ASSERT_TRUE(shows("orchard.Pear node")) << harness::screenText(t);
  EXPECT_TRUE(harness::showsAt(t, 2, 1, "Next: Index,  Prev: Apples,  Up: Red apples\n\n2 Pears\n======="));
  EXPECT_TRUE(cursorAt(2, 1));

  // An index term leads to its node, on the line the index names (line 7 of Red apples).
  findFrames("cellar");
  ASSERT_TRUE(shows("orchard.Red apples")) << harness::screenText(t);
  EXPECT_TRUE(harness::showsAt(t, 8, 1, "They keep well in a cool cellar (*note pick time::)."));
  EXPECT_TRUE(cursorAt(8, 1));

  // The manual is kept in the user's folder, and the next start opens it without importing.
  EXPECT_FALSE(fixture::fileBytes(dir + "/userdata/quillon/imported/orchard.qtb").empty());
  key("M-F1");
  ASSERT_EQ(harness::waitExit(t), 0);
}

// A manual cut short is read as far as it goes, and the reader says that it is only a part; a
// manual with nowhere to be kept is not opened, and the reason is given.
TEST_F(Documents, WhatCannotBeReadIsSaid) {
  copyFixture("orchard.info", "orchard.info");
  // The user's folder cannot be made where a file stands.
  fixture::writeFileBytes(dir + "/userdata", "a file\n");
  run({"orchard.info"});
  EXPECT_EQ(harness::waitExit(t), 145);
  const std::string screen = harness::screenText(t);
  EXPECT_NE(screen.find("Quillon Error: Could not import orchard.info: cannot make "), std::string::npos) << screen;
  EXPECT_NE(screen.find("imported (no such directory)"), std::string::npos) << screen;
  harness::stop(t);
  ASSERT_EQ(std::remove((dir + "/userdata").c_str()), 0);

  ASSERT_EQ(std::system(("cd '" + dir + "' && gzip -c orchard.info | head -c 400 > cut.info.gz").c_str()), 0);
  run({"cut.info.gz"});
  // The box breaks its text at its width.
  ASSERT_TRUE(shows("Only part of cut.info.gz could be read: the compressed data is")) << harness::screenText(t);
  EXPECT_TRUE(shows("damaged"));
  key("Enter");
  ASSERT_TRUE(shows("cut.Top")) << harness::screenText(t);
  EXPECT_TRUE(harness::showsAt(t, 2, 1, "Next: Apples\n\nThe Orchard"));
}

TEST_F(Documents, ANameWithoutATextbaseIsLookedUpAsAnInfoManual) {
  copyFixture("orchard.info", "info/orchard.info");
  ASSERT_EQ(std::system(("mkdir -p '" + dir + "/empty'").c_str()), 0);
  struct Case {
    std::string infopath;
    bool found;
  } cases[] = {
      {dir + "/empty:" + dir + "/info", true},  // found in the second folder
      {dir + "/empty", false},                   // INFOPATH alone: the system's folders not searched
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.infopath);
    run({"orchard"}, {"INFOPATH=" + c.infopath});
    if (c.found) {
      EXPECT_TRUE(shows("orchard.Top")) << harness::screenText(t);
      EXPECT_TRUE(harness::showsAt(t, 2, 1, "Next: Apples\n\nThe Orchard"));
    } else {
      EXPECT_EQ(harness::waitExit(t), 145);
      EXPECT_NE(harness::screenText(t).find("Quillon Error: Could not find orchard"), std::string::npos)
          << harness::screenText(t);
    }
    harness::stop(t);
  }
}

TEST_F(Documents, OpenTextbaseTakesAMarkdownFile) {
  copyFixture("notes/README.md", "notes/README.md");
  copyFixture("notes/guide/setup.md", "notes/guide/setup.md");
  // Preferences of their own, so that marks are shown.
  build("homeBase", "#O Test\n#F Preferences\n\ncheckOnMark NO\n");
  ASSERT_TRUE(startOn("#F Start\n\nThe start.\n", "The start."));
  key("S-F5");
  ASSERT_TRUE(shows("Open Textbase")) << harness::screenText(t);
  harness::waitQuiet(t, 60);
  // The path replaces the pattern the form offers.
  harness::sendKey(t, "C-y");
  harness::sendText(t, "notes/README.md");
  key("F1");
  ASSERT_TRUE(shows("README.README")) << harness::screenText(t);
  EXPECT_TRUE(harness::showsAt(t, 2, 1, "Notes\n=====\n\nThese are my notes, kept in plain files with code in them."));
  EXPECT_TRUE(cursorAt(2, 1));
  // Strong emphasis is a hilite.
  EXPECT_NE(harness::cellAttr(t, 5, 29), harness::cellAttr(t, 5, 27));
  EXPECT_EQ(harness::cellAttr(t, 5, 29), harness::cellAttr(t, 5, 33));
  // Backtrack returns to the textbase it was opened from.
  key("F4");
  EXPECT_TRUE(shows("base.Start")) << harness::screenText(t);
}

TEST_F(Documents, ImportedAgainAfterAChangeTheUsersHiliteGoesWithItsLine) {
  build("homeBase", "#O Test\n#F Preferences\n\nmakeMarks YES\nmakeHighlights YES\ncheckOnMark NO\n");
  copyFixture("orchard.info", "orchard.info");
  run({"orchard.info"});
  ASSERT_TRUE(shows("orchard.Top")) << harness::screenText(t);
  readertest::hilite(t, "Round", "t");
  readertest::hilite(t, "fruit.", "t");
  auto [r, c] = find("Round");
  ASSERT_GT(r, 0);
  const int marked = harness::cellAttr(t, r, c), plain = harness::cellAttr(t, r, c + 6);
  ASSERT_NE(marked, plain);
  key("M-F1");
  ASSERT_EQ(harness::waitExit(t), 0);
  harness::stop(t);

  // The manual changes: a line more before the menu, and the line of one hilite rewritten.
  std::string manual = fixture::fileBytes(dir + "/orchard.info");
  std::size_t at = manual.find("A small manual about fruit.");
  ASSERT_NE(at, std::string::npos);
  manual.replace(at, 27, "A small manual about fruit and nuts.\nNuts are for another day.");
  fixture::writeFileBytes(dir + "/orchard.info", manual);
  run({"orchard.info"});
  ASSERT_TRUE(shows("1 of your marks could not be placed again")) << harness::screenText(t);
  key("Enter");
  ASSERT_TRUE(shows("orchard.Top")) << harness::screenText(t);
  auto [moved, column] = find("Round and red.");
  ASSERT_EQ(moved, r + 1) << harness::screenText(t);
  for (int k = 0; k < 5; ++k) EXPECT_EQ(harness::cellAttr(t, moved, column + k), marked) << k;
  EXPECT_EQ(harness::cellAttr(t, moved, column + 6), plain);

  findFrames("\"Marks not carried over\"");
  ASSERT_TRUE(shows("orchard.Marks not carried over")) << harness::screenText(t);
  auto [copy, from] = find("A small manual about fruit.");
  ASSERT_GT(copy, 0) << harness::screenText(t);
  EXPECT_NE(harness::rowText(t, copy - 1).find("Hilite 5 in Top, line 6:"), std::string::npos)
      << harness::screenText(t);
  for (int k = 21; k < 27; ++k) EXPECT_EQ(harness::cellAttr(t, copy, from + k), marked) << k;
  EXPECT_EQ(harness::cellAttr(t, copy, from + 19), plain);
}

}  // namespace
