// The dialogs as a person meets them: the demo program on a pseudo terminal, keys and clicks
// sent as a terminal sends them, results read back from the screen.
#include "tests/support/harness.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

const std::string demo = std::string(QUILLON_BIN_DIR) + "/dialogdemo";

// Starts the demo; the dialog is on the screen once `ready` shows.
void open(harness::Terminal& t, const std::vector<std::string>& args, const std::string& ready,
          const std::string& cwd = "") {
  ASSERT_TRUE(harness::start(t, demo, args, 25, 80, {}, cwd));
  ASSERT_TRUE(harness::waitForText(t, ready)) << harness::screenText(t);
  harness::waitQuiet(t, 50);
}

void expectResult(harness::Terminal& t, const std::string& result) {
  EXPECT_TRUE(harness::waitForText(t, "result=")) << harness::screenText(t);
  EXPECT_EQ(harness::rowText(t, 1), "result=" + result);
}

TEST(AnswerBox, ChosenByLetterDigitArrowsAndClick) {
  struct Case {
    const char* keys;
    const char* result;
  } cases[] = {{"y", "1"}, {"N", "2"}, {"1", "1"}, {"2", "2"}, {"Enter", "1"},
               {"Right Right Enter", "2"}, {"Right Left Enter", "1"}, {"Down Enter", "2"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    harness::Terminal t;
    open(t, {"answer", "Save the frame?", "|Yes|No"}, "Save the frame?");
    harness::sendKeys(t, c.keys);
    expectResult(t, c.result);
  }
}

TEST(AnswerBox, GeometryAndAClickOnAButton) {
  harness::Terminal t;
  open(t, {"answer", "Save?", "|Yes|No"}, "Save?");
  // Width max(5, (7 + 2) x 2) + 4 = 22 from column 29; buttons 7 wide from column 32 and 41.
  EXPECT_TRUE(harness::showsAt(t, 9, 29, "┌────────────────────┐\n│ Save?"));
  EXPECT_TRUE(harness::showsAt(t, 12, 32, "┌─────┐  ┌─────┐\n│ Yes │  │ No  │\n└─────┘  └─────┘"));
  EXPECT_EQ(harness::cursorRow(t), 13);  // the cursor stands in the selected button
  EXPECT_EQ(harness::cursorCol(t), 34);
  harness::click(t, 13, 43);
  expectResult(t, "2");
}

TEST(Menu, MovedUpToFitAndChosenByKeys) {
  std::string items;
  for (int i = 1; i <= 20; ++i) items += "|Item " + std::to_string(i);
  harness::Terminal t;
  open(t, {"menu", "10", "5", items}, "Item 20");
  // 20 items and the frame fit on 25 rows only from row 4 down.
  EXPECT_TRUE(harness::showsAt(t, 4, 5, "╒═══════╕\n│Item 1 │"));
  EXPECT_TRUE(harness::showsAt(t, 25, 5, "╘═══════╛"));
  EXPECT_EQ(harness::cellAttr(t, 5, 6), 0x70);  // the current item in the reverse of 0x07
  EXPECT_EQ(harness::cellAttr(t, 6, 6), 0x07);
  harness::sendKeys(t, "Down Down Up Down");
  EXPECT_TRUE(harness::waitUntil(t, [&] { return harness::cellAttr(t, 7, 8) == 0x70; }));  // the pointer stands on column 6
  EXPECT_EQ(harness::cellAttr(t, 5, 8), 0x07);
  harness::sendKeys(t, "Enter");
  expectResult(t, "3");
}

TEST(Menu, CodesDigitsSeparatorsFunctionKeysAndEscape) {
  struct Case {
    const char* items;
    const char* keys;
    const char* result;
  } cases[] = {
      {"|0:Oops|1:Write Frame|5:Print", "Down Down Enter", "5"},
      {"|0:Oops|1:Write Frame|5:Print", "3", "5"},
      {"|Open|Close", "2", "2"},
      {"|Open|-----|Close", "Down Enter Down Enter", "3"},  // the line cannot be chosen
      {"|Open|-----|Close", "2 3", "3"},
      {"|Open|Close", "F4", "211"},
      {"|Open|Close", "S-F1", "220"},
      {"|Open|Close", "Esc", "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.items) + " " + c.keys);
    harness::Terminal t;
    open(t, {"menu", "5", "10", c.items}, "╘");
    harness::sendKeys(t, c.keys);
    expectResult(t, c.result);
  }
}

TEST(Menu, ClickChoosesTheItemUnderThePointer) {
  harness::Terminal t;
  open(t, {"menu", "5", "10", "|Open|Close|Quit"}, "Quit");
  harness::click(t, 7, 12);  // rows 6, 7, 8 hold the items
  expectResult(t, "2");
}

TEST(Form, ThreeFieldsFilledAndCompletedWithF1) {
  harness::Terminal t;
  open(t, {"form", "|s20:Find|s20:Replace with|s5:Options", "", "Replace"}, "Press F1 to complete entry");
  EXPECT_TRUE(harness::waitForText(t, "Replace with:"));
  harness::sendText(t, "cat");
  harness::sendKeys(t, "Enter");
  harness::sendText(t, "dog");
  harness::sendKeys(t, "Down");
  harness::sendText(t, "G");
  harness::sendKeys(t, "Up Up Enter F1");
  expectResult(t, "|cat|dog|G key=208");
}

TEST(Form, FreshTypingReplacesLeftInsertsInsertUndoes) {
  struct Case {
    const char* name;
    std::vector<std::string> steps;  // "k:KEYS" sends keys, anything else is typed
    const char* result;
  } cases[] = {
      {"fresh", {"new"}, "|new|two key=208"},
      {"left then insert", {"k:Left", "X"}, "|Xone|two key=208"},
      {"end, left, insert", {"k:End Left", "X"}, "|onXe|two key=208"},
      {"insert undoes", {"zzz", "k:Ins"}, "|one|two key=208"},
      {"escape keeps what was typed", {"abc", "k:Esc"}, "|abc|two key=27"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    harness::Terminal t;
    open(t, {"form", "|s10:First|s10:Second", "|one|two", "Edit"}, "Press F1");
    for (const std::string& s : c.steps) {
      if (s.rfind("k:", 0) == 0) harness::sendKeys(t, s.substr(2));
      else harness::sendText(t, s);
    }
    if (std::string(c.name) != "escape keeps what was typed") harness::sendKeys(t, "F1");
    expectResult(t, c.result);
  }
}

TEST(Form, NumberFieldsRefuseWhatTheyCannotHold) {
  harness::Terminal t;
  open(t, {"form", "|i8:Count|i8:Hex|r8.2:Rate", "", "Numbers"}, "Press F1");
  harness::sendText(t, "1AF2");
  harness::sendKeys(t, "Enter");
  harness::sendText(t, "$1AF");
  harness::sendKeys(t, "Enter");
  harness::sendText(t, "3.1.4");
  harness::sendKeys(t, "F1");
  expectResult(t, "|12|$1AF|3.14 key=208");
}

TEST(Form, ClickSelectsAFieldAndPlacesTheCursor) {
  harness::Terminal t;
  open(t, {"form", "|s10:First|s10:Second", "|one|two", "Edit"}, "Press F1");
  // The form is centred: find the second value on the screen and click just after its "t".
  int row = 0, col = 0;
  for (int r = 1; r <= 25 && row == 0; ++r) {
    std::string s = harness::rowText(t, r);
    auto p = s.find("Second: two");
    if (p != std::string::npos) {
      row = r;
      col = static_cast<int>(harness::toUtf32(s.substr(0, p)).size()) + 1 + 8;
    }
  }
  ASSERT_GT(row, 0) << harness::screenText(t);
  harness::click(t, row, col + 1);  // on the "w": typing goes before it
  EXPECT_TRUE(harness::waitUntil(t, [&] { return harness::cursorRow(t) == row && harness::cursorCol(t) == col + 1; }));
  harness::sendText(t, "X");
  harness::sendKeys(t, "F1");
  expectResult(t, "|one|tXwo key=208");
}

TEST(LineInput, TypedTextScriptedTextAndInvisibleEntry) {
  {
    harness::Terminal t;
    open(t, {"line", "start"}, "Press enter to complete entry");
    harness::sendKeys(t, "End");
    harness::sendText(t, "ed");
    harness::sendKeys(t, "Enter");
    expectResult(t, "started key=13");
  }
  {
    harness::Terminal t;
    ASSERT_TRUE(harness::start(t, demo, {"--push=pushed\r", "line", "x"}));
    expectResult(t, "pushed key=13");
  }
  {
    harness::Terminal t;
    open(t, {"hidden"}, "┌");
    harness::sendText(t, "secret");
    EXPECT_TRUE(harness::waitForText(t, "******"));
    EXPECT_EQ(harness::screenText(t).find("secret"), std::string::npos);
    harness::sendKeys(t, "Enter");
    expectResult(t, "6");
  }
}

TEST(Login, EmptyNameSkipsThePassword) {
  harness::Terminal t;
  open(t, {"login"}, "Please enter your Name");
  EXPECT_TRUE(harness::waitForText(t, "Enter-key completes entry"));
  harness::sendKeys(t, "Enter");
  expectResult(t, "user: password:0");
}

TEST(Login, NameThenInvisiblePassword) {
  harness::Terminal t;
  open(t, {"login"}, "Please enter your Name");
  harness::sendText(t, "ann");
  harness::sendKeys(t, "Enter");
  ASSERT_TRUE(harness::waitForText(t, "Please enter your Quillon Password"));
  EXPECT_TRUE(harness::waitForText(t, "Entry will be invisible"));
  harness::sendText(t, "pw42");
  EXPECT_TRUE(harness::waitForText(t, "****"));
  EXPECT_EQ(harness::screenText(t).find("pw42"), std::string::npos);
  harness::sendKeys(t, "Enter");
  expectResult(t, "user:ann password:4");
}

// A directory tree for the file dialog: top/{alpha.txt, beta.qtb, sub/{inner.txt}}.
struct Tree {
  std::filesystem::path root;
  Tree() {
    char tmpl[] = "/tmp/quillon-filedialog-XXXXXX";
    root = mkdtemp(tmpl);
    std::filesystem::create_directories(root / "top" / "sub");
    std::ofstream(root / "top" / "alpha.txt") << "a";
    std::ofstream(root / "top" / "beta.qtb") << "b";
    std::ofstream(root / "top" / "sub" / "inner.txt") << "i";
  }
  ~Tree() { std::filesystem::remove_all(root); }
};

// The screen row (within the list window at left column col) that shows text, or 0.
int rowOf(const harness::Terminal& t, const std::string& text, int col) {
  for (int r = 8; r <= 22; ++r)
    if (harness::rowText(t, r).find(text) != std::string::npos &&
        harness::cell(t, r, col).utf8 == text.substr(0, 1))
      return r;
  return 0;
}

TEST(FileDialog, ListsClimbsChoosesAndLeavesTheDirectory) {
  Tree tree;
  const std::string top = (tree.root / "top").string();
  const std::string sub = (tree.root / "top" / "sub").string();
  harness::Terminal t;
  open(t, {"file", "Open Textbase", "*.txt"}, "Open Textbase", sub);
  EXPECT_TRUE(harness::waitForText(t, "inner.txt"));
  EXPECT_TRUE(harness::waitForText(t, "Directories"));
  EXPECT_TRUE(harness::waitForText(t, "(one drive)"));
  // The entry shows the end of the path, where the name is.
  EXPECT_TRUE(harness::waitForText(t, "sub/*.txt"));
  EXPECT_EQ(harness::cell(t, 5, 40).ch, U'\u25BA');
  // Climb: the directory list holds "../"; a first click focuses the list, a second chooses.
  int up = rowOf(t, "../", 58);
  ASSERT_GT(up, 0) << harness::screenText(t);
  harness::click(t, up, 59);
  harness::waitQuiet(t, 50);
  harness::click(t, up, 59);
  ASSERT_TRUE(harness::waitForText(t, "alpha.txt")) << harness::screenText(t);
  EXPECT_TRUE(harness::waitForText(t, "sub/"));
  EXPECT_EQ(harness::screenText(t).find("beta.qtb"), std::string::npos);  // not *.txt
  // Choose a file: the first click focuses the file list, the second takes the name.
  int file = rowOf(t, "alpha.txt", 40);
  ASSERT_GT(file, 0);
  harness::click(t, file, 42);
  harness::waitQuiet(t, 50);
  harness::click(t, file, 42);
  ASSERT_TRUE(harness::waitForText(t, "top/alpha.txt")) << harness::screenText(t);
  harness::click(t, 21, 60);  // OK
  expectResult(t, top + "/alpha.txt");
  EXPECT_EQ(harness::rowText(t, 2), "cwd=" + sub + "/");
}

TEST(FileDialog, TypedNamesPatternsAndCancel) {
  Tree tree;
  const std::string top = (tree.root / "top").string();
  {
    // A new pattern rebuilds the list; a plain name is accepted even when it does not exist.
    harness::Terminal t;
    open(t, {"file", "Write", "*.txt"}, "Write", top);
    EXPECT_TRUE(harness::waitForText(t, "alpha.txt"));
    harness::sendKeys(t, "End BS BS BS BS BS");
    harness::sendText(t, "*.*");
    harness::sendKeys(t, "Enter");
    EXPECT_TRUE(harness::waitForText(t, "beta.qtb")) << harness::screenText(t);
    harness::sendKeys(t, "End BS BS BS");
    harness::sendText(t, "new.txt");
    harness::sendKeys(t, "Enter");
    expectResult(t, top + "/new.txt");
  }
  {
    harness::Terminal t;
    open(t, {"file", "Write", "*.txt"}, "Write", top);
    harness::sendKeys(t, "Esc");
    expectResult(t, "");
  }
  {
    // Keys in the lists: Tab to the directories, Down to "sub/", Enter chooses it.
    harness::Terminal t;
    open(t, {"file", "Write", "*.txt"}, "Write", top);
    harness::sendKeys(t, "Tab Tab Tab");
    harness::waitQuiet(t, 50);
    harness::sendKeys(t, "Down Enter");
    EXPECT_TRUE(harness::waitForText(t, "inner.txt")) << harness::screenText(t);
    harness::click(t, 21, 70);  // CANCEL
    expectResult(t, "");
    EXPECT_EQ(harness::rowText(t, 2), "cwd=" + top + "/");
  }
}

// The row of the file list (rows 8 to 21) shown in the reverse of the list colour, 0 when none.
int highlightedRow(const harness::Terminal& t) {
  for (int r = 8; r <= 21; ++r)
    if (harness::cellAttr(t, r, 40) == 0x07) return r;
  return 0;
}

TEST(FileDialog, ElevatorClicksScrollTheFocusedList) {
  Tree tree;
  const auto dir = tree.root / "many";
  std::filesystem::create_directories(dir);
  for (int i = 1; i <= 40; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "f%02d.txt", i);
    std::ofstream(dir / name) << "x";
  }
  harness::Terminal t;
  open(t, {"file", "Many", "*.txt"}, "f14.txt", dir.string());
  harness::sendKeys(t, "Tab");
  ASSERT_TRUE(harness::waitUntil(t, [&] { return highlightedRow(t) == 8; })) << harness::screenText(t);
  harness::click(t, 25, 79);  // the down arrow: one line down
  EXPECT_TRUE(harness::waitUntil(t, [&] { return highlightedRow(t) == 9; }));
  harness::click(t, 1, 79);  // the up arrow
  EXPECT_TRUE(harness::waitUntil(t, [&] { return highlightedRow(t) == 8; }));
  harness::click(t, 20, 79);  // the track below the thumb: a page down, kept centred
  EXPECT_TRUE(harness::waitUntil(t, [&] {
    int r = highlightedRow(t);
    return r > 0 && harness::rowText(t, r).find("f15.txt") != std::string::npos;
  })) << harness::screenText(t);
  // Held on the down arrow, the scroll repeats.
  harness::mousePress(t, 25, 79);
  EXPECT_TRUE(harness::waitUntil(t, [&] {
    int r = highlightedRow(t);
    return r > 0 && harness::rowText(t, r).find("f19.txt") != std::string::npos;
  })) << harness::screenText(t);
  harness::mouseRelease(t, 25, 79);
  harness::waitQuiet(t, 100);
  // The thumb dragged to the bottom shows the end of the list.
  int thumb = 0;
  for (int r = 2; r <= 24 && thumb == 0; ++r)
    if (harness::cellAttr(t, r, 79) == 0x70) thumb = r;  // the elevator colour reversed
  ASSERT_GT(thumb, 0) << harness::screenText(t);
  harness::mousePress(t, thumb, 79);
  harness::mouseDrag(t, 24, 79);
  harness::mouseRelease(t, 24, 79);
  EXPECT_TRUE(harness::waitForText(t, "f40.txt")) << harness::screenText(t);
  harness::sendKeys(t, "Esc");
  expectResult(t, "");
}

}  // namespace
