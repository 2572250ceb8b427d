// Presenter: a diff of the wanted screen against a model of what the terminal shows.
//
// The model (Emu) holds, for every terminal cell, its look: the character with the colours that
// matter (a blank's foreground does not), or "unknown"; the pen (current colours), the cursor
// position when known, whether the cursor is shown, and the scroll region. Every byte composed
// updates the model exactly as the terminal will, so that what is skipped really is on the
// screen. Cells of the terminal outside the video memory are kept blank in attribute 7.
//
// Outside a UTF-8 locale every character is one byte: ASCII, or a piece of the terminal's
// line-drawing set, which is switched in and out like a pen (the model knows which set is in).
#include "platform/presenter.h"

#include <algorithm>
#include <array>
#include <vector>

#include "platform/cp437.h"

namespace platform {
namespace {

constexpr uint32_t unknownLook = 0xFFFFFFFFu;
constexpr uint8_t anyFg = 0xFF;      // a blank shows no foreground
constexpr uint8_t unknownPen = 0xFE;
constexpr int maxGap = 8;            // longest run of unchanged cells rewritten instead of a move

struct Emu {
  std::vector<uint32_t> shown;  // looks of the terminal's cells, row after row
  uint8_t penFg = unknownPen;   // canonical colours of the pen, unknownPen when not known
  uint8_t penBg = unknownPen;
  bool curKnown = false;        // the cursor's row is known
  int curRow = 1;
  int curCol = 1;               // its column, 0 when not known (after the last column)
  int cursorShown = -1;         // -1 unknown, 0 hidden, 1 shown
  int charset = -1;             // -1 unknown, 0 ordinary characters, 1 the line-drawing set
  bool regionKnown = false;     // the scroll region is known
  int regionTop = 0;            // 0, 0: the whole screen
  int regionBottom = 0;
};

struct RowShift {
  int top;     // video rows
  int bottom;
  int n;       // > 0 up
};

struct PresenterState {
  bool active = false;            // initPresenter has run
  int termRows = 0;               // terminal size
  int termCols = 0;
  bool colour = true;             // ANSI colours, else monochrome renditions
  bool indexScroll = false;       // scroll with LF / RI instead of SU / SD
  bool backgroundErase = true;    // erased cells take the pen's background
  bool needClear = true;          // the next frame clears and repaints
  Emu emu;                        // what the terminal shows
  std::vector<RowShift> pending;  // row shifts since the last frame
  std::vector<uint32_t> wanted;   // looks of the frame being shown, per terminal cell
  PresenterTerminal terminal;     // how characters and the cursor are written
  bool lineDrawing = false;       // the line-drawing set is used (switched in and out)
  std::array<std::array<char, 4>, 256> glyph{};  // bytes of each character, NUL-padded
  std::array<uint8_t, 256> glyphLen{};           // their number
  std::array<bool, 256> glyphDrawn{};            // the character is written in the line-drawing set
};

PresenterState ps;

constexpr std::array<int, 8> ansiOf = {0, 4, 2, 6, 1, 5, 3, 7};

uint32_t pack(uint8_t ch, uint8_t fg, uint8_t bg) {
  return (static_cast<uint32_t>(ch) << 16) | (static_cast<uint32_t>(fg) << 8) | bg;
}
uint8_t lookCh(uint32_t l) { return static_cast<uint8_t>(l >> 16); }
uint8_t lookFg(uint32_t l) { return static_cast<uint8_t>(l >> 8); }
uint8_t lookBg(uint32_t l) { return static_cast<uint8_t>(l); }

// The look of a cell: colour attributes as they are; on monochrome, the renditions the PC's
// monochrome adapter gives (lit background: reverse; foreground 1: underline; bit 3: bold;
// invisible text as a blank).
uint32_t lookOf(uint8_t ch, uint8_t attr) {
  if (ch == 0) ch = ' ';
  uint8_t fg = attr & 15, bg = attr >> 4;
  if (!ps.colour) {
    uint8_t b = bg & 7, f = fg & 7;
    if (b != 0) {
      if (f != 0) ch = ' ';
      fg = 0;
      bg = 7;
    } else {
      if (f == 0) ch = ' ';
      fg = static_cast<uint8_t>((f == 1 ? 1 : 7) | (fg & 8));
      bg = 0;
    }
    if (ch == ' ' && (fg & 7) != 1) fg = anyFg;
    return pack(ch, fg, bg);
  }
  if (ch == ' ') fg = anyFg;
  return pack(ch, fg, bg);
}

uint32_t blankLook(uint8_t bg) { return pack(' ', anyFg, bg); }
uint32_t clearLook() { return lookOf(' ', 7); }

// Erasing gives cells we know: in the pen's background, or (monochrome) in the default
// colours that the monochrome pens use anyway.
bool eraseKnown() { return ps.backgroundErase || !ps.colour; }

// The background that erasing and scrolling blank in. Terminals disagree about reverse video
// on erased cells (some reverse them, others give them the default colours), so on
// monochrome they are always blanked with reverse off.
uint8_t eraseBackground(uint8_t bg) { return ps.colour ? bg : 0; }

// A wanted look that erasing gives.
bool erasable(uint32_t look) {
  return eraseKnown() && lookCh(look) == ' ' && lookFg(look) == anyFg && lookBg(look) == eraseBackground(lookBg(look));
}

std::size_t at(int row, int col) {
  return static_cast<std::size_t>(row - 1) * static_cast<std::size_t>(ps.termCols) +
         static_cast<std::size_t>(col - 1);
}

// The look wanted for a terminal cell, from the frame.
uint32_t computeWant(const PresenterFrame& f, int row, int col) {
  if (row > f.rows || col > f.cols) return clearLook();
  std::size_t i = (static_cast<std::size_t>(row - 1) * static_cast<std::size_t>(f.cols) +
                   static_cast<std::size_t>(col - 1)) * 2;
  if (i + 1 >= f.cells.size()) return clearLook();
  uint8_t ch = f.cells[i], attr = f.cells[i + 1];
  if (f.pointerShown && row == f.pointerRow && col == f.pointerCol) {
    uint16_t w = static_cast<uint16_t>(ch | (attr << 8));
    w = static_cast<uint16_t>((w & f.screenMask) ^ f.cursorMask);
    ch = static_cast<uint8_t>(w & 0xFF);
    attr = static_cast<uint8_t>(w >> 8);
  }
  return lookOf(ch, attr);
}

// The look wanted for a terminal cell, as computed for the frame being shown.
uint32_t want(const PresenterFrame&, int row, int col) { return ps.wanted[at(row, col)]; }

void appendNumber(std::string& out, int n) {
  char buf[12];
  int len = 0;
  do {
    buf[len++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n > 0 && len < 11);
  while (len > 0) out += buf[--len];
}

// A control sequence ESC [ n X, with n left out when it is 1.
void csi(std::string& out, int n, char final) {
  out += "\033[";
  if (n != 1) appendNumber(out, n);
  out += final;
}

// Monochrome pens are renditions: bold (foreground bit 3), underline (foreground 1) and
// reverse (background 7). A pen's colours are kept in the same form as a look's: foreground
// 7, 15, 1 or 9 with background 0, and 0 (8 when bold) with background 7.
struct Rendition {
  bool bold = false;
  bool underline = false;
  bool reverse = false;
};

Rendition renditionOf(uint8_t fg, uint8_t bg) {
  Rendition r;
  r.reverse = bg == 7;
  r.underline = fg != anyFg && (fg & 7) == 1;
  r.bold = fg != anyFg && (fg & 8) != 0;
  return r;
}

uint8_t monoPenFg(const Rendition& r) {
  return static_cast<uint8_t>((r.bold ? 8 : 0) | (r.underline ? 1 : r.reverse ? 0 : 7));
}

bool penKnown(const Emu& e) { return e.penFg != unknownPen && e.penBg != unknownPen; }

bool penFits(const Emu& e, uint32_t look) {
  uint8_t fg = lookFg(look);
  if (!ps.colour) {
    if (!penKnown(e)) return false;
    Rendition pen = renditionOf(e.penFg, e.penBg), want = renditionOf(fg, lookBg(look));
    // A blank shows no boldness, but it does show reverse and an underline.
    return pen.reverse == want.reverse && pen.underline == want.underline && (fg == anyFg || pen.bold == want.bold);
  }
  if (e.penBg != lookBg(look)) return false;
  // A blank shows no foreground.
  if (fg == anyFg) return true;
  return fg == e.penFg;
}

// Monochrome: the renditions that change, or everything from a reset when the pen is not
// known. A blank keeps the pen's boldness, which it does not show.
void setMonoPen(Emu& e, std::string& out, uint32_t look) {
  uint8_t fg = lookFg(look);
  Rendition want = renditionOf(fg, lookBg(look));
  std::string params;
  auto part = [&](const char* p) {
    if (!params.empty()) params += ';';
    params += p;
  };
  if (!penKnown(e)) {
    part("0");
    if (want.bold) part("1");
    if (want.underline) part("4");
    if (want.reverse) part("7");
  } else {
    Rendition pen = renditionOf(e.penFg, e.penBg);
    if (fg == anyFg) want.bold = pen.bold;
    if (want.bold != pen.bold) part(want.bold ? "1" : "22");
    if (want.underline != pen.underline) part(want.underline ? "4" : "24");
    if (want.reverse != pen.reverse) part(want.reverse ? "7" : "27");
  }
  if (!params.empty()) {
    out += "\033[";
    out += params;
    out += 'm';
  }
  e.penFg = monoPenFg(want);
  e.penBg = want.reverse ? 7 : 0;
}

void setPen(Emu& e, std::string& out, uint32_t look) {
  if (penFits(e, look)) return;
  if (!ps.colour) {
    setMonoPen(e, out, look);
    return;
  }
  uint8_t fg = lookFg(look), bg = lookBg(look);
  bool setFg = fg != anyFg && fg != e.penFg;
  bool setBg = bg != e.penBg;
  out += "\033[";
  if (setFg) appendNumber(out, (fg < 8 ? 30 : 90) + ansiOf[fg & 7]);
  if (setFg && setBg) out += ';';
  if (setBg) appendNumber(out, (bg < 8 ? 40 : 100) + ansiOf[bg & 7]);
  out += 'm';
  if (fg != anyFg) e.penFg = fg;
  e.penBg = bg;
}

int regionBottom(const Emu& e) {
  return e.regionKnown && e.regionBottom != 0 ? e.regionBottom : ps.termRows;
}

// Horizontal move on the cursor's row from column cc (0: not known) to c: the cheapest of a
// relative move, a carriage return and rewriting the unchanged cells in between.
void horizontal(const Emu& e, const PresenterFrame& f, int row, int cc, int c, std::string& out) {
  if (c == cc) return;
  std::string best;
  auto consider = [&](std::string s) {
    if (best.empty() || s.size() < best.size()) best = std::move(s);
  };
  auto rewrite = [&](int from, std::string prefix) {
    if (c - from > maxGap) return;
    std::string s = std::move(prefix);
    for (int k = from; k < c; ++k) {
      uint32_t w = want(f, row, k);
      if (e.shown[at(row, k)] != w || !penFits(e, w)) return;
      uint8_t ch = lookCh(w);
      if (ps.glyphDrawn[ch] != (e.charset == 1)) return;
      s.append(ps.glyph[ch].data(), ps.glyphLen[ch]);
    }
    consider(std::move(s));
  };
  std::string s;
  if (cc > 0 && c > cc) {
    csi(s, c - cc, 'C');
    consider(s);
    rewrite(cc, "");
  } else {
    if (cc > 0) {
      csi(s, cc - c, 'D');
      consider(s);
    }
    std::string cr = "\r";
    if (c > 1) {
      std::string t = cr;
      csi(t, c - 1, 'C');
      consider(t);
      rewrite(1, cr);
    } else {
      consider(cr);
    }
  }
  out += best;
}

void moveTo(Emu& e, const PresenterFrame& f, int r, int c, std::string& out) {
  if (e.curKnown && e.curRow == r && e.curCol == c) return;
  std::string best = "\033[";
  if (r != 1 || c != 1) appendNumber(best, r);
  if (c != 1) {
    best += ';';
    appendNumber(best, c);
  }
  best += 'H';
  if (e.curKnown) {
    std::string s;
    if (r == e.curRow) {
      horizontal(e, f, r, e.curCol, c, s);
    } else if (r == e.curRow + 1 && e.curRow != regionBottom(e) && e.curRow < ps.termRows) {
      s = "\n";
      horizontal(e, f, r, e.curCol, c, s);
    } else if (!e.regionKnown || e.regionTop == 0) {
      // Relative vertical moves stop at the margins of a scroll region: only without one.
      csi(s, r > e.curRow ? r - e.curRow : e.curRow - r, r > e.curRow ? 'B' : 'A');
      horizontal(e, f, r, e.curCol, c, s);
    }
    if (!s.empty() && s.size() < best.size()) best = std::move(s);
  }
  out += best;
  e.curKnown = true;
  e.curRow = r;
  e.curCol = c;
}

void putGlyph(Emu& e, std::string& out, int r, int c, uint32_t look) {
  uint8_t ch = lookCh(look);
  int set = ps.glyphDrawn[ch] ? 1 : 0;
  if (e.charset != set) {
    out += set == 1 ? ps.terminal.lineDrawingOn : ps.terminal.lineDrawingOff;
    e.charset = set;
  }
  out.append(ps.glyph[ch].data(), ps.glyphLen[ch]);
  e.shown[at(r, c)] = look;
  // With autowrap off the cursor stays on its row after the last column; not every terminal
  // agrees on the column, so that counts as unknown.
  e.curCol = c >= ps.termCols ? 0 : c + 1;
}

// Paints the difference between the model and the frame.
void paint(Emu& e, const PresenterFrame& f, std::string& out) {
  for (int r = 1; r <= ps.termRows; ++r) {
    for (int c = 1; c <= ps.termCols; ++c) {
      uint32_t w = want(f, r, c);
      if (e.shown[at(r, c)] == w) continue;
      if (erasable(w)) {
        // A blank tail of the row in one colour is erased to the end of the line.
        int differ = 0;
        bool tail = true;
        for (int k = c; k <= ps.termCols && tail; ++k) {
          uint32_t wk = want(f, r, k);
          if (wk != w) tail = false;
          else if (e.shown[at(r, k)] != w) ++differ;
        }
        if (tail && differ >= 3) {
          moveTo(e, f, r, c, out);
          setPen(e, out, w);
          out += "\033[K";
          for (int k = c; k <= ps.termCols; ++k) e.shown[at(r, k)] = w;
          break;
        }
      }
      moveTo(e, f, r, c, out);
      setPen(e, out, w);
      putGlyph(e, out, r, c, w);
    }
  }
}

void finishCursor(Emu& e, const PresenterFrame& f, std::string& out) {
  bool visible = f.cursorVisible && f.cursorRow >= 1 && f.cursorRow <= std::min(f.rows, ps.termRows) &&
                 f.cursorCol >= 1 && f.cursorCol <= std::min(f.cols, ps.termCols);
  // A terminal that cannot hide the cursor shows it wherever the last change left it.
  if (ps.terminal.hideCursor.empty() || ps.terminal.showCursor.empty()) visible = false;
  if (visible) {
    moveTo(e, f, f.cursorRow, f.cursorCol, out);
    if (e.cursorShown != 1) out += ps.terminal.showCursor;
    e.cursorShown = 1;
  } else {
    if (e.cursorShown != 0) out += ps.terminal.hideCursor;
    e.cursorShown = 0;
  }
}

// Lets the terminal shift the rows, as the noted shifts did to video memory.
void scrollRows(Emu& e, const PresenterFrame& f, std::string& out) {
  for (const RowShift& s : ps.pending) {
    int top = std::max(s.top, 1), bottom = std::min(s.bottom, ps.termRows);
    int band = bottom - top + 1, n = s.n;
    if (band < 2 || n == 0 || std::abs(n) >= band) continue;
    // The freed rows are blanked in the pen's background: take the colour most of their
    // wanted cells have.
    int freed = n > 0 ? bottom : top;
    std::array<int, 16> count{};
    for (int c = 1; c <= ps.termCols; ++c) ++count[lookBg(want(f, freed, c)) & 15];
    uint8_t bg = eraseBackground(static_cast<uint8_t>(std::max_element(count.begin(), count.end()) - count.begin()));
    setPen(e, out, blankLook(bg));
    bool full = top == 1 && bottom == ps.termRows;
    int wantTop = full ? 0 : top, wantBottom = full ? 0 : bottom;
    if (!e.regionKnown || e.regionTop != wantTop || e.regionBottom != wantBottom) {
      if (full) {
        out += "\033[r";
      } else {
        out += "\033[";
        appendNumber(out, top);
        out += ';';
        appendNumber(out, bottom);
        out += 'r';
      }
      e.regionKnown = true;
      e.regionTop = wantTop;
      e.regionBottom = wantBottom;
      e.curKnown = true;  // setting the region homes the cursor
      e.curRow = 1;
      e.curCol = 1;
    }
    if (ps.indexScroll) {
      if (n > 0) {
        moveTo(e, f, bottom, e.curKnown && e.curRow == bottom && e.curCol > 0 ? e.curCol : 1, out);
        out.append(static_cast<std::size_t>(n), '\n');
      } else {
        moveTo(e, f, top, e.curKnown && e.curRow == top && e.curCol > 0 ? e.curCol : 1, out);
        for (int k = 0; k < -n; ++k) out += "\033M";
      }
    } else {
      csi(out, std::abs(n), n > 0 ? 'S' : 'T');
    }
    int m = std::abs(n);
    std::size_t w = static_cast<std::size_t>(ps.termCols);
    if (n > 0) {
      for (int r = top; r + m <= bottom; ++r)
        std::copy_n(&e.shown[at(r + m, 1)], w, &e.shown[at(r, 1)]);
      for (int r = bottom - m + 1; r <= bottom; ++r)
        std::fill_n(&e.shown[at(r, 1)], w, eraseKnown() ? blankLook(bg) : unknownLook);
    } else {
      for (int r = bottom; r - m >= top; --r)
        std::copy_n(&e.shown[at(r - m, 1)], w, &e.shown[at(r, 1)]);
      for (int r = top; r < top + m; ++r)
        std::fill_n(&e.shown[at(r, 1)], w, eraseKnown() ? blankLook(bg) : unknownLook);
    }
  }
}

// Rough costs of a row: painted over what is there, or painted after being erased to bg.
// Short runs of cells that need nothing are rewritten, long ones skipped with a move.
void rowCosts(const Emu& e, int r, uint8_t bg, int& paintCost, int& erasedCost) {
  uint32_t blank = blankLook(bg);
  auto cost = [&](bool erased) {
    int total = 0, run = 0, lastNeed = 0;
    bool any = false;
    for (int c = 1; c <= ps.termCols; ++c) {
      uint32_t w = ps.wanted[at(r, c)];
      bool need = erased ? w != blank : e.shown[at(r, c)] != w;
      if (!need) {
        ++run;
        continue;
      }
      if (any) total += run <= maxGap / 2 ? run : 4;
      total += 1;
      run = 0;
      any = true;
      lastNeed = c;
    }
    // A changed blank tail of the row is one erase to the end of the line.
    if (!erased && any) {
      int tail = 0;
      for (int c = ps.termCols; c >= 1 && ps.wanted[at(r, c)] == blank; --c) tail += e.shown[at(r, c)] != blank;
      if (tail >= 3 && lastNeed > 0) total = total - tail + 3;
    }
    return any ? total + 2 : 0;
  };
  paintCost = cost(false);
  erasedCost = cost(true);
}

// Picks the first row to erase (to the end of the screen) before painting, by the rough row
// costs; 0 when erasing does not look cheaper. wholeWorthTrying: erasing everything looks at
// most a little dearer (the rough costs miss what the moves cost).
int eraseChoice(const Emu& e, uint8_t bg, bool& wholeWorthTrying) {
  int n = ps.termRows;
  long painted = 0;
  std::vector<long> paintBefore(static_cast<std::size_t>(n) + 2, 0), erasedFrom(static_cast<std::size_t>(n) + 2, 0);
  for (int r = 1; r <= n; ++r) {
    int p = 0, q = 0;
    rowCosts(e, r, bg, p, q);
    painted += p;
    paintBefore[static_cast<std::size_t>(r) + 1] = painted;
    erasedFrom[static_cast<std::size_t>(r)] = q;
  }
  for (int r = n; r >= 1; --r) erasedFrom[static_cast<std::size_t>(r)] += erasedFrom[static_cast<std::size_t>(r) + 1];
  long best = painted;
  int top = 0;
  wholeWorthTrying = (erasedFrom[1] + 6) * 10 <= painted * 11;
  for (int t = 1; t <= n; ++t) {
    long cost = paintBefore[static_cast<std::size_t>(t)] + erasedFrom[static_cast<std::size_t>(t)] + 6;
    if (cost < best) {
      best = cost;
      top = t;
    }
  }
  return top;
}

// The background most of the wanted cells have, as erasing can give it.
uint8_t commonBackground() {
  std::array<int, 16> count{};
  for (uint32_t w : ps.wanted) ++count[lookBg(w) & 15];
  return eraseBackground(static_cast<uint8_t>(std::max_element(count.begin(), count.end()) - count.begin()));
}

// Blanks the rows from top to the end of the screen in bg.
void eraseBelow(Emu& e, const PresenterFrame& f, int top, uint8_t bg, std::string& out) {
  setPen(e, out, blankLook(bg));
  moveTo(e, f, top, 1, out);
  out += "\033[J";
  for (int r = top; r <= ps.termRows; ++r) std::fill_n(&e.shown[at(r, 1)], ps.termCols, blankLook(bg));
}

// The byte that the terminal's line-drawing pairs send for a VT100 name, 0 when it has none.
char lineDrawingByte(char name) {
  const std::string& pairs = ps.terminal.lineDrawing;
  for (std::size_t i = 0; name != 0 && i + 1 < pairs.size(); i += 2)
    if (pairs[i] == name) return pairs[i + 1];
  return 0;
}

void buildGlyphs() {
  const PresenterTerminal& t = ps.terminal;
  ps.lineDrawing = !t.utf8 && !t.lineDrawingOn.empty() && !t.lineDrawingOff.empty();
  for (int b = 0; b < 256; ++b) {
    char32_t u = cp437ToUnicode(static_cast<uint8_t>(b));
    auto& g = ps.glyph[static_cast<std::size_t>(b)];
    g = {};
    ps.glyphDrawn[static_cast<std::size_t>(b)] = false;
    uint8_t n;
    if (!t.utf8) {
      Cp437StandIn s = cp437StandIn(static_cast<uint8_t>(b));
      char drawn = ps.lineDrawing ? lineDrawingByte(s.lineDrawing) : 0;
      g[0] = drawn != 0 ? drawn : s.ascii;
      ps.glyphDrawn[static_cast<std::size_t>(b)] = drawn != 0;
      ps.glyphLen[static_cast<std::size_t>(b)] = 1;
      continue;
    }
    if (u < 0x80) {
      g[0] = static_cast<char>(u);
      n = 1;
    } else if (u < 0x800) {
      g[0] = static_cast<char>(0xC0 | (u >> 6));
      g[1] = static_cast<char>(0x80 | (u & 0x3F));
      n = 2;
    } else {
      g[0] = static_cast<char>(0xE0 | (u >> 12));
      g[1] = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
      g[2] = static_cast<char>(0x80 | (u & 0x3F));
      n = 3;
    }
    ps.glyphLen[static_cast<std::size_t>(b)] = n;
  }
}

}  // namespace

void initPresenter(int termRows, int termCols, bool colour, bool indexScroll, bool backgroundErase,
                   const PresenterTerminal& terminal) {
  ps = PresenterState{};
  ps.active = true;
  ps.terminal = terminal;
  ps.colour = colour;
  ps.indexScroll = indexScroll;
  ps.backgroundErase = backgroundErase;
  buildGlyphs();
  invalidatePresenter(termRows, termCols);
}

void resetPresenter() { ps = PresenterState{}; }

void invalidatePresenter(int termRows, int termCols) {
  ps.termRows = std::max(termRows, 1);
  ps.termCols = std::max(termCols, 1);
  ps.needClear = true;
  ps.pending.clear();
  ps.emu = Emu{};
  ps.emu.shown.assign(static_cast<std::size_t>(ps.termRows) * static_cast<std::size_t>(ps.termCols),
                      unknownLook);
}

void noteRowShift(int top, int bottom, int n) {
  if (!ps.active || ps.needClear || n == 0 || top > bottom) return;
  // A long run of shifts is not worth replaying: past a few, a repaint decides alone.
  if (ps.pending.size() >= 64) return;
  ps.pending.push_back(RowShift{top, bottom, n});
}

void presentFrame(const PresenterFrame& f, std::string& out) {
  if (!ps.active) return;
  Emu& e = ps.emu;
  ps.wanted.resize(e.shown.size());
  for (int r = 1; r <= ps.termRows; ++r)
    for (int c = 1; c <= ps.termCols; ++c) ps.wanted[at(r, c)] = computeWant(f, r, c);
  if (ps.needClear) {
    // Back to a known terminal: no scroll region, pen of attribute 7, cleared screen.
    out += "\033[r\033[0m";
    if (ps.lineDrawing) out += ps.terminal.lineDrawingEnable + ps.terminal.lineDrawingOff;
    e.charset = 0;
    e.penFg = ps.colour ? unknownPen : 7;
    e.penBg = ps.colour ? unknownPen : 0;
    setPen(e, out, lookOf('x', 7));
    out += "\033[2J";
    std::fill(e.shown.begin(), e.shown.end(), eraseKnown() ? clearLook() : unknownLook);
    e.regionKnown = true;
    e.regionTop = e.regionBottom = 0;
    e.curKnown = false;
    ps.needClear = false;
  }
  // Candidates: paint over what is there; let the terminal shift rows first; erase a band of
  // rows that is mostly rewritten first. The cheapest wins.
  Emu best = e;
  std::string bestOut;
  paint(best, f, bestOut);
  // A new scroll region that is not the whole screen costs later frames a little (a line
  // feed cannot cross its bottom), so it has to save more than that now.
  auto weight = [&](const Emu& cand, const std::string& candOut) {
    bool newRegion = cand.regionTop != 0 && (cand.regionTop != e.regionTop || cand.regionBottom != e.regionBottom);
    return candOut.size() + (newRegion ? 4u : 0u);
  };
  std::size_t bestWeight = bestOut.size();
  auto consider = [&](Emu&& cand, std::string&& candOut) {
    std::size_t w = weight(cand, candOut);
    if (w < bestWeight) {
      bestWeight = w;
      best = std::move(cand);
      bestOut = std::move(candOut);
    }
  };
  if (!ps.pending.empty()) {
    Emu scrolled = e;
    std::string scrolledOut;
    scrollRows(scrolled, f, scrolledOut);
    paint(scrolled, f, scrolledOut);
    consider(std::move(scrolled), std::move(scrolledOut));
    ps.pending.clear();
  }
  if (eraseKnown() && bestOut.size() > static_cast<std::size_t>(ps.termCols) * 4) {
    uint8_t bg = commonBackground();
    bool whole = false;
    int toEndTop = eraseChoice(e, bg, whole);
    // The rough costs pick a top; erasing from the first row is tried as well, since
    // rewriting rows whole often beats picking out their changed cells.
    for (int top : {toEndTop > 1 ? toEndTop : 0, whole || toEndTop == 1 ? 1 : 0}) {
      if (top == 0) continue;
      Emu cand = e;
      std::string candOut;
      eraseBelow(cand, f, top, bg, candOut);
      paint(cand, f, candOut);
      consider(std::move(cand), std::move(candOut));
    }
  }
  e = std::move(best);
  out += bestOut;
  finishCursor(e, f, out);
}

std::string_view presenterResetBytes() { return "\033[r\033[0m"; }

}  // namespace platform
