/*
 * Exercises templates, field editors and whole forms inside the test process. The lower-level
 * tests call the parser directly or feed key codes to an EditState; the form tests queue their
 * keys with pushCommand before askForm, which reads them in place of a person's typing. Drawing is
 * checked by reading the screen's cells back. Errors that end the program run inside EXPECT_EXIT,
 * so the exit takes place in a child process and the other tests go on.
 */
#include "dialogs/forms.h"

#include "dialogs/boxes.h"
#include "screen/keycodes.h"
#include "tests/dialogs/fixture.h"

#include <unistd.h>

#include <string>

namespace {

using Forms = DialogTest;

// A death test matches only what the child writes to descriptor 2. Pointing descriptor 1 there as
// well lets the match see a message written to standard output.
void toStderr() { dup2(2, 1); }

TEST_F(Forms, TemplateEntriesGiveTheirPrefixTypeSizeAndLabel) {
  // An entry with no colon, such as Options[GNU], is all label and gets type S and the full width
  // of 50. The x entry names a type but no size, so it gets 50 too. Type letters come back in
  // upper case: i5 gives I, size 5.
  auto f = dialogs::parseTemplate("|s32:Frame Name|!s04:Frame Type|-s32:Button Name|Options[GNU]|i5:Count|R8.2:Rate|$10:Shown|x:Other",
                                  50);
  // Must stop the test on failure: the loop below indexes cases by the parser's count, and a ninth
  // entry would read past the table.
  ASSERT_EQ(f.size(), 8u);
  struct Case {
    const char* label;
    bool shown, protect;
    char type;
    int size, decimals;
  } cases[] = {
      {"Frame Name", true, false, 'S', 32, 0}, {"Frame Type", true, true, 'S', 4, 0},
      {"Button Name", false, false, 'S', 32, 0}, {"Options[GNU]", true, false, 'S', 50, 0},
      {"Count", true, false, 'I', 5, 0},        {"Rate", true, false, 'R', 8, 2},
      {"Shown", true, false, '$', 10, 0},       {"Other", true, false, 'X', 50, 0},
  };
  for (std::size_t i = 0; i < f.size(); ++i) {
    SCOPED_TRACE(cases[i].label);
    EXPECT_EQ(f[i].label, cases[i].label);
    EXPECT_EQ(f[i].shown, cases[i].shown);
    EXPECT_EQ(f[i].protect, cases[i].protect);
    EXPECT_EQ(f[i].type, cases[i].type);
    EXPECT_EQ(f[i].size, cases[i].size);
    EXPECT_EQ(f[i].decimals, cases[i].decimals);
  }
  // Sizes are capped at 64 and at the window's width.
  EXPECT_EQ(dialogs::parseTemplate("|s99:Long", 100)[0].size, 64);
  EXPECT_EQ(dialogs::parseTemplate("|s40:Long", 30)[0].size, 30);
  // One delimiter for each field and nothing after it, so three labels give three empty values.
  EXPECT_EQ(dialogs::blankRecord("|a|b|c"), "|||");
}

// Runs keys (one character each, codes as they are) through the editor of type, starting from
// text as a field that has just become current.
std::string edit(char type, const std::string& text, const std::string& keys, int max = 20) {
  dialogs::EditState e;
  dialogs::startEdit(e, text, 1, 1, 10, max, 7, 7);
  // The cast keeps codes above 127 positive where char is signed; without it they would match no
  // key constant.
  for (char k : keys) dialogs::editKey(e, type, static_cast<unsigned char>(k));
  return e.text;
}

// Backspace and Delete, traced: End puts the cursor after the d of abcd, Backspace leaves abc,
// Home goes to the front and Delete leaves bc. Minus does not replace a fresh value as other
// typing does: 12 becomes -12, and the second minus brings back 12.
TEST_F(Forms, EditorsTakeTheKeysTheirTypeAllows) {
  const char left = static_cast<char>(screen::keyLeft), ins = static_cast<char>(screen::keyInsert);
  const char five = static_cast<char>(screen::keyCentre), end = static_cast<char>(screen::keyEnd);
  const char del = static_cast<char>(screen::keyDelete), home = static_cast<char>(screen::keyHome);
  struct Case {
    const char* name;
    char type;
    std::string text, keys, expected;
    int max;
  } cases[] = {
      {"fresh typing replaces", 'S', "old", "new", "new", 20},
      {"Left, then typing inserts", 'S', "old", std::string(1, left) + "X", "Xold", 20},
      {"End, then typing appends", 'S', "old", std::string(1, end) + "er", "older", 20},
      {"Insert undoes", 'S', "old", "new" + std::string(1, ins), "old", 20},
      {"keypad 5 undoes, and is fresh again", 'S', "old", "ab" + std::string(1, five) + "c", "c", 20},
      {"Backspace and Delete", 'S', "abcd", std::string(1, end) + "\b" + home + del, "bc", 20},
      {"beyond the maximum is ignored", 'S', "", "abcdef", "abcd", 4},
      {"integer: digits, no letters", 'I', "", "12A3b", "123", 20},
      {"integer: hexadecimal after $", 'I', "", "$1AF", "$1AF", 20},
      {"integer: $ later is ignored", 'I', "", "1$A", "1", 20},
      {"integer: minus toggles", 'I', "", "12-", "-12", 20},
      {"integer: minus twice", 'I', "12", "--", "12", 20},
      {"real: one full stop", 'R', "", "1.5.2", "1.52", 20},
      {"real: fresh full stop", 'R', "3.1", ".5", ".5", 20},
      {"real: no letters", 'R', "", "1e5", "15", 20},
      {"other types take nothing", '$', "x", "abc", "x", 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(edit(c.type, c.text, c.keys, c.max), c.expected);
  }
}

TEST_F(Forms, LongValuesScrollByAQuarterOfTheWindow) {
  screen::openWindow(1, 1, 3, 42, 7, 7, 2);  // interior 40 wide: step 10
  dialogs::EditState e;
  dialogs::startEdit(e, std::string(30, 'a'), 1, 1, 20, 64, 7, 7);
  dialogs::editKey(e, 'S', screen::keyEnd);  // index 31
  dialogs::showEdit(e);
  EXPECT_EQ(e.first, 21);  // 1 -> 11 -> 21 until the cursor fits in 20 columns
  // Eleven steps left from index 31 give 20, one column before the first shown (21), so the view
  // moves back a single step of 10 to 11.
  for (int i = 0; i < 11; ++i) dialogs::editKey(e, 'S', screen::keyLeft);
  dialogs::showEdit(e);
  EXPECT_EQ(e.index, 20);
  EXPECT_EQ(e.first, 11);
}

TEST_F(Forms, ScriptedAnswersFillTheEditableFieldsWithoutAWindow) {
  // The first return moves from Name to Count, passing the protected Kind and the hidden Hidden;
  // the second ends the form. The skipped fields keep their empty places in the record, so the
  // values still line up with the template.
  dialogs::pushCommand("abc\r12\r");
  int key = 0;
  std::string r = dialogs::askForm("|s10:Name|!s4:Kind|i5:Count|-s8:Hidden", "", "Title", key);
  EXPECT_EQ(r, "|abc||12|");
  EXPECT_EQ(key, screen::keyEnter);
  EXPECT_EQ(screen::windowCount(), 0);
  // Without a template the result is bare text with no delimiter, and only the input up to the
  // return is used; the rest stays queued for the next reader.
  dialogs::pushCommand("line\rrest");
  EXPECT_EQ(dialogs::askForm("", "", "Prompt", key), "line");
  EXPECT_EQ(dialogs::queueText(), "rest");
}

TEST_F(Forms, FormsDrawRightAlignedLabelsAndTheirValues) {
  screen::openWindow(1, 1, 5, 40, 7, 7, 0);
  dialogs::showForm(7, "|Find|Replace with|Options", "|cat|dog|G");
  auto text = [](int row, int col, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += static_cast<char>(screen::charAt(row, col + i));
    return s;
  };
  // The longest label, Replace with, has 12 characters, so Find gets 8 spaces before it, and every
  // value starts in column 15 after the colon and a space.
  EXPECT_EQ(text(1, 1, 18), "        Find: cat ");
  EXPECT_EQ(text(2, 1, 18), "Replace with: dog ");
  EXPECT_EQ(text(3, 1, 18), "     Options: G   ");
}

TEST_F(Forms, UpAndDownPassOverProtectedFieldsAndHiddenOnesTakeNoRow) {
  // x in A; Down skips the protected B; y in C; Up twice lands on A (fresh again) and stays.
  const std::string up(1, static_cast<char>(screen::keyLineUp)), down(1, static_cast<char>(screen::keyLineDown));
  // If the second Up wrapped round to C, z would replace y there and the record would be |x|b|z|d.
  dialogs::pushCommand("x" + down + "y" + up + up + "z~kF1~");
  int key = 0;
  std::string r = dialogs::askForm("|s10:A|!s10:B|s10:C|-s10:D", "|a|b|c|d", "T", key);
  EXPECT_EQ(r, "|z|b|y|d");
  EXPECT_EQ(key, screen::keyF1);
  EXPECT_EQ(dialogs::queueText(), "");
  EXPECT_EQ(screen::windowCount(), 0);
}

TEST_F(Forms, DelimiterErrorIsFatal) {
  // The record is well formed, so it is the template's missing first delimiter that brings the
  // error.
  EXPECT_EXIT(
      {
        toStderr();
        int key = 0;
        dialogs::askForm("s32:Name", "|x", "T", key);
      },
      testing::ExitedWithCode(51), "Quillon Error: Delimiter error in template or record\n");
}

TEST_F(Forms, AnswerListsTooLongAreFatal) {
  // The answers hold 41 characters even without their delimiters, while none is longer than 11, so
  // the limit on a single answer is not what stops this call.
  EXPECT_EXIT(
      {
        toStderr();
        dialogs::askAnswer("m", "|0123456789|0123456789|0123456789|0123456789x");
      },
      testing::ExitedWithCode(171), "Quillon Error: Answer record length > 40\n");
  // Each answer has 14 characters, one too many, but the whole list has 30 with its delimiters, so
  // it passes the limit of 40 and reaches the check of the single answers.
  EXPECT_EXIT(
      {
        toStderr();
        dialogs::askAnswer("m", "|fourteen chars|fourteen chars");
      },
      testing::ExitedWithCode(172), "Quillon Error: Answer field 1 size > 13\n");
}

}  // namespace
