#include "platform/cp437.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(Cp437, GlyphsBothWays) {
  struct Case {
    uint8_t byte;
    char32_t codePoint;
  } cases[] = {
      {0x10, U'\u25BA'}, {0x11, U'\u25C4'}, {0x1E, U'\u25B2'}, {0x18, U'\u2191'}, {0x19, U'\u2193'},
      {0x7F, U'\u2302'}, {0xB3, U'\u2502'}, {0xC9, U'\u2554'}, {0xE1, U'\u00DF'}, {0x82, U'\u00E9'},
      {0xFF, U'\u00A0'}, {'A', U'A'},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.byte));
    EXPECT_EQ(platform::cp437ToUnicode(c.byte), c.codePoint);
    EXPECT_EQ(platform::unicodeToCp437(c.codePoint), c.byte);
  }
  EXPECT_EQ(platform::cp437ToUnicode(0), U' ');
}

TEST(Cp437, EveryByteRoundTripsAndForeignCharactersHaveNoForm) {
  for (int b = 1; b < 256; ++b) {
    char32_t cp = platform::cp437ToUnicode(static_cast<uint8_t>(b));
    EXPECT_EQ(platform::unicodeToCp437(cp), b) << b;
  }
  EXPECT_EQ(platform::unicodeToCp437(U'\u20AC'), -1);  // euro sign
  EXPECT_EQ(platform::unicodeToCp437(U'\u4E2D'), -1);
}

TEST(Cp437, StandInsKeepTheShapeInOneColumn) {
  struct Case {
    uint8_t byte;
    char lineDrawing;  // VT100 name, 0 for none
    char ascii;
  } cases[] = {
      {0xDA, 'l', '+'}, {0xC9, 'l', '+'}, {0xBB, 'k', '+'}, {0xBC, 'j', '+'}, {0xC8, 'm', '+'},  // corners
      {0xC4, 'q', '-'}, {0xCD, 'q', '='}, {0xB3, 'x', '|'}, {0xBA, 'x', '|'},                    // lines
      {0xC3, 't', '+'}, {0xB9, 'u', '+'}, {0xC1, 'v', '+'}, {0xD1, 'w', '+'}, {0xCE, 'n', '+'},  // tees, cross
      {0x11, ',', '<'}, {0x10, '+', '>'}, {0x1E, '-', '^'}, {0x1F, '.', 'v'},                    // triangles
      {0x18, '-', '^'}, {0x19, '.', 'v'}, {0x1B, ',', '<'}, {0x1A, '+', '>'},                    // arrows
      {0xDB, '0', '#'}, {0xDF, '0', '#'}, {0xB0, 'a', ':'}, {0xB2, 'a', '#'},                    // blocks
      {0xF8, 'f', 'o'}, {0xF1, 'g', '+'}, {0xE3, '{', 'p'}, {0x9C, '}', 'L'}, {0x07, '~', '*'},
      {0x82, 0, 'e'}, {0x80, 0, 'C'}, {0xE1, 0, 'B'}, {0xAB, 0, '?'}, {0x01, 0, 'o'},
      {'q', 0, 'q'}, {'A', 0, 'A'}, {0x00, 0, ' '}, {0xFF, 0, ' '}, {0x7F, 0, '#'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.byte));
    platform::Cp437StandIn s = platform::cp437StandIn(c.byte);
    EXPECT_EQ(s.lineDrawing, c.lineDrawing);
    EXPECT_EQ(s.ascii, c.ascii);
  }
  // Every byte has a printable ASCII stand-in, and line drawing only from the VT100's set
  // (with the arrows and the block that terminfo adds to it).
  for (int b = 0; b < 256; ++b) {
    platform::Cp437StandIn s = platform::cp437StandIn(static_cast<uint8_t>(b));
    EXPECT_TRUE(s.ascii >= 0x20 && s.ascii < 0x7F) << b;
    EXPECT_TRUE(s.lineDrawing == 0 || std::strchr("`afgjklmnqtuvwxyz{}~+,-.0", s.lineDrawing) != nullptr) << b;
  }
}

// Frame bytes as UTF-8: runs of ASCII and single glyphs alike, at the start, in the middle and
// at the end of the text.
TEST(Cp437, FrameBytesAsUtf8) {
  struct Case {
    std::string bytes;
    std::string utf8;
  } cases[] = {
      {"plain text", "plain text"},
      {"caf\x82", "caf\xC3\xA9"},
      {"\xC9\xCD\xBB box", "\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97 box"},
      {std::string("a\0b", 3), "a b"},
      {"\x01 smile\x7F", "\xE2\x98\xBA smile\xE2\x8C\x82"},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.utf8);
    EXPECT_EQ(platform::cp437ToUtf8(c.bytes), c.utf8);
  }
  std::string out = "kept ";
  platform::appendUtf8(out, "\xE1");
  EXPECT_EQ(out, "kept \xC3\x9F");
}

}  // namespace
