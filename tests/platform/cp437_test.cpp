#include "platform/cp437.h"

#include <gtest/gtest.h>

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

}  // namespace
