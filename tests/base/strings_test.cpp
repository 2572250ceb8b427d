/*
 * Checks the text helpers one by one, comparing the returned value or the string changed in place.
 * The record functions share one rule: a record that begins with a delimiter uses it as its
 * separator, and other records are split at blanks. Fields count from 1. The tests are
 * independent, and only the one for numbers needs the translate module started, because a field
 * may hold a key label.
 */
#include "base/strings.h"

#include "base/translate.h"

#include <gtest/gtest.h>

namespace {

TEST(Strings, DelimiterClasses) {
  // Goes through all 256 byte values, since those from 128 up become negative where char is
  // signed. Byte 255 is a delimiter, which lets it serve as a record separator further down.
  for (int c = 0; c < 256; ++c) {
    const bool word = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                      c == '?' || c == '@' || c == '_' || (c >= 128 && c <= 254);
    EXPECT_EQ(base::isDelimiter(static_cast<char>(c)), !word) << c;
  }
}

TEST(Strings, Trimming) {
  std::string s = "  ab c  ";
  base::trimRightBlanks(s);
  EXPECT_EQ(s, "  ab c");
  base::trimBlanks(s);
  EXPECT_EQ(s, "ab c");
  s = "(-abc.)";
  base::trimDelimiters(s);
  EXPECT_EQ(s, "abc");
  s = "  ";
  base::trimBlanks(s);
  EXPECT_EQ(s, "");
  // Positions count from 1, so 0 is free to mean that there is nothing but blanks.
  EXPECT_EQ(base::firstNonBlank(""), 0);
  EXPECT_EQ(base::firstNonBlank("   "), 0);
  EXPECT_EQ(base::firstNonBlank("  x"), 3);
  // The brace comes directly after z in ASCII, so it shows that the range of letters ends where it
  // should.
  s = "abc{xyz";
  base::upperText(s);
  EXPECT_EQ(s, "ABC{XYZ");
}

// Drops leading delimiters, then cuts the word off the front and leaves the rest with its
// delimiter. A text that starts with a word character outside identifiers gives an empty word and
// stays unchanged, so a loop has to stop on an empty word, not on an empty text.
TEST(Strings, TakeWord) {
  std::string s = "  (abc_1+def";
  EXPECT_EQ(base::takeWord(s), "abc_1");
  EXPECT_EQ(s, "+def");
  s = "...";
  EXPECT_EQ(base::takeWord(s), "");
  EXPECT_EQ(s, "");
  s = "\x82x";  // a word character, but not an identifier character
  EXPECT_EQ(base::takeWord(s), "");
  EXPECT_EQ(s, "\x82x");
}

// Two separators in a row enclose an empty field, and a field number outside the record also gives
// an empty text. The two can be told apart only through fieldCount.
TEST(Strings, FieldsOfBothForms) {
  struct Case {
    const char* record;
    int n;
    const char* text;
  } cases[] = {
      {"|a||c", 2, ""},     {"|a||c", 3, "c"},  {"|a||c", 4, ""},  {"|a||c", 0, ""},
      {"|a||c", -1, ""},    {"", 1, ""},        {"alpha beta", 1, "alpha"},
      {"alpha beta", 2, "beta"}, {"||||", 4, ""}, {"\xff" "one\xff" "two", 2, "two"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.record) + " " + std::to_string(c.n));
    EXPECT_EQ(base::field(c.record, c.n), c.text);
  }
  EXPECT_EQ(base::fieldCount("|a||c"), 3);
  EXPECT_EQ(base::fieldCount("||||"), 4);
  EXPECT_EQ(base::fieldCount("red green blue"), 3);
  EXPECT_EQ(base::fieldCount(""), 0);
}

