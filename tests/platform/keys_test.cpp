// Key decoder: terminal byte sequences become BIOS keyboard words and mouse reports.
#include "platform/keys.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

struct Decoder : testing::Test {
  void SetUp() override { ASSERT_TRUE(platform::openKeyDecoder(-1, "xterm", true)); }
  void TearDown() override { platform::closeKeyDecoder(); }
  // Decodes bytes as one key, forcing a lone ESC.
  platform::InputEvent one(const std::string& bytes) {
    platform::pushKeyBytes(bytes);
    platform::InputEvent ev;
    platform::DecodeResult r = platform::nextInputEvent(ev, false);
    if (r == platform::DecodeResult::again) r = platform::nextInputEvent(ev, true);
    EXPECT_EQ(r, platform::DecodeResult::event) << testing::PrintToString(bytes);
    platform::InputEvent rest;
    EXPECT_NE(platform::nextInputEvent(rest, true), platform::DecodeResult::event) << "more than one key";
    return ev;
  }
};

TEST_F(Decoder, KeysBecomeBiosWords) {
  struct Case {
    const char* bytes;
    int ch;
    int scan;  // checked only for extended keys (ch 0)
  } cases[] = {
      {"\033OP", 0, 0x3B},        {"\033[24~", 0, 0x86},      {"\033[1;2P", 0, 0x54},
      {"\033[24;2~", 0, 0x88},    {"\033[1;5P", 0, 0x5E},     {"\033[24;5~", 0, 0x8A},
      {"\033[15;3~", 0, 0x6C},    {"\033[24;3~", 0, 0x8C},    {"\033[24;6~", 0, 0x8A},
      {"\033[A", 0, 0x48},        {"\033OB", 0, 0x50},        {"\033[1;5D", 0, 0x73},
      {"\033[1;3C", 0, 0x9D},     {"\033[1;2A", 0, 0x48},     {"\033[H", 0, 0x47},
      {"\033[F", 0, 0x4F},        {"\033[1~", 0, 0x47},       {"\033[4~", 0, 0x4F},
      {"\033[5~", 0, 0x49},       {"\033[6;5~", 0, 0x76},     {"\033[2~", 0, 0x52},
      {"\033[3;3~", 0, 0xA3},     {"\033[1;5H", 0, 0x77},     {"\033[E", 0, 0x4C},
      {"\033[Z", 0, 0x0F},        {"\033q", 0, 0x10},         {"\033Q", 0, 0x10},
      {"\033m", 0, 0x32},         {"\0331", 0, 0x78},         {"\0330", 0, 0x81},
      {"\033=", 0, 0x83},         {"\033\033", 0, 0x01},      {"\033\177", 0, 0x0E},
      {"\033", 27, 0},            {"\r", 13, 0},              {"\t", 9, 0},
      {"\177", 8, 0},             {"\010", 8, 0},             {"\001", 1, 0},
      {"\021", 17, 0},            {"\003", 3, 0},             {"\032", 26, 0},
      {"a", 'a', 0},              {"Z", 'Z', 0},              {" ", ' ', 0},
      {"\xc3\xa9", 0x82, 0},      {"\xe2\x94\x80", 0xC4, 0},  {"\034", 28, 0},
  };
  // Each key twice: the second time it is one of the keys decoded last, which must give the
  // same word; and again after the others, when it has long been pushed out.
  for (int round = 0; round < 2; ++round)
    for (const Case& c : cases)
      for (int time = 0; time < 2; ++time) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)) + (time == 0 ? "" : " again"));
        platform::InputEvent ev = one(c.bytes);
        ASSERT_EQ(ev.kind, platform::InputKind::key);
        EXPECT_EQ(ev.key.ch, c.ch);
        if (c.ch == 0) {
          EXPECT_EQ(ev.key.scan, c.scan);
        }
      }
}

TEST_F(Decoder, SgrMouseReports) {
  struct Case {
    const char* bytes;
    int action, button, row, col;
  } cases[] = {
      {"\033[<0;10;5M", 1, 1, 5, 10},
      {"\033[<32;11;6M", 2, 1, 6, 11},
      {"\033[<0;12;7m", 3, 1, 7, 12},
      {"\033[<2;80;25M", 1, 3, 25, 80},
      {"\033[<1;1;1M", 1, 2, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    platform::InputEvent ev = one(c.bytes);
    ASSERT_EQ(ev.kind, platform::InputKind::mouse);
    EXPECT_EQ(ev.mouse.action, c.action);
    EXPECT_EQ(ev.mouse.button, c.button);
    EXPECT_EQ(ev.mouse.row, c.row);
    EXPECT_EQ(ev.mouse.col, c.col);
  }
}

TEST_F(Decoder, LoneEscapeWaitsThenIsEscape) {
  platform::pushKeyBytes("\033");
  platform::InputEvent ev;
  EXPECT_EQ(platform::nextInputEvent(ev, false), platform::DecodeResult::again);
  EXPECT_GT(platform::escapeWaitMillis(), 0);
  ASSERT_EQ(platform::nextInputEvent(ev, true), platform::DecodeResult::event);
  EXPECT_EQ(ev.key.ch, 27);
}

TEST_F(Decoder, SeveralKeysInOneRead) {
  platform::pushKeyBytes("ab\033OQ\033[Z");
  int got[4] = {};
  for (int& g : got) {
    platform::InputEvent ev;
    ASSERT_EQ(platform::nextInputEvent(ev, false), platform::DecodeResult::event);
    g = ev.key.ch != 0 ? ev.key.ch : 1000 + ev.key.scan;
  }
  EXPECT_EQ(got[0], 'a');
  EXPECT_EQ(got[1], 'b');
  EXPECT_EQ(got[2], 1000 + 0x3C);
  EXPECT_EQ(got[3], 1000 + 0x0F);
}

}  // namespace

