// Text from outside in the frame character set.
#include "base/charset.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The letter written as C3 A9 in UTF-8 and as E9 in Latin-1 must come out as the same byte 82,
// while bytes already in the pc set keep their value, C4 staying C4. A tab fills up to the next
// multiple of eight: one letter, then seven blanks.
TEST(Charset, TypographicPunctuationBecomesAsciiAndTheRestQuestionMarks) {
  struct Case {
    const char* in;
    base::Encoding encoding;
    std::string out;
    // Counts well-formed characters with no counterpart in the frame set, such as the snowman.
    int unmapped;
    // Counts malformed bytes and control characters; in "\xc3(" the lone lead byte becomes "?" and
    // the bracket survives.
    int bad;
  };
  const Case cases[] = {
      {"\xe2\x80\x98quoted\xe2\x80\x99 \xe2\x80\x9c" "double\xe2\x80\x9d", base::Encoding::utf8, "'quoted' \"double\"", 0, 0},
      {"a\xe2\x80\x93" "b\xe2\x80\x94" "c\xe2\x80\xa6", base::Encoding::utf8, "a-b--c...", 0, 0},
      {"caf\xc3\xa9 \xc2\xa0x", base::Encoding::utf8, "caf\x82  x", 0, 0},
      {"\xe2\x87\x92 \xe2\x8a\xa3", base::Encoding::utf8, "=> -|", 0, 0},
      {"snow\xe2\x98\x83", base::Encoding::utf8, "snow?", 1, 0},
      {"bad\xc3(", base::Encoding::utf8, "bad?(", 0, 1},
      {"a\tb", base::Encoding::utf8, "a       b", 0, 0},
      {"bel\x07", base::Encoding::utf8, "bel?", 0, 1},
      {"caf\xe9", base::Encoding::latin1, "caf\x82", 0, 0},
      {"box\xc4\xff", base::Encoding::pc, "box\xc4 ", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    // A fresh tally for each row keeps its counts apart from the rows before.
    base::LineTally t;
    EXPECT_EQ(base::frameLine(c.in, c.encoding, t), c.out);
    EXPECT_EQ(t.unmapped, c.unmapped);
    EXPECT_EQ(t.bad, c.bad);
  }
}

}  // namespace
