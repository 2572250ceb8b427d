// Presenter: the bytes it composes, fed to an emulated terminal (libvterm), must show the video
// memory cell for cell, and cost nothing when nothing changed.
#include "platform/presenter.h"

#include <gtest/gtest.h>
#include <vterm.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/cp437.h"

namespace {

constexpr int ansiOf[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// An emulated terminal fed in-process.
struct Emulator {
  VTerm* vt = nullptr;
  VTermScreen* screen = nullptr;
  bool cursorVisible = true;
  Emulator(int rows, int cols) {
    vt = vterm_new(rows, cols);
    vterm_set_utf8(vt, 1);
    screen = vterm_obtain_screen(vt);
    static VTermScreenCallbacks cb{};
    cb.settermprop = [](VTermProp prop, VTermValue* val, void* user) {
      if (prop == VTERM_PROP_CURSORVISIBLE) static_cast<Emulator*>(user)->cursorVisible = val->boolean;
      return 1;
    };
    vterm_screen_set_callbacks(screen, &cb, this);
    vterm_screen_enable_altscreen(screen, 1);
    vterm_screen_reset(screen, 1);
  }
  ~Emulator() { vterm_free(vt); }
  void feed(const std::string& s) { vterm_input_write(vt, s.data(), s.size()); }
  VTermScreenCell cell(int row, int col) const {
    VTermScreenCell c{};
    vterm_screen_get_cell(screen, VTermPos{row - 1, col - 1}, &c);
    return c;
  }
  void cursor(int& row, int& col) const {
    VTermPos p;
    vterm_state_get_cursorpos(vterm_obtain_state(vt), &p);
    row = p.row + 1;
    col = p.col + 1;
  }
};

int indexOf(const VTermColor& c) {
  if (VTERM_COLOR_IS_DEFAULT_FG(&c) || VTERM_COLOR_IS_DEFAULT_BG(&c)) return -1;
  if (!VTERM_COLOR_IS_INDEXED(&c)) return -2;
  return c.indexed.idx;
}

int ansiIndex(int pc) { return ansiOf[pc & 7] + (pc & 8); }

struct Video {
  int rows, cols;
  std::vector<uint8_t> cells;
  Video(int r, int c) : rows(r), cols(c), cells(static_cast<std::size_t>(r * c * 2)) {
    for (std::size_t i = 0; i < cells.size(); i += 2) {
      cells[i] = ' ';
      cells[i + 1] = 7;
    }
  }
  void put(int row, int col, uint8_t ch, uint8_t attr) {
    std::size_t i = static_cast<std::size_t>(((row - 1) * cols + col - 1) * 2);
    cells[i] = ch;
    cells[i + 1] = attr;
  }
  uint8_t ch(int row, int col) const { return cells[static_cast<std::size_t>(((row - 1) * cols + col - 1) * 2)]; }
  uint8_t attr(int row, int col) const { return cells[static_cast<std::size_t>(((row - 1) * cols + col - 1) * 2 + 1)]; }
  platform::PresenterFrame frame() const {
    platform::PresenterFrame f;
    f.cells = cells;
    f.rows = rows;
    f.cols = cols;
    return f;
  }
  // Moves rows top..bottom, columns left..right (right 0: to the last), up by n (down for
  // n < 0), blanking the freed rows in attr.
  void shift(int top, int bottom, int n, uint8_t attr, int left = 1, int right = 0) {
    std::vector<uint8_t> copy = cells;
    if (right == 0) right = cols;
    for (int r = top; r <= bottom; ++r) {
      int from = r + n;
      for (int c = left; c <= right; ++c) {
        if (from >= top && from <= bottom) put(r, c, copy[static_cast<std::size_t>(((from - 1) * cols + c - 1) * 2)],
                                              copy[static_cast<std::size_t>(((from - 1) * cols + c - 1) * 2 + 1)]);
        else put(r, c, ' ', attr);
      }
    }
  }
};

// What a PC monochrome adapter shows for an attribute: a lit background is reverse video
// (black on it), foreground 1 underlines, bit 3 is bold; text in the colour of its
// background is invisible.
struct MonoLook {
  bool visible, reverse, bold, underline;
};
MonoLook monoLook(uint8_t a) {
  int fg = a & 7, bg = (a >> 4) & 7;
  MonoLook m{};
  m.reverse = bg != 0;
  m.visible = m.reverse ? fg == 0 : fg != 0;
  m.underline = !m.reverse && fg == 1;
  m.bold = !m.reverse && (a & 8) != 0;
  return m;
}

// The VT100's line-drawing pairs, as its terminfo entry lists them: no arrows, no block.
constexpr const char* vt100LineDrawing = "``aaffggjjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~";

// What the emulator shows for a VT100 line-drawing character (its DEC special graphics).
char32_t decGraphic(char name) {
  constexpr std::string_view names = "`afgjklmnqtuvwxyz{}~";
  constexpr std::u32string_view shown = U"\u25C6\u2592\u00B0\u00B1\u2518\u2510\u250C\u2514\u253C\u2500"
                                        U"\u251C\u2524\u2534\u252C\u2502\u2A7D\u2A7E\u03C0\u00A3\u00B7";
  std::size_t i = names.find(name);
  return i == std::string_view::npos ? U'?' : shown[i];
}

// What a VT100 shows for a byte outside a UTF-8 locale: its line drawing where it has the
// stand-in's piece, else the ASCII stand-in.
char32_t vt100Shows(uint8_t b) {
  platform::Cp437StandIn s = platform::cp437StandIn(b);
  if (s.lineDrawing != 0 && std::strchr(vt100LineDrawing, s.lineDrawing) != nullptr) return decGraphic(s.lineDrawing);
  return static_cast<unsigned char>(s.ascii);
}

char32_t unicodeShows(uint8_t b) { return b == 0 ? U' ' : platform::cp437ToUnicode(b); }

// Every cell of the emulated screen matches video memory: the glyph (as shows gives it), and
// the colours that show (a blank's foreground does not); on monochrome the renditions (a
// blank shows no boldness) and never a colour.
testing::AssertionResult matches(const Emulator& em, const Video& v, bool colour = true,
                                 char32_t (*shows)(uint8_t) = unicodeShows) {
  for (int r = 1; r <= v.rows; ++r)
    for (int c = 1; c <= v.cols; ++c) {
      VTermScreenCell cell = em.cell(r, c);
      uint8_t ch = v.ch(r, c), a = v.attr(r, c);
      char32_t wantCh = shows(ch);
      char32_t got = cell.chars[0] == 0 ? U' ' : cell.chars[0];
      if (!colour) {
        MonoLook m = monoLook(a);
        if (!m.visible) wantCh = U' ';
        auto at = [&] { return testing::AssertionFailure() << "at " << r << "," << c << " (attr " << int(a) << "): "; };
        if (got != wantCh) return at() << "char " << uint32_t(got) << " want " << uint32_t(wantCh);
        if (bool(cell.attrs.reverse) != m.reverse) return at() << "reverse " << cell.attrs.reverse;
        if ((cell.attrs.underline != 0) != m.underline) return at() << "underline " << cell.attrs.underline;
        if (wantCh != U' ' && bool(cell.attrs.bold) != m.bold) return at() << "bold " << cell.attrs.bold;
        if (indexOf(cell.fg) != -1 || indexOf(cell.bg) != -1) return at() << "a colour";
        continue;
      }
      if (got != wantCh)
        return testing::AssertionFailure() << "char at " << r << "," << c << ": " << uint32_t(got)
                                           << " want " << uint32_t(wantCh);
      if (indexOf(cell.bg) != ansiIndex(a >> 4))
        return testing::AssertionFailure() << "bg at " << r << "," << c << ": " << indexOf(cell.bg)
                                           << " want " << ansiIndex(a >> 4);
      if (wantCh != U' ' && indexOf(cell.fg) != ansiIndex(a & 15))
        return testing::AssertionFailure() << "fg at " << r << "," << c << ": " << indexOf(cell.fg)
                                           << " want " << ansiIndex(a & 15);
    }
  return testing::AssertionSuccess();
}

struct Presenter : testing::Test {
  void TearDown() override { platform::resetPresenter(); }
  std::string present(const platform::PresenterFrame& f) {
    std::string out;
    platform::presentFrame(f, out);
    return out;
  }
};

// Follows the presenter's output as a strict terminal would and names the first thing in it
// that terminals do not all do the same: a character written where the cursor's column is
// not known (after the last column, or after the right margin), and while left and right
// margins narrower than the screen are in force, erasing, the scroll controls, a relative
// move that a margin would stop, or a carriage return to a left margin not at column 1.
// Empty when there is none. The state carries over from frame to frame.
struct StrictTerminal {
  int rows = 25, cols = 80;
  int row = 1, col = 1;       // the cursor; col 0 when its column is not known
  int top = 1, bottom = 25;   // the scroll region
  int left = 0, right = 0;    // narrow margins, 0 when there are none
  bool marginMode = false;
  std::string follow(const std::string& out) {
    for (std::size_t i = 0; i < out.size(); ++i) {
      unsigned char b = static_cast<unsigned char>(out[i]);
      auto fault = [&](const char* what) { return std::string(what) + " at byte " + std::to_string(i); };
      bool narrow = left != 0;
      if (b == 0x1B && i + 1 < out.size() && out[i + 1] == '[') {
        std::size_t j = i + 2;
        while (j < out.size() && ((out[j] >= '0' && out[j] <= '9') || out[j] == ';' || out[j] == '?' || out[j] == '$')) ++j;
        if (j >= out.size()) break;
        std::string params = out.substr(i + 2, j - i - 2);
        char final = out[j];
        int n = params.empty() || params[0] == '?' ? 1 : std::max(1, std::atoi(params.c_str()));
        int second = params.find(';') != std::string::npos ? std::atoi(params.c_str() + params.find(';') + 1) : 0;
        i = j;
        if (!params.empty() && params[0] == '?') {
          if (params == "?69") marginMode = final == 'h';
          if (params == "?69" && final == 'l') left = right = 0;
          continue;
        }
        switch (final) {
          case 'H': row = params.empty() ? 1 : n, col = second > 0 ? second : 1; break;
          case 'C':
            if (col == 0) return fault("a relative move from an unknown column");
            if (narrow && col >= left && col <= right && col + n > right) return fault("CUF across the right margin");
            col = std::min(col + n, cols);
            break;
          case 'D':
            if (col == 0) return fault("a relative move from an unknown column");
            if (narrow && col >= left && col - n < left) return fault("CUB across the left margin");
            col = std::max(col - n, 1);
            break;
          case 'A': row = std::max(row - n, 1); break;
          case 'B': row = std::min(row + n, rows); break;
          case 'r':
            top = params.empty() ? 1 : n, bottom = second > 0 ? second : rows;
            row = col = 1;
            break;
          case 's':
            if (!marginMode) return fault("CSI s without the margin mode");
            left = params.empty() ? 0 : n, right = params.empty() ? 0 : second;
            if (left == 1 && right == cols) left = right = 0;
            row = col = 1;
            break;
          case 'K': case 'J': case 'X': case 'S': case 'T':
            if (narrow) return fault("erasing or scrolling inside margins");
            break;
          default: break;
        }
        continue;
      }
      if (b == 0x1B && i + 1 < out.size() && out[i + 1] == 'M') {
        if (row > top) --row;
        ++i;
        continue;
      }
      if (b == 0x1B && i + 2 < out.size() && (out[i + 1] == '(' || out[i + 1] == ')')) {
        i += 2;
        continue;
      }
      if (b == '\r') {
        if (narrow && left > 1) return fault("a carriage return to a left margin");
        col = 1;
        continue;
      }
      if (b == '\n') {
        if (row != bottom && row < rows) ++row;
        continue;
      }
      if (b < 0x20 || (b >= 0x80 && b < 0xC0)) continue;  // shifts; UTF-8 continuation bytes
      if (col == 0) return fault("a character where the column is not known");
      bool atEdge = col == cols || (narrow && col == right);
      col = atEdge ? 0 : col + 1;
    }
    return {};
  }
};

TEST_F(Presenter, RandomScreensAndScatteredChangesShowExactly) {
  // The same screens in colour and on monochrome, where the pen is a set of renditions that
  // the model must track exactly as the terminal does; and for a terminal that erases
  // characters in place and keeps left and right margins, with shifts of part of the width.
  for (bool colour : {true, false})
  for (bool xtermLike : {false, true}) {
    SCOPED_TRACE(colour ? "colour" : "monochrome");
    SCOPED_TRACE(xtermLike ? "erasing characters, margins" : "plain");
    std::mt19937 rng(7);
    Video v(25, 80);
    Emulator em(25, 80);
    platform::PresenterTerminal terminal;
    terminal.eraseChars = xtermLike;
    platform::initPresenter(25, 80, colour, false, true, terminal);
    platform::allowMargins(xtermLike);
    bool sawMargins = false;
    int pointerRow = 1, pointerCol = 1;
    StrictTerminal strict;
    auto present = [&](const platform::PresenterFrame& f) {
      std::string out = Presenter::present(f);
      sawMargins = sawMargins || out.find("\033[?69h") != std::string::npos;
      EXPECT_EQ(strict.follow(out), "");
      return out;
    };
    for (int r = 1; r <= 25; ++r)
      for (int c = 1; c <= 80; ++c) v.put(r, c, static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng()));
    std::string first = present(v.frame());
    em.feed(first);
    ASSERT_TRUE(matches(em, v, colour));
    EXPECT_LT(first.size(), 26000u);
    EXPECT_EQ(present(v.frame()), "") << "an unchanged screen costs nothing";
    for (int round = 0; round < 200; ++round) {
      int changes = static_cast<int>(rng() % 40);
      for (int k = 0; k < changes; ++k)
        v.put(static_cast<int>(rng() % 25) + 1, static_cast<int>(rng() % 80) + 1, static_cast<uint8_t>(rng()),
              static_cast<uint8_t>(rng()));
      if (round % 10 == 5) {
        // A new page of text: rows rewritten with lines of any length over blank tails.
        for (int r = 1; r <= 25; ++r) {
          int len = static_cast<int>(rng() % 80);
          for (int c = 1; c <= 80; ++c)
            v.put(r, c, c <= len ? static_cast<uint8_t>('a' + rng() % 26) : ' ',
                  static_cast<uint8_t>(round % 20 == 5 ? (colour ? 0x1E : 0x70) : 0x07));
        }
        std::string out = present(v.frame());
        em.feed(out);
        ASSERT_TRUE(matches(em, v, colour)) << "page in round " << round;
        if (colour) {
          EXPECT_NE(out.find("\033[J"), std::string::npos) << "a new page is erased first";
        }
      }
      if (round % 7 == 0 || (xtermLike && round % 7 == 3)) {
        int top = static_cast<int>(rng() % 20) + 1, bottom = top + static_cast<int>(rng() % (26 - top));
        int n = static_cast<int>(rng() % 3) + 1;
        if (rng() % 2) n = -n;
        // A window's band: part of the width, often from the left edge as a text window's.
        int left = 1, right = 80;
        if (round % 7 == 3) {
          left = rng() % 2 ? 1 : static_cast<int>(rng() % 40) + 1;
          right = left + static_cast<int>(rng() % static_cast<unsigned>(81 - left));
        }
        v.shift(top, bottom, n, static_cast<uint8_t>(rng()), left, right);
        platform::noteRowShift(top, bottom, n, left, right);
        // And a line written into the band as a text view does, sometimes to the margin.
        int row = n > 0 ? bottom : top, len = static_cast<int>(rng() % static_cast<unsigned>(right - left + 2));
        for (int c = left; c < left + len; ++c) v.put(row, c, static_cast<uint8_t>('a' + rng() % 26), 0x1E);
      }
      platform::PresenterFrame f = v.frame();
      f.cursorVisible = round % 3 != 0;
      f.cursorRow = static_cast<int>(rng() % 25) + 1;
      f.cursorCol = static_cast<int>(rng() % 80) + 1;
      // The mouse pointer now and then, staying put or moving, over the shifted rows too.
      Video seen = v;
      if (round % 4 != 0) {
        if (round % 4 == 1) pointerRow = static_cast<int>(rng() % 25) + 1, pointerCol = static_cast<int>(rng() % 80) + 1;
        f.pointerShown = true;
        f.pointerRow = pointerRow;
        f.pointerCol = pointerCol;
        f.screenMask = 0xFFFF;
        f.cursorMask = 0xF700;
        uint16_t w = static_cast<uint16_t>((v.ch(pointerRow, pointerCol) | v.attr(pointerRow, pointerCol) << 8) ^ 0xF700);
        seen.put(pointerRow, pointerCol, static_cast<uint8_t>(w & 0xFF), static_cast<uint8_t>(w >> 8));
      }
      std::string out = present(f);
      em.feed(out);
      ASSERT_TRUE(matches(em, seen, colour)) << "round " << round;
    }
    EXPECT_EQ(sawMargins, xtermLike);
    platform::resetPresenter();
  }
}

TEST_F(Presenter, OneChangedCellCostsAFewBytes) {
  Video v(25, 80);
  Emulator em(25, 80);
  platform::initPresenter(25, 80, true, false);
  em.feed(present(v.frame()));
  struct Case {
    int row, col;
    uint8_t ch, attr;
  } cases[] = {{12, 40, 'x', 0x1E}, {25, 80, 0xDB, 0x4F}, {1, 1, 0x01, 0x07}, {12, 41, 'y', 0x1E}};
  for (const Case& c : cases) {
    v.put(c.row, c.col, c.ch, c.attr);
    std::string out = present(v.frame());
    em.feed(out);
    EXPECT_LE(out.size(), 20u) << c.row << "," << c.col;
    EXPECT_TRUE(matches(em, v));
  }
}

TEST_F(Presenter, FullRowsCostOnlyTheirText) {
  // Rows that reach the last column: the next row is reached with a carriage return and a
  // line feed, not an absolute move.
  Video v(25, 80);
  Emulator em(25, 80);
  platform::initPresenter(25, 80, true, false);
  em.feed(present(v.frame()));
  for (int r = 3; r <= 12; ++r)
    for (int c = 1; c <= 80; ++c) v.put(r, c, static_cast<uint8_t>('a' + (r + c) % 26), 0x07);
  std::string out = present(v.frame());
  em.feed(out);
  EXPECT_TRUE(matches(em, v));
  EXPECT_LE(out.size(), 10u * 80 + 9 * 2 + 8) << testing::PrintToString(out.substr(0, 200));
}

TEST_F(Presenter, PagesOfWordsOverPagesOfWords) {
  // A text window paged as the reader pages it: rows of words from a few, so that many cells
  // of the new page already show what it wants (spaces, letters) and are written over or
  // moved past within a row; short rows leave tails to blank, a bar in the last columns
  // stays. Every cell, its colours and the cursor must be right after each page, and the
  // bytes stay near the text's own.
  static const char* words[] = {"a", "to", "the", "of", "frame", "text", "marks", "button"};
  for (bool eraseChars : {false, true}) {
    SCOPED_TRACE(eraseChars ? "erasing characters" : "plain");
    std::mt19937 rng(11);
    Video v(25, 80);
    Emulator em(25, 80);
    platform::PresenterTerminal terminal;
    terminal.eraseChars = eraseChars;
    platform::initPresenter(25, 80, true, false, true, terminal);
    em.feed(present(v.frame()));
    for (int page = 0; page < 30; ++page) {
      Video before = v;
      std::size_t text = 0;
      for (int r = 2; r <= 24; ++r) {
        std::string line;
        std::size_t len = rng() % 6 == 0 ? 0 : 5 + rng() % 70;
        while (line.size() < len) line += std::string(line.empty() ? "" : " ") + words[rng() % 8];
        line.resize(std::min<std::size_t>(line.size(), 77));
        text += line.size();
        for (int c = 1; c <= 77; ++c)
          v.put(r, c, c <= static_cast<int>(line.size()) ? static_cast<uint8_t>(line[static_cast<std::size_t>(c - 1)]) : ' ', 0x1F);
        v.put(r, 79, r == 2 + page % 23 ? 0xDB : 0xB1, 0x17);
      }
      platform::PresenterFrame f = v.frame();
      f.cursorVisible = true;
      f.cursorRow = 2 + page % 23;
      f.cursorCol = 1 + page % 40;
      std::string out = present(f);
      em.feed(out);
      ASSERT_TRUE(matches(em, v)) << "page " << page;
      int row, col;
      em.cursor(row, col);
      EXPECT_EQ(row, f.cursorRow);
      EXPECT_EQ(col, f.cursorCol);
      // Without erasing in place, blank tails are written over (an erase to the end of the
      // line would take the bar with it). The first page draws the bar as well.
      if (page == 0) continue;
      std::size_t changed = 0;
      for (std::size_t i = 0; i < v.cells.size(); i += 2)
        changed += v.cells[i] != before.cells[i] || v.cells[i + 1] != before.cells[i + 1] ? 1 : 0;
      EXPECT_LE(out.size(), (eraseChars ? text : changed) + 23 * 12 + 60) << "page " << page;
    }
    platform::resetPresenter();
  }
}

TEST_F(Presenter, CursorPositionAndVisibility) {
  Video v(25, 80);
  Emulator em(25, 80);
  platform::initPresenter(25, 80, true, false);
  platform::PresenterFrame f = v.frame();
  f.cursorVisible = true;
  f.cursorRow = 10;
  f.cursorCol = 33;
  em.feed(present(f));
  int r, c;
  em.cursor(r, c);
  EXPECT_EQ(r, 10);
  EXPECT_EQ(c, 33);
  EXPECT_TRUE(em.cursorVisible);
  f.cursorVisible = false;
  em.feed(present(f));
  EXPECT_FALSE(em.cursorVisible);
  EXPECT_EQ(present(f), "");
}

TEST_F(Presenter, PointerCellShowsWithItsColoursChanged) {
  Video v(25, 80);
  v.put(5, 6, 'A', 0x07);
  Emulator em(25, 80);
  platform::initPresenter(25, 80, true, false);
  platform::PresenterFrame f = v.frame();
  f.pointerShown = true;
  f.pointerRow = 5;
  f.pointerCol = 6;
  f.screenMask = 0xFFFF;
  f.cursorMask = 0xF700;
  em.feed(present(f));
  VTermScreenCell cell = em.cell(5, 6);
  EXPECT_EQ(cell.chars[0], U'A');
  EXPECT_EQ(indexOf(cell.fg), 0);       // 7 xor 7 = black
  EXPECT_EQ(indexOf(cell.bg), 15);      // 0 xor F = white
  f.pointerShown = false;
  em.feed(present(f));
  EXPECT_TRUE(matches(em, v));
}

TEST_F(Presenter, MonochromeRenditions) {
  Video v(25, 80);
  v.put(1, 1, 'n', 0x07);
  v.put(1, 2, 'r', 0x70);
  v.put(1, 3, 'b', 0x0F);
  v.put(1, 4, 'u', 0x01);
  v.put(1, 5, 'i', 0x00);
  v.put(1, 6, 'n', 0x07);
  Emulator em(25, 80);
  platform::initPresenter(25, 80, false, false);
  std::string out = present(v.frame());
  em.feed(out);
  EXPECT_EQ(out.find("\033[3"), std::string::npos) << "no colour controls";
  struct Case {
    int col;
    char32_t ch;
    bool reverse, bold, underline;
  } cases[] = {{1, U'n', false, false, false}, {2, U'r', true, false, false}, {3, U'b', false, true, false},
               {4, U'u', false, false, true},  {5, U' ', false, false, false}, {6, U'n', false, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.col);
    VTermScreenCell cell = em.cell(1, c.col);
    EXPECT_EQ(cell.chars[0] == 0 ? U' ' : cell.chars[0], c.ch);
    EXPECT_EQ(bool(cell.attrs.reverse), c.reverse);
    EXPECT_EQ(bool(cell.attrs.bold), c.bold);
    EXPECT_EQ(cell.attrs.underline != 0, c.underline);
    EXPECT_EQ(indexOf(cell.fg), -1);
  }
}

TEST_F(Presenter, ScrollingUsesTheTerminalsScrollRegion) {
  Video v(25, 80);
  Emulator em(25, 80);
  platform::initPresenter(25, 80, true, false);
  auto line = [](int n) { return "Line " + std::to_string(n) + " of a text that scrolls in its window, with words."; };
  for (int r = 2; r <= 24; ++r)
    for (std::size_t k = 0; k < line(r).size(); ++k) v.put(r, static_cast<int>(k) + 1, static_cast<uint8_t>(line(r)[k]), 0x1E);
  em.feed(present(v.frame()));
  // The band of rows 2..24 moves up by one and a new line comes in at the bottom.
  v.shift(2, 24, 1, 0x1E);
  for (std::size_t k = 0; k < line(99).size(); ++k) v.put(24, static_cast<int>(k) + 1, static_cast<uint8_t>(line(99)[k]), 0x1E);
  platform::noteRowShift(2, 24, 1);
  std::string out = present(v.frame());
  em.feed(out);
  EXPECT_TRUE(matches(em, v));
  EXPECT_NE(out.find("\033[2;24r"), std::string::npos);
  EXPECT_LT(out.size(), line(99).size() + 30);
  // Down again by one, with the same region: no new region control.
  v.shift(2, 24, -1, 0x1E);
  platform::noteRowShift(2, 24, -1);
  out = present(v.frame());
  em.feed(out);
  EXPECT_TRUE(matches(em, v));
  EXPECT_EQ(out.find('r'), std::string::npos) << testing::PrintToString(out);
}

TEST_F(Presenter, IndexScrollingForTerminalsWithoutScrollControls) {
  Video v(25, 80);
  Emulator em(25, 80);
  platform::initPresenter(25, 80, true, true);
  for (int r = 1; r <= 25; ++r) v.put(r, 3, static_cast<uint8_t>('A' + r), 0x07);
  em.feed(present(v.frame()));
  for (int n : {1, -2, 3}) {
    v.shift(1, 25, n, 0x07);
    platform::noteRowShift(1, 25, n);
    std::string out = present(v.frame());
    em.feed(out);
    EXPECT_TRUE(matches(em, v)) << n;
    EXPECT_EQ(out.find('S'), std::string::npos);
  }
}

TEST_F(Presenter, WithoutBackgroundEraseColoursAreOnlyPainted) {
  std::mt19937 rng(9);
  Video v(25, 80);
  Emulator em(25, 80);
  platform::initPresenter(25, 80, true, false, false);
  em.feed(present(v.frame()));
  for (int round = 0; round < 30; ++round) {
    for (int r = 1; r <= 25; ++r) {
      int len = static_cast<int>(rng() % 80);
      for (int c = 1; c <= 80; ++c) v.put(r, c, c <= len ? 'x' : ' ', round % 2 ? 0x1E : 0x07);
    }
    if (round % 3 == 0) {
      v.shift(2, 20, 1, 0x1E);
      platform::noteRowShift(2, 20, 1);
    }
    std::string out = present(v.frame());
    em.feed(out);
    ASSERT_TRUE(matches(em, v)) << round;
    EXPECT_EQ(out.find("\033[K"), std::string::npos);
    EXPECT_EQ(out.find("\033[J"), std::string::npos);
  }
}

TEST_F(Presenter, TerminalSmallerOrLargerThanVideoMemory) {
  Video v(25, 80);
  for (int r = 1; r <= 25; ++r)
    for (int c = 1; c <= 80; ++c) v.put(r, c, 'x', 0x1F);
  {
    Emulator em(10, 30);
    platform::initPresenter(10, 30, true, false);
    platform::PresenterFrame f = v.frame();
    f.cursorVisible = true;
    f.cursorRow = 20;  // off the terminal: hidden
    em.feed(present(f));
    EXPECT_EQ(em.cell(10, 30).chars[0], U'x');
    EXPECT_FALSE(em.cursorVisible);
  }
  {
    Emulator em(30, 100);
    platform::invalidatePresenter(30, 100);
    em.feed(present(v.frame()));
    EXPECT_TRUE(matches(em, v));
    EXPECT_EQ(em.cell(30, 100).chars[0], 0u);
    EXPECT_EQ(indexOf(em.cell(30, 100).bg), 0);
  }
}

TEST_F(Presenter, OutsideUtf8EveryCellIsOneByteOfTheSameShape) {
  // A terminal that switches its line drawing by designating it, and a VT100, which shifts
  // into it once enabled and cannot hide its cursor. Text between line-drawing pieces must
  // come out as text ('q' is a horizontal line in the other set).
  platform::PresenterTerminal designating;
  designating.utf8 = false;
  designating.lineDrawing = vt100LineDrawing;
  designating.lineDrawingOn = "\033(0";
  designating.lineDrawingOff = "\033(B";
  platform::PresenterTerminal vt100 = designating;
  vt100.lineDrawingOn = "\x0E";
  vt100.lineDrawingOff = "\x0F";
  vt100.lineDrawingEnable = "\033(B\033)0";
  vt100.hideCursor = vt100.showCursor = "";
  platform::PresenterTerminal asciiOnly;
  asciiOnly.utf8 = false;
  for (const platform::PresenterTerminal* term : {&designating, &vt100, &asciiOnly}) {
    SCOPED_TRACE(term == &designating ? "designating" : term == &vt100 ? "shifting" : "ASCII only");
    auto shows = term == &asciiOnly ? [](uint8_t b) -> char32_t { return static_cast<unsigned char>(platform::cp437StandIn(b).ascii); }
                                    : vt100Shows;
    std::mt19937 rng(11);
    Video v(25, 80);
    Emulator em(25, 80);
    platform::initPresenter(25, 80, true, false, true, *term);
    for (int r = 1; r <= 25; ++r)
      for (int c = 1; c <= 80; ++c) v.put(r, c, static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng()));
    std::string all;
    for (int round = 0; round < 60; ++round) {
      platform::PresenterFrame f = v.frame();
      f.cursorVisible = round % 2 == 0;
      f.cursorRow = 1 + round % 25;
      std::string out = present(f);
      all += out;
      em.feed(out);
      ASSERT_TRUE(matches(em, v, true, shows)) << "round " << round;
      // A run of box pieces with letters that are pieces in the other set, then scattered changes.
      int r = static_cast<int>(rng() % 25) + 1;
      const char* mixed = "\xC9\xCDq\xCD\xBBxlkj\xB3m\x11\x1E";
      for (int k = 0; mixed[k] != 0; ++k) v.put(r, 10 + k, static_cast<uint8_t>(mixed[k]), 0x1F);
      for (int k = static_cast<int>(rng() % 40); k > 0; --k)
        v.put(static_cast<int>(rng() % 25) + 1, static_cast<int>(rng() % 80) + 1, static_cast<uint8_t>(rng()),
              static_cast<uint8_t>(rng()));
      if (round % 7 == 3) {
        v.shift(3, 20, 2, 0x1E);
        platform::noteRowShift(3, 20, 2);
      }
    }
    for (unsigned char b : all) ASSERT_LT(b, 0x80) << "only 7-bit bytes";
    if (term->hideCursor.empty()) {
      EXPECT_EQ(all.find("\033[?25"), std::string::npos) << "no cursor controls the terminal lacks";
    }
    if (term == &asciiOnly) {
      EXPECT_EQ(all.find("\033("), std::string::npos);
    }
    platform::resetPresenter();
  }
}

}  // namespace