namespace {

TEST(DecoderTerminals, EachTerminalTypesOwnSequences) {
  struct Case {
    const char* term;
    const char* bytes;
    int ch, scan;
  } cases[] = {
      {"linux", "\033[[A", 0, 0x3B},          {"linux", "\033[[E", 0, 0x3F},     {"linux", "\033[1~", 0, 0x47},
      {"linux", "\033[4~", 0, 0x4F},          {"linux", "\033\t", 0, 0x0F},      {"linux", "\033[24~", 0, 0x86},
      {"tmux-256color", "\033[1~", 0, 0x47},  {"tmux-256color", "\033[4~", 0, 0x4F},
      {"tmux-256color", "\033OP", 0, 0x3B},   {"tmux-256color", "\033[1;5P", 0, 0x5E},
      {"tmux-256color", "\033[<0;3;4M", -1, 0},
      {"xterm-256color", "\033[24;5~", 0, 0x8A}, {"xterm-256color", "\033[<0;3;4M", -1, 0},
      {"xterm-256color", "\033OH", 0, 0x47},  {"screen", "\033[1~", 0, 0x47},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.term) + " " + testing::PrintToString(std::string(c.bytes)));
    ASSERT_TRUE(platform::openKeyDecoder(-1, c.term, true));
    platform::pushKeyBytes(c.bytes);
    platform::InputEvent ev;
    platform::DecodeResult r = platform::nextInputEvent(ev, false);
    if (r == platform::DecodeResult::again) r = platform::nextInputEvent(ev, true);
    ASSERT_EQ(r, platform::DecodeResult::event);
    if (c.ch < 0) {
      EXPECT_EQ(ev.kind, platform::InputKind::mouse);
      EXPECT_EQ(ev.mouse.row, 4);
      EXPECT_EQ(ev.mouse.col, 3);
    } else {
      EXPECT_EQ(ev.kind, platform::InputKind::key);
      EXPECT_EQ(ev.key.ch, c.ch);
      EXPECT_EQ(ev.key.scan, c.scan);
    }
    platform::closeKeyDecoder();
  }
}

}  // namespace

namespace {

TEST(DecoderHostileInput, SequencesWithIntermediateBytesAreDropped) {
  // These crash libtermkey 0.22 when it is given them; the filter in front drops them and
  // the keys around them still arrive.
  for (const char* bad : {"\033[,Z", "\033[ Z", "\033[1;2,A", "\033[$A", "\033[/A", "\033[1 A"}) {
    SCOPED_TRACE(testing::PrintToString(std::string(bad)));
    ASSERT_TRUE(platform::openKeyDecoder(-1, "xterm", true));
    platform::pushKeyBytes(std::string("a") + bad + "\033OP");
    platform::InputEvent ev;
    ASSERT_EQ(platform::nextInputEvent(ev, false), platform::DecodeResult::event);
    EXPECT_EQ(ev.key.ch, 'a');
    ASSERT_EQ(platform::nextInputEvent(ev, false), platform::DecodeResult::event);
    EXPECT_EQ(ev.key.scan, 0x3B);
    EXPECT_NE(platform::nextInputEvent(ev, true), platform::DecodeResult::event);
    platform::closeKeyDecoder();
  }
}

TEST(DecoderHostileInput, SequencesSplitAcrossReads) {
  ASSERT_TRUE(platform::openKeyDecoder(-1, "xterm", true));
  platform::InputEvent ev;
  platform::pushKeyBytes("\033[2");
  EXPECT_EQ(platform::nextInputEvent(ev, false), platform::DecodeResult::again);
  platform::pushKeyBytes("4;5~");
  ASSERT_EQ(platform::nextInputEvent(ev, false), platform::DecodeResult::event);
  EXPECT_EQ(ev.key.scan, 0x8A);
  // An unfinished sequence forced by the wait comes out as Alt+[ and the characters.
  platform::pushKeyBytes("\033[1");
  EXPECT_EQ(platform::nextInputEvent(ev, false), platform::DecodeResult::again);
  ASSERT_EQ(platform::nextInputEvent(ev, true), platform::DecodeResult::event);
  platform::closeKeyDecoder();
}

}  // namespace

