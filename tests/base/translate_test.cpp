/*
 * Checks the table that turns control-key sequences into editor codes and the decoder that reads
 * key labels and caret notation. The fixture registers three sequences in a fixed order, which
 * gives them entries 1 to 3, and the lookups rely on those numbers. Decoding a caret sequence goes
 * through the same table, so its results depend on what was registered. The last tests run into
 * the table's limits, which end the program.
 */
#include "base/translate.h"

#include "base/errors.h"
#include "base/modules.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// Sends output to the stream that death tests read; called only inside their statements.
void toStderr() { dup2(2, 1); }

constexpr base::ModuleSet translateModules[] = {{base::modules, base::modErrors | base::modTranslate}};

class Translate : public testing::Test {
 protected:
  void SetUp() override {
    base::startModules(translateModules);
    base::defineSequence("~sF6~", "KB", true);   // 225, as the editor registers ^K^B
    // The first text is what the sequence produces and can be an ordinary character, not just a
    // key label.
    base::defineSequence("A", "Z", false);
    base::defineSequence("~kF2~", "QF", true);
  }
  void TearDown() override {
    base::stopModules(translateModules);
  }
};

// Labels of one kind count upward: shifted F1 is 0xDC, so shifted F8 is seven more, 0xE3. A number
// out of range, such as 0 or 13, gives the value just below F1. An unknown label gives 0xFF, and a
// control key without a sequence gives nothing.
TEST_F(Translate, DecodeKeys) {
  struct Case {
    const char* text;
    std::string codes;
  } cases[] = {
      {"~sF8~", "\xe3"},           {"~cF1~", "\xe8"},          {"~F10~", "\xd9"},
      {"~kF13~", "\xcf"},          {"~xF1~", "\xff"},          {"~aF12~", "\xff"},
      {"~kF0~", "\xcf"},           {"^KB", "\xe1"},            {"^K^B", "\xe1"},
      {"^kb", "b"},                {"^Z", "A"},                {"^z", "A"},
      {"^P", ""},                  {"^^", "^"},                {"a~~bcde", "a~bcde"},
      {"~~", "~~"},                {"x~F4~", "x~F4~"},         {"~F4~yz", "\xff" "F4~yz"},
      {"~kF4~~sF1~", "\xd3\xdc"},  {"plain", "plain"},         {"^", "^"},
      {"^QF", "\xd1"},             {"~kF4", "~kF4"},           {"~abcdef", "\xff" "abcdef"},
      {"~Af2~", "\xf5"},           {"~f11~", "\xda"},  // labels are read whatever their case
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(base::decodeKeys(c.text), c.codes);
  }
}

TEST_F(Translate, LookupAndTranslate) {
  // The index is the entry where the search starts and receives the entry that matched. The result
  // is 2 for a full match, 0 when the keys only begin a sequence, and 1 when nothing fits.
  int index = 1;
  EXPECT_EQ(base::lookupSequence("\x0b", index), 0);  // ^K begins ^K^B
  EXPECT_EQ(index, 1);
  index = 1;
  EXPECT_EQ(base::lookupSequence("\x0b\x02", index), 2);
  EXPECT_EQ(index, 1);
  index = 1;
  EXPECT_EQ(base::lookupSequence("\x1a", index), 2);
  EXPECT_EQ(index, 2);
  // The motion flag is the reverse of the last argument given to defineSequence: this entry was
  // registered with false.
  EXPECT_TRUE(base::sequenceAt(index).motion);
  EXPECT_FALSE(base::sequenceAt(1).motion);
  index = 1;
  EXPECT_EQ(base::lookupSequence("\x10", index), 1);  // ^P
  index = 2;
  EXPECT_EQ(base::lookupSequence("\x0b\x02", index), 1);  // searching starts at entry 2
  EXPECT_EQ(base::translateSequence("\x11\x06"), "\xd1");
  // An unfinished sequence gives an empty text, just as an unknown one does.
  EXPECT_EQ(base::translateSequence("\x11"), "");
  base::clearSequences();
  EXPECT_EQ(base::translateSequence("\x1a"), "");
  EXPECT_EQ(base::sequenceAt(1).keyLength, base::freeKeyLength);
}

TEST_F(Translate, TableHoldsSixtyNineEntries) {
  // Removes the three entries of the fixture, so that the loop has the whole table to fill.
  base::clearSequences();
  // Registering the same keys again takes a further entry and does not replace the first, so one
  // sequence is enough to fill the table.
  for (int i = 0; i < base::sequenceSlots; ++i) base::defineSequence("x", "QA", true);
  // Letters are stored as control characters: Q is the 17th letter and becomes 0x11, A becomes
  // 0x01.
  EXPECT_EQ(base::sequenceAt(base::sequenceSlots).keys, "\x11\x01");
  EXPECT_EXIT(
      {
        toStderr();
        base::defineSequence("x", "QB", true);
      },
      testing::ExitedWithCode(102), "Quillon Error: Translate sequence table full");
}

// Shares exit code 102 with the full table, so only the message tells the two errors apart.
TEST_F(Translate, SevenLettersAreFatal) {
  EXPECT_EXIT(
      {
        toStderr();
        base::defineSequence("x", "ABCDEFG", true);
      },
      testing::ExitedWithCode(102), "^\nQuillon Error: Translate sequence too long\n$");
}

}  // namespace
