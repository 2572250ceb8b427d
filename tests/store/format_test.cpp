// The field codecs of the textbase files against bytes written by hand from the layout.
#include "store/format.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Takes ints so that values above 127, such as 0xFE, can be listed without a cast; each keeps only
// its low byte.
std::string bytes(std::initializer_list<int> list) {
  std::string out;
  for (int b : list) out.push_back(static_cast<char>(b));
  return out;
}

// The body is a 32-bit number, two single bytes, two more 32-bit numbers and a 16-bit one, low
// byte first: in "saved", 53 gives 35 00 00 00.
TEST(Format, FrameHeadersEncodeAndDecodeByteForByte) {
  struct Case {
    const char* name;
    store::FrameHeader header;
    std::string body;  // the 16 bytes after the length byte
  } cases[] = {
      {"fresh", {}, bytes({1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0})},
      {"saved", {53, 1, 3, 49, 56, 2},
       bytes({0x35, 0, 0, 0, 1, 3, 0x31, 0, 0, 0, 0x38, 0, 0, 0, 2, 0})},
      {"every byte", {0x12345678, 255, 254, 0x7FFFFFFF, -2, -1},
       bytes({0x78, 0x56, 0x34, 0x12, 255, 254, 0xFF, 0xFF, 0xFF, 0x7F, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(store::headerBody(c.header), c.body);
    // Text already there shows that the header is appended, not written over it.
    std::string file = "x";
    store::appendFrameHeader(file, c.header);
    EXPECT_EQ(file, "x" + bytes({16}) + c.body);
    EXPECT_EQ(store::decodeHeader(c.body), c.header);
  }
  // A body cut short reads its missing bytes as zero.
  const store::FrameHeader cut = store::decodeHeader(bytes({5, 0, 0, 0, 2, 7, 9}));
  // The third number has only its low byte, so it reads as 9; the last two are wholly missing.
  EXPECT_EQ(cut, (store::FrameHeader{5, 2, 7, 9, 0, 0}));
}

TEST(Format, FileHeaderAndCounters) {
  // Each 0x0F is a length byte, for the 15 characters after it.
  EXPECT_EQ(store::fileHeader(0, 0), std::string("\x0F") + "VER 1.9        " + "\x0F" + "[00000000,0000]");
  EXPECT_EQ(store::countersLine(0x1A2B3C4D, 0x00EF), "[1A2B3C4D,00EF]");
  struct Case {
    const char* line;
    int32_t first;
    int16_t second;
  } cases[] = {
      {"[1A2B3C4D,00EF]", 0x1A2B3C4D, 0xEF},
      {"[0000002a,FFFF]", 42, -1},
      {"[00000X00,0001]", 0, 1},  // a character that is no digit: that number is 0
      {"[0000001", 0, 0},          // too short for either
      {"[00000010,", 16, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // No case expects -5, so a counter left unset fails: even an unreadable one must become 0.
    int32_t a = -5;
    int16_t b = -5;
    store::readCounters(c.line, a, b);
    EXPECT_EQ(a, c.first);
    EXPECT_EQ(b, c.second);
  }
}

TEST(Format, LittleEndianNumbers) {
  uint8_t p[4] = {};
  store::put32(p, -2);
  EXPECT_EQ(bytes({p[0], p[1], p[2], p[3]}), bytes({0xFE, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(store::get32(p), -2);
  store::put16(p, -300);
  EXPECT_EQ(store::get16(p), -300);
  // The same two bytes without a sign: 65536 - 300 = 65236.
  EXPECT_EQ(store::getU16(p), 65236);
  std::string out;
  store::append32(out, 0x01020304);
  store::append16(out, 0x0506);
  EXPECT_EQ(out, bytes({4, 3, 2, 1, 6, 5}));
  std::string stored;
  // One length byte counts at most 255, so 300 characters are cut to 255 and take 256 bytes
  // stored.
  store::appendStored(stored, std::string(300, 'a'));
  EXPECT_EQ(stored.size(), 256u);
  EXPECT_EQ(static_cast<uint8_t>(stored[0]), 255);
  EXPECT_EQ(store::storedSize(std::string(300, 'a')), 256);
}

}  // namespace