namespace {

TEST(DecoderHostileInput, BrokenSequencesAndStrayBytesFoundByFuzzing) {
  // Each once crashed the decoder: 8-bit CSI, a sequence broken by ESC, a stray byte between
  // an ESC and a sequence.
  for (const char* bad : {"\x9b*F", "\033[\033+A", "\033\xbb[%D", "\033\033[ ,X[%D", "\033\033\033[\x86[%D",
                          "\033[666666333532333353227u", "\033[27;5;99999999~"}) {
    SCOPED_TRACE(testing::PrintToString(std::string(bad)));
    ASSERT_TRUE(platform::openKeyDecoder(-1, "xterm", true));
    platform::pushKeyBytes(bad);
    platform::InputEvent ev;
    for (int i = 0; i < 20 && platform::nextInputEvent(ev, true) == platform::DecodeResult::event; ++i) {
    }
    platform::closeKeyDecoder();
  }
}

}  // namespace

namespace {

// The characters of the key words decoded from bytes (extended keys as "<scan>").
std::string decodedKeys(const std::string& bytes) {
  std::string out;
  EXPECT_TRUE(platform::openKeyDecoder(-1, "xterm-256color", true));
  platform::pushKeyBytes(bytes);
  platform::InputEvent ev;
  for (bool force : {false, true}) {
    for (int i = 0; i < 64 && platform::nextInputEvent(ev, force) == platform::DecodeResult::event; ++i) {
      if (ev.kind == platform::InputKind::report) continue;  // an answer, not a key
      if (ev.kind == platform::InputKind::mouse) out += "<mouse>";
      else if (ev.key.ch != 0) out += static_cast<char>(ev.key.ch);
      else out += "<" + std::to_string(ev.key.scan) + ">";
    }
  }
  platform::closeKeyDecoder();
  return out;
}

TEST(DecoderHostileInput, NoTokenIsReadTogetherWithTheBytesAfterIt) {
  // The first killed the reader: termkey took "ESC [ 40;0 M" for an X10 mouse report, read
  // the next three bytes as its coordinates and then the 8-bit CSI "* F" after them. Every
  // sequence here is dropped whole or taken apart, and what follows it arrives as typed.
  struct Case {
    std::string_view bytes;
    const char* keys;
  } cases[] = {
      {"\x1b\x5b\x34\x30\x3b\x30\x4d\x1b\xdc\xdc\x9b\x2a\x46"
       "a", "*Fa"},
      {"\033[1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1Aa", "a"},  // more arguments than termkey holds
      {"\033[~a", "a"},                                     // a function key without its number
      {"\033[27;5~a", "a"},                                 // a modified character without it
      {"\033[;5ua", "a"},                                   // an empty code point
      {"\033[?1;2$ya", "a"},                                // a mode report nobody asked for
      {"\033[M!!!a", "<mouse>a"},                           // an X10 report takes three bytes
      {"\033[<0;3;4Ma", "<mouse>a"},
      {"\033[2;3;4;5Ma", "a"},
  };
  for (const Case& c : cases) {
    std::string bytes(c.bytes);
    SCOPED_TRACE(testing::PrintToString(bytes));
    EXPECT_EQ(decodedKeys(bytes), c.keys);
  }
}

TEST(DecoderReports, ModeReportsAreAnswersNotKeys) {
  // The terminal's answer about its margin mode comes in with the keys; only the exact shape
  // is an answer, and nothing of it becomes a key.
  struct Case {
    std::string_view bytes;
    int mode, value;  // the report, mode 0 for none
    const char* keys;
  } cases[] = {
      {"\033[?69;2$y", 69, 2, ""},       {"\033[?69;0$yq", 69, 0, "q"}, {"\033[?7;1$y", 7, 1, ""},
      {"\033[?69;5$y", 0, 0, ""},        {"\033[69;2$y", 0, 0, ""},     {"\033[?69;22$y", 0, 0, ""},
      {"\033[?69;2$zq", 0, 0, "q"},      {"\033[?;2$y", 0, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
    ASSERT_TRUE(platform::openKeyDecoder(-1, "xterm-256color", true));
    platform::pushKeyBytes(c.bytes);
    platform::ModeReport got;
    std::string keys;
    platform::InputEvent ev;
    for (bool force : {false, true})
      while (platform::nextInputEvent(ev, force) == platform::DecodeResult::event) {
        if (ev.kind == platform::InputKind::report) got = ev.report;
        else if (ev.kind == platform::InputKind::key) keys += static_cast<char>(ev.key.ch);
      }
    platform::closeKeyDecoder();
    EXPECT_EQ(got.mode, c.mode);
    EXPECT_EQ(got.value, c.value);
    EXPECT_EQ(keys, c.keys);
  }
}

}  // namespace
