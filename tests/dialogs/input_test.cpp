/*
 * Checks the key queue that dialogs read from: the order and limit of pushed text, how keyboard
 * bytes join it, multi-key sequences, and the flags of each code. Input comes from pushCommand or,
 * for the keyboard, platform::pushKeyBytes, and is taken out again with readKey. keyFlags and
 * keyTyped tell about the key read last, so each test looks at them before it reads the next one.
 */
#include "dialogs/input.h"

#include "platform/keys.h"
#include "screen/keycodes.h"
#include "tests/dialogs/fixture.h"

#include <string>

namespace {

using Input = DialogTest;

TEST_F(Input, PushKeepsThePushedTextWholeAndTheQueueAtMost255) {
  dialogs::pushCommand(std::string(250, 'o'));
  // 10 new and 250 old characters make 260, so the last 5 of the old text are dropped and 245
  // remain.
  dialogs::pushCommand("0123456789");
  std::string q(dialogs::queueText());
  ASSERT_EQ(q.size(), 255u);
  EXPECT_EQ(q.substr(0, 10), "0123456789");
  EXPECT_EQ(q.substr(10), std::string(245, 'o'));
  // A push that alone fills the queue replaces it.
  dialogs::pushCommand(std::string(255, 'n'));
  EXPECT_EQ(dialogs::queueText(), std::string(255, 'n'));
}

TEST_F(Input, PushedTextRunsBeforeWhatWasQueuedAndLabelsBecomeCodes) {
  dialogs::pushCommand("ab");
  dialogs::pushCommand("~sF1~~cF5~");
  EXPECT_EQ(dialogs::readKey(), screen::keyShiftF1);
  EXPECT_TRUE(dialogs::keyFlags().functionKey);
  EXPECT_TRUE(dialogs::keyFlags().shift);
  EXPECT_EQ(dialogs::readKey(), screen::keyCtrlF5);
  EXPECT_EQ(dialogs::readKey(), 'a');
  EXPECT_EQ(dialogs::readKey(), 'b');
  // An empty queue here shows that each label became exactly one code, with no tilde or letter
  // left behind.
  EXPECT_FALSE(dialogs::inputAvailable());
}

TEST_F(Input, KeysAtTheKeyboardJoinTheQueueOnlyWhenItIsEmpty) {
  platform::pushKeyBytes("xy");
  dialogs::pushCommand("p");
  // Asking for input while the queue holds text must not pull in the keyboard's bytes; the next
  // line would then find more than p.
  EXPECT_TRUE(dialogs::inputAvailable());
  EXPECT_EQ(dialogs::queueText(), "p");
  EXPECT_EQ(dialogs::readKey(), 'p');
  EXPECT_FALSE(dialogs::keyTyped());
  // The queue is empty now, so this read takes both waiting bytes from the keyboard, returns x and
  // leaves y queued.
  EXPECT_EQ(dialogs::readKey(), 'x');
  EXPECT_TRUE(dialogs::keyTyped()) << "a key from the keyboard is told from pushed text";
  EXPECT_EQ(dialogs::queueText(), "y");
  // Pushed text goes in front of the y that was typed. The y must still count as typed when its
  // turn comes, so the origin belongs to the key and not to the queue as a whole.
  dialogs::pushCommand("q");
  EXPECT_EQ(dialogs::readKey(), 'q');
  EXPECT_FALSE(dialogs::keyTyped());
  EXPECT_EQ(dialogs::readKey(), 'y');
  EXPECT_TRUE(dialogs::keyTyped());
}

TEST_F(Input, TypedAheadCountsCopies) {
  // A count of 0 is not true by itself: with nothing queued the answer is false. For larger counts
  // the question is whether at least that many copies wait, so two returns satisfy 2 but not 3.
  EXPECT_FALSE(dialogs::typedAhead(screen::keyEnter, 0));
  dialogs::pushCommand("one\rtwo\r");
  struct Case {
    int k;
    bool expected;
  } cases[] = {{0, true}, {1, true}, {2, true}, {3, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.k);
    EXPECT_EQ(dialogs::typedAhead(screen::keyEnter, c.k), c.expected);
  }
  EXPECT_TRUE(dialogs::carriageReturnWaiting());
  // The return is removed with its line but not handed back; if it stayed, the next call would
  // give an empty line instead of two.
  EXPECT_EQ(dialogs::takeQueuedLine(), "one");
  EXPECT_EQ(dialogs::takeQueuedLine(), "two");
  EXPECT_FALSE(dialogs::typedAhead(screen::keyEnter, 0));
}

TEST_F(Input, SequencesMatchWhateverTheCaseOfTheirLaterKeys) {
  base::defineSequence(std::string(1, static_cast<char>(screen::keyLineUp)), "QF", false);  // a motion: text key
  base::defineSequence("N", "KN", true);      // not a motion
  struct Case {
    // The literals are split after the hexadecimal escape because F is a hexadecimal digit and
    // would otherwise be read as part of the number.
    const char* keys;
    int code;
    bool textKey;
  } cases[] = {
      {"\x11" "F", screen::keyLineUp, true},   // ^Q F
      {"\x11\x06", screen::keyLineUp, true},  // ^Q ^F
      {"\x11" "f", screen::keyLineUp, true},   // ^Q f: f AND 31 is ^F too
      {"\x0B" "N", 'N', false},
      {"\x11" "Z", 0x11, false},   // no match: the first key, the rest dropped
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    // The closing exclamation mark shows how much was consumed: it must be the next key whether
    // the sequence matched or its second key was dropped.
    dialogs::pushCommand(std::string(c.keys) + "!");
    EXPECT_EQ(dialogs::readKey(), c.code);
    EXPECT_EQ(dialogs::keyFlags().textKey, c.textKey);
    EXPECT_EQ(dialogs::readKey(), '!');
  }
}

TEST_F(Input, EachCodeRangeSetsItsFlags) {
  struct Case {
    int code;
    const char* flags;  // c control, s shift, e extended, t text key, a alt, f function key
  } cases[] = {
      {1, "c"},   {31, "c"},  {32, ""},   {'A', "s"},  {'Z', "s"},  {'a', ""},  // characters
      {128, "et"}, {129, "e"}, {140, "et"}, {146, "e"}, {147, ""},  // codes of no key
      {screen::keyCtrlHome, "ct"},      {screen::keyCtrlCentre, ""},  {screen::keyCtrlPageDown, "ct"},
      {screen::keyHome, "t"},           {screen::keyCentre, "t"},     {screen::keyInsert, "t"},
      {screen::keyDelete, "t"},         {screen::keyAltHome, "at"},   {screen::keyAltCentre, ""},
      {screen::keyAltPageDown, "at"},   {screen::keyAltInsert, ""},   {screen::keyF1, "f"},
      {screen::keyF12, "f"},            {screen::keyShiftF1, "sf"},   {screen::keyShiftF12, "sf"},
      {screen::keyCtrlF1, "cf"},        {screen::keyCtrlF12, "cf"},   {screen::keyAltF1, "af"},
      {screen::keyAltF12, "af"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    dialogs::pushCommand(std::string(1, static_cast<char>(c.code)));
    // Stops this test on a wrong code, since the flags would then describe some other key.
    ASSERT_EQ(dialogs::readKey(), c.code);
    const dialogs::KeyFlags& f = dialogs::keyFlags();
    std::string got;
    if (f.control) got += 'c';
    if (f.shift) got += 's';
    if (f.extended) got += 'e';
    if (f.textKey) got += 't';
    if (f.alt) got += 'a';
    if (f.functionKey) got += 'f';
    std::string want = c.flags;
    std::string wantSorted;
    // Puts the expected letters in the order in which got is built, so the table may list them
    // freely: at becomes ta, as t is tested before a.
    for (char k : std::string("csetaf"))
      if (want.find(k) != std::string::npos) wantSorted += k;
    EXPECT_EQ(got, wantSorted);
  }
}

// Both calls pass the same arguments. The first returns at once with the queued key; the second
// finds nothing, and key 0 marks the idle event.
TEST_F(Input, ReadEventGivesQueuedKeysAndTimesOutWhenAsked) {
  dialogs::pushCommand("k");
  EXPECT_EQ(dialogs::readEvent(false, true).key, 'k');
  // Nothing waiting: about a second later the idle event comes back empty.
  EXPECT_EQ(dialogs::readEvent(false, true).key, 0);
}

}  // namespace
