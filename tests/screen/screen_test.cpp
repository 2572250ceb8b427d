// Screen and keyboard: attributes, drawing into video memory, bounds, and key codes from the
// bytes a terminal sends.
#include "screen/screen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/keys.h"
#include "screen/keycodes.h"

namespace {

// Each test starts with a fresh 25 x 80 colour screen without a terminal, and checks drawing by
// reading cells back with charAt and attrAt.
struct Screen : testing::Test {
  void SetUp() override { screen::initScreenDetached(25, 80, true); }
  void TearDown() override { screen::resetScreen(); }
  // Returns n cells as raw code page 437 bytes, trailing blanks included. Rows and columns count
  // from 1.
  static std::string rowText(int row, int col, int n) {
    std::string s;
    for (int c = col; c < col + n; ++c) s += static_cast<char>(screen::charAt(row, c));
    return s;
  }
};

TEST_F(Screen, ColourDisplayKeepsAttributes) {
  EXPECT_EQ(screen::displayKind(), 6);
  EXPECT_EQ(screen::screenRows(), 25);
  EXPECT_EQ(screen::screenColumns(), 80);
  EXPECT_EQ(screen::screenAttr(0xCE), 0xCE);
  // An attribute is background * 16 + foreground, and makeAttr takes the foreground first: 1 * 16
  // + 14 = 0x1E.
  EXPECT_EQ(screen::makeAttr(14, 1), 0x1E);
  EXPECT_EQ(screen::foreground(0x1E), 14);
  EXPECT_EQ(screen::background(0x1E), 1);
}

TEST_F(Screen, MonochromeAttributes) {
  // SetUp leaves kind 6, which keeps attributes as they are, so the kind must change before the
  // map applies. Several colours then share a result: 0x1F, 0x7F and 0x70 all give 0x70.
  screen::setDisplayKind(5);
  struct Case {
    int in, out;
  } cases[] = {{0x02, 0x07}, {0x00, 0x00}, {0x1F, 0x70}, {0xCE, 0x07}, {0x7F, 0x70}, {0xF7, 0x77}, {0x70, 0x70}, {0x07, 0x07}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(screen::screenAttr(c.in), c.out);
  }
  // Drawing goes through the map.
  screen::writeText(3, 3, 0x1F, "x");
  EXPECT_EQ(screen::attrAt(3, 3), 0x70);
  // A replaced entry of the map is used.
  screen::setMonoMap(2, 15);
  EXPECT_EQ(screen::screenAttr(0x02), 0x0F);
}

TEST_F(Screen, ColourNames) {
  struct Case {
    const char* name;
    int n;
  } cases[] = {{"lightgray", 7}, {"white", 15}, {"light", -1}, {"BLACK", 0}, {"LightMagenta", 13}, {"", -1}, {"yellowish", -1}};
  // Case does not matter but the whole name must match: "light" begins several names and
  // "yellowish" runs past one, and both give -1.
  for (const Case& c : cases) EXPECT_EQ(screen::colourNumber(c.name), c.n) << c.name;
  // Names come back cut to 8 characters, so LIGHTGRAY loses its last letter. A number past 15
  // gives an empty name.
  EXPECT_EQ(screen::colourName(7), "LIGHTGRA");
  EXPECT_EQ(screen::colourName(16), "");
}

TEST_F(Screen, WriteCentredColumn) {
  // The arguments are the row, then the left and right columns. The text starts at (1 + 80 - 1 -
  // 10) div 2 + 1 = 36.
  screen::writeCentred(5, 1, 80, 0x07, "0123456789");
  EXPECT_EQ(screen::charAt(5, 36), '0');
  EXPECT_EQ(screen::charAt(5, 35), ' ');
  screen::writeCentred(6, 10, 20, 0x07, "abc");  // (10 + 20 - 1 - 3) div 2 + 1 = 14
  EXPECT_EQ(rowText(6, 14, 3), "abc");
}

TEST_F(Screen, DrawBoxStyles) {
  // Row, column, height and width come first, then the interior attribute, the border attribute
  // and the style. The box covers rows 2 to 4 and columns 3 to 5, so 3,4 is its only interior
  // cell.
  screen::drawBox(2, 3, 3, 3, 0x1E, 0x4F, 2);
  EXPECT_EQ(rowText(2, 3, 3), "\xDA\xC4\xBF");
  EXPECT_EQ(rowText(3, 3, 3), "\xB3 \xB3");
  EXPECT_EQ(rowText(4, 3, 3), "\xC0\xC4\xD9");
  EXPECT_EQ(screen::attrAt(2, 3), 0x4F);
  EXPECT_EQ(screen::attrAt(3, 4), 0x1E);
  // Style 0, or a height of 1, fills the whole area with blanks in the interior attribute.
  screen::writeText(10, 1, 0x07, "xxxx");
  // The height of 1 overrides style 3: no border is drawn, its attribute 0x4F is not used, and the
  // old text is blanked.
  screen::drawBox(10, 1, 1, 4, 0x30, 0x4F, 3);
  EXPECT_EQ(rowText(10, 1, 4), "    ");
  EXPECT_EQ(screen::attrAt(10, 4), 0x30);
  screen::drawBox(12, 1, 4, 6, 0x30, 0x4F, 3);
  EXPECT_EQ(rowText(12, 1, 6), "\xC9\xCD\xCD\xCD\xCD\xBB");
  EXPECT_EQ(rowText(15, 1, 6), "\xC8\xCD\xCD\xCD\xCD\xBC");
}

TEST_F(Screen, WritesStayInsideVideoMemory) {
  // Text runs on into the next line, and stops at the last cell.
  screen::writeText(1, 79, 0x07, "abcd");
  EXPECT_EQ(rowText(1, 79, 2), "ab");
  EXPECT_EQ(rowText(2, 1, 2), "cd");
  // Only two cells are left before the end of the screen, so the z is dropped and does not wrap
  // round to the top.
  screen::writeText(25, 79, 0x07, "xyz");
  EXPECT_EQ(rowText(25, 79, 2), "xy");
  // Whatever the caller passes, nothing lands outside (the sanitizer watches the array).
  screen::writeText(-5, -5, 0x07, std::string(600, 'q'));
  // Of those, the 114 that land from the first cell on are written.
  EXPECT_EQ(rowText(1, 1, 1), "q");
  EXPECT_EQ(rowText(2, 33, 3), "qq ");
  screen::writeText(30000, 30000, 0x07, "q");
  // The area spans rows -10 to 89 and columns -10 to 189, so it is cut down to the whole screen
  // and the last cell is filled as well.
  screen::fillArea(-10, -10, 100, 200, 0x12, 'f');
  EXPECT_EQ(screen::charAt(25, 80), 'f');
  EXPECT_EQ(screen::attrAt(25, 80), 0x12);
  // These calls have no expectations of their own; they reach past the edges so that a stray
  // access would be caught.
  screen::paintArea(20, 70, 1000, 1000, 0x34);
  screen::drawBox(-3, 75, 50, 50, 0x07, 0x07, 3);
  screen::scrollArea(24, 1, 10, 500, 0x07, 1);
  screen::shiftArea(-100, -100, 1000, 1000, 7, 0x07);
  // A 5 x 5 area needs 50 bytes and the buffer has 3, so both the read and the write have to stop
  // at the buffer's end.
  std::vector<uint8_t> small(3);
  screen::readArea(1, 1, 5, 5, small);
  screen::writeArea(1, 1, 5, 5, small);
  screen::writeCell(0, 0, 7, 'z');
  // Reading outside the screen gives 0, which differs from the blank (32) of an empty cell.
  EXPECT_EQ(screen::charAt(0, 0), 0);
  EXPECT_EQ(screen::charAt(26, 1), 0);
}

TEST_F(Screen, NegativeAttributeKeepsTheColours) {
  screen::fillArea(1, 1, 2, 10, 0x1E, 'a');
  // An attribute of -1 changes the characters and leaves each cell's colours alone. For paintArea,
  // which sets only colours, it means no change at all.
  screen::writeText(1, 1, -1, "zz");
  EXPECT_EQ(rowText(1, 1, 3), "zza");
  EXPECT_EQ(screen::attrAt(1, 1), 0x1E);
  screen::fillArea(2, 1, 1, 2, -1, 'y');
  EXPECT_EQ(screen::attrAt(2, 2), 0x1E);
  screen::paintArea(2, 1, 1, 2, -1);
  EXPECT_EQ(screen::attrAt(2, 2), 0x1E);
}

TEST_F(Screen, AreasSaveAndRestore) {
  screen::writeText(5, 10, 0x1E, "hello");
  // Two rows of three cells, each a character byte followed by its attribute byte. The second row
  // therefore starts at byte 3 * 2 = 6, which is the blank at 6,10.
  std::vector<uint8_t> buf(2 * 3 * 2);
  screen::readArea(5, 10, 2, 3, buf);
  EXPECT_EQ(buf[0], 'h');
  EXPECT_EQ(buf[1], 0x1E);
  EXPECT_EQ(buf[6], ' ');
  screen::clearArea(5, 10, 2, 3, 0x40);
  EXPECT_EQ(screen::attrAt(5, 10), 0x40);
  screen::writeArea(5, 10, 2, 3, buf);
  // The saved area held only "hel"; "lo" lies to its right and was never cleared.
  EXPECT_EQ(rowText(5, 10, 5), "hello");
  EXPECT_EQ(screen::attrAt(5, 11), 0x1E);
}

TEST_F(Screen, ScrollAreaBothWays) {
  for (int r = 1; r <= 5; ++r) screen::writeText(r, 1, 0x07, std::string(3, static_cast<char>('0' + r)));
  screen::writeText(2, 4, 0x07, "!");  // outside the columns that move
  // The height of 3 counts the rows that move, and the scroll touches one row more, the one left
  // blank. Afterwards rows 1 to 5 read 111, 333, 444, 555 and blank.
  screen::scrollArea(2, 1, 3, 3, 0x20, 1);  // rows 3..5 move up onto 2..4, row 5 blanked
  EXPECT_EQ(rowText(1, 1, 4), "111 ");
  EXPECT_EQ(rowText(2, 1, 4), "333!");
  EXPECT_EQ(rowText(4, 1, 3), "555");
  EXPECT_EQ(rowText(5, 1, 3), "   ");
  EXPECT_EQ(screen::attrAt(5, 1), 0x20);
  screen::scrollArea(1, 1, 2, 3, 0x30, 2);  // rows 1..2 move down onto 2..3, row 1 blanked
  EXPECT_EQ(rowText(1, 1, 3), "   ");
  // Going down, the lower row has to be copied first; starting from the top would put 111 on both
  // rows 2 and 3.
  EXPECT_EQ(rowText(2, 1, 3), "111");
  EXPECT_EQ(rowText(3, 1, 3), "333");
  EXPECT_EQ(rowText(4, 1, 3), "555");
}

TEST_F(Screen, CursorPositionColumnFirst) {
  // The column comes first here, unlike the drawing calls, which take the row first.
  screen::setCursorPos(12, 7);
  EXPECT_EQ(screen::cursorColumn(), 12);
  EXPECT_EQ(screen::cursorRow(), 7);
  screen::setCursorShape(0);
  EXPECT_EQ(screen::cursorShape(), 0);
}

TEST_F(Screen, ReadKeyboardCodes) {
  using namespace screen;
  // In the sequences a parameter of 2 means Shift, 3 Alt and 5 Ctrl. ESC before a letter is Alt
  // and gives the capital (ESC q is 'Q'), while a lone ESC is the Escape key. The UTF-8 bytes c3
  // bc become 0x81, the code page 437 code of that letter.
  struct Case {
    const char* bytes;
    int code;
  } cases[] = {
      {"\033OP", keyF1},            {"\033[24;5~", keyCtrlF12},     {"\033q", 'Q'},
      {"\033[Z", keyShiftTab},      {"\033[21~", keyF10},           {"\033[23~", keyF11},
      {"\033[1;2Q", keyShiftF2},    {"\033[23;2~", keyShiftF11},    {"\033[1;5S", keyCtrlF4},
      {"\033[1;3P", keyAltF1},      {"\033[24;3~", keyAltF12},      {"\033[H", keyHome},
      {"\033[A", keyLineUp},        {"\033[5~", keyPageUp},         {"\033[D", keyLeft},
      {"\033[E", keyCentre},        {"\033[C", keyRight},           {"\033[F", keyEnd},
      {"\033[B", keyLineDown},      {"\033[6~", keyPageDown},       {"\033[2~", keyInsert},
      {"\033[3~", keyDelete},       {"\033[1;5H", keyCtrlHome},     {"\033[1;5A", keyCtrlLineUp},
      {"\033[5;5~", keyCtrlPageUp}, {"\033[1;5D", keyCtrlLeft},     {"\033[1;5E", keyCtrlCentre},
      {"\033[1;5C", keyCtrlRight},  {"\033[1;5F", keyCtrlEnd},      {"\033[1;5B", keyCtrlLineDown},
      {"\033[6;5~", keyCtrlPageDown}, {"\033[2;5~", keyCtrlInsert}, {"\033[3;5~", keyCtrlDelete},
      {"\033[1;3H", keyAltHome},    {"\033[1;3A", keyAltLineUp},    {"\033[5;3~", keyAltPageUp},
      {"\033[1;3D", keyAltLeft},    {"\033[1;3C", keyAltRight},     {"\033[1;3F", keyAltEnd},
      {"\033[1;3B", keyAltLineDown}, {"\033[6;3~", keyAltPageDown}, {"\033[2;3~", keyAltInsert},
      {"\033[3;3~", keyAltDelete},  {"\033\033", keyAltEscape},     {"\033\177", keyAltBackspace},
      {"\033a", 'A'},               {"\033z", 'Z'},                 {"\0331", '1'},
      {"\033-", '-'},               {"\033=", '='},                 {"\r", keyEnter},
      {"\033", keyEscape},          {"\t", keyTab},                 {"\177", keyBackspace},
      {"\021", 17},                 {"\013", 11},                   {"x", 'x'},
      {"\xc3\xbc", 0x81},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
    platform::pushKeyBytes(c.bytes);
    EXPECT_TRUE(screen::keyPressed());
    EXPECT_EQ(screen::readKeyboard(), c.code);
    // No key may be waiting now: a byte left over from a sequence would be read as a key of its
    // own and upset the next case.
    EXPECT_FALSE(screen::keyPressed());
  }
  // With no input, readKeyboard on the detached screen returns 0 and does not wait.
  EXPECT_EQ(screen::readKeyboard(), 0) << "nothing pushed";
}

TEST_F(Screen, ExtendedKeyTable) {
  // Scan codes of letters, digits and signs give the character, and those without an entry, such
  // as 0x1A, come back unchanged. 0x0F and 0x9B both give 200, so callers cannot tell these two
  // keys apart.
  struct Case {
    int scan, code;
  } cases[] = {{0x72, 163}, {0x0D, 166}, {0x46, 167}, {0x37, 172}, {0x10, 'Q'}, {0x19, 'P'}, {0x1A, 0x1A},
               {0x26, 'L'}, {0x2C, 'Z'}, {0x32, 'M'}, {0x78, '1'}, {0x81, '0'}, {0x83, '='}, {0x33, 0x33},
               {0x85, 218}, {0x8C, 255}, {0x0F, 200}, {0x9B, 200}, {0x02, 0x02}};
  for (const Case& c : cases) EXPECT_EQ(screen::extendedKeyCode(static_cast<uint8_t>(c.scan)), c.code) << c.scan;
}

// Every other module compares keys by these names, so each must be the code of the key table.
TEST_F(Screen, KeyNamesAreTheTableCodes) {
  using namespace screen;
  const int singles[] = {keyCtrlPrtSc, keyCtrlPadMinus, keyCtrlPadPlus, keyAltEquals,
                         keyScan46,    keyScanA7,       keyScanA8,      keyAltEscape,
                         keyAltBackspace, keyAltPadStar, keyAltPadMinus, keyAltPadPlus};
  // The blocks follow each other without a gap: these twelve are 163 to 174, the cursor keys 175
  // to 207 and the function keys 208 to 255, the top of a byte. Inserting a key would shift all
  // that follow.
  for (int i = 0; i < 12; ++i) EXPECT_EQ(singles[i], 163 + i) << i;
  const int cursor[3][11] = {
      {keyCtrlHome, keyCtrlLineUp, keyCtrlPageUp, keyCtrlLeft, keyCtrlCentre, keyCtrlRight, keyCtrlEnd,
       keyCtrlLineDown, keyCtrlPageDown, keyCtrlInsert, keyCtrlDelete},
      {keyHome, keyLineUp, keyPageUp, keyLeft, keyCentre, keyRight, keyEnd, keyLineDown, keyPageDown, keyInsert,
       keyDelete},
      {keyAltHome, keyAltLineUp, keyAltPageUp, keyAltLeft, keyAltCentre, keyAltRight, keyAltEnd, keyAltLineDown,
       keyAltPageDown, keyAltInsert, keyAltDelete}};
  // The rows are Ctrl, plain and Alt, starting at 175, 186 and 197, in the same key order. Adding
  // or taking 11 therefore moves between the variants of a key: keyHome is keyCtrlHome + 11.
  for (int r = 0; r < 3; ++r)
    for (int i = 0; i < 11; ++i) EXPECT_EQ(cursor[r][i], 175 + 11 * r + i) << r << "/" << i;
  const int function[4][12] = {
      {keyF1, keyF2, keyF3, keyF4, keyF5, keyF6, keyF7, keyF8, keyF9, keyF10, keyF11, keyF12},
      {keyShiftF1, keyShiftF2, keyShiftF3, keyShiftF4, keyShiftF5, keyShiftF6, keyShiftF7, keyShiftF8, keyShiftF9,
       keyShiftF10, keyShiftF11, keyShiftF12},
      {keyCtrlF1, keyCtrlF2, keyCtrlF3, keyCtrlF4, keyCtrlF5, keyCtrlF6, keyCtrlF7, keyCtrlF8, keyCtrlF9,
       keyCtrlF10, keyCtrlF11, keyCtrlF12},
      {keyAltF1, keyAltF2, keyAltF3, keyAltF4, keyAltF5, keyAltF6, keyAltF7, keyAltF8, keyAltF9, keyAltF10,
       keyAltF11, keyAltF12}};
  for (int r = 0; r < 4; ++r)
    for (int i = 0; i < 12; ++i) EXPECT_EQ(function[r][i], 208 + 12 * r + i) << r << "/" << i;
  // keyAltLeft has this code too (175 + 22 + 3 = 200), so a switch cannot have a case for both
  // names.
  EXPECT_EQ(keyShiftTab, 200);
  // keyAltDelete is 207, the last code before the function keys begin at 208.
  EXPECT_FALSE(isFunctionKey(keyAltDelete));
  EXPECT_TRUE(isFunctionKey(keyF1));
  EXPECT_TRUE(isFunctionKey(keyAltF12));
}

TEST_F(Screen, WideModeOnlyOnEgaKinds) {
  // Kind 4 has no wide mode, so the toggle is ignored there without an error.
  screen::setDisplayKind(4);
  screen::toggleWideMode();
  EXPECT_FALSE(screen::wideMode());
  screen::setDisplayKind(6);
  // Gives the toggle something to clear; on a screen still blank the check below would prove
  // nothing.
  screen::writeText(1, 1, 0x1E, "x");
  screen::toggleWideMode();
  EXPECT_TRUE(screen::wideMode());
  EXPECT_EQ(screen::charAt(1, 1), ' ') << "cleared";
  EXPECT_EQ(screen::attrAt(1, 1), 7);
  screen::toggleWideMode();
  EXPECT_FALSE(screen::wideMode());
}

}  // namespace