// A field that does not exist is not added: number 5 in a record of two changes nothing. The
// exception is an empty record, which takes the value whatever the number.
TEST(Strings, SetField) {
  struct Case {
    const char* record;
    int n;
    const char* value;
    const char* result;
  } cases[] = {
      {"alpha beta", 1, "gamma", "gamma beta"},
      {"|a|b", 5, "x", "|a|b"},
      {"|a|b", 0, "x", "|a|b"},
      {"", 3, "new", "new"},
      {"|a||c", 2, "bb", "|a|bb|c"},
      {"|a|b", 2, "", "|a|"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.record);
    std::string r = c.record;
    base::setField(r, c.n, c.value);
    EXPECT_EQ(r, c.result);
  }
  std::string r = "|a|b";
  base::setField(r, 2, std::string(300, 'z'));
  // The limit of 255 holds for the whole record, not for the field alone.
  EXPECT_EQ(r.size(), 255u);
}

TEST(Strings, FieldNumber) {
  // Needed for the labels: the one for shifted F8 decodes to byte 0xE3, which is 227. The -5
  // passed below is the fallback, used for text that is no number, for trailing characters and for
  // values beyond 32 bits.
  base::initTranslate();
  struct Case {
    const char* record;
    int32_t result;
  } cases[] = {
      {"|12", 12}, {"|x7", -5}, {"|~sF8~", 227}, {"|", -5}, {"|-40", -40},
      {"|12x", -5}, {"|^^", '^'}, {"|^P", -5}, {"|99999999999", -5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.record);
    EXPECT_EQ(base::fieldNumber(c.record, 1, -5), c.result);
  }
  base::resetTranslate();
}

TEST(Strings, FieldIndexAndEmptyRecord) {
  const char* tmpl = "|s32:Frame Name|s64:File Name";
  // Each field here has a part before a colon, and the name is compared with what follows it,
  // ignoring case. It must match in full, so Frame alone gives 0, meaning not found.
  EXPECT_EQ(base::fieldIndex(tmpl, "file name"), 2);
  EXPECT_EQ(base::fieldIndex(tmpl, "FRAME NAME"), 1);
  EXPECT_EQ(base::fieldIndex(tmpl, "Frame"), 0);
  EXPECT_EQ(base::fieldIndex("|a|b|c", "C"), 3);
  EXPECT_EQ(base::fieldIndex("red green blue", "green"), 2);
  // The whole field text wins over a later field's part after a colon.
  EXPECT_EQ(base::fieldIndex("|x:name|name", "name"), 2);
  EXPECT_EQ(base::emptyRecord("|x|y|z"), "|||");
  EXPECT_EQ(base::emptyRecord(""), "");
  // One separator remains for each field, so three words give three blanks although only two stood
  // between them.
  EXPECT_EQ(base::emptyRecord("red green blue"), "   ");
}

TEST(Strings, PiecesAndNumbers) {
  EXPECT_EQ(base::beforeText("name.ext", "."), "name");
  EXPECT_EQ(base::afterText("name.ext", "."), "ext");
  // A missing marker gives an empty text from both functions, the same as a marker with nothing on
  // that side.
  EXPECT_EQ(base::beforeText("name", "."), "");
  EXPECT_EQ(base::afterText("name", "."), "");
  EXPECT_EQ(base::afterText("a::b::c", "::"), "b::c");
  EXPECT_EQ(base::hexText(0x1F, 4), "001F");
  // Only the lowest digits asked for are kept.
  EXPECT_EQ(base::hexText(-1, 2), "FF");
  // cycle jumps to the opposite end when a limit is passed, while clamp below stops at the limit.
  EXPECT_EQ(base::cycle(8, 0, 7), 0);
  EXPECT_EQ(base::cycle(-1, 0, 7), 7);
  EXPECT_EQ(base::cycle(3, 0, 7), 3);
  EXPECT_EQ(base::clamp(9, 1, 5), 5);
  EXPECT_EQ(base::clamp(-9, 1, 5), 1);
  EXPECT_EQ(base::minOf(-2, 3), -2);
  EXPECT_EQ(base::maxOf(-2, 3), 3);
}

}  // namespace
