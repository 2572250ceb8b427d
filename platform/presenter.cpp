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
//
// A frame is composed several ways (paint over what is there; let the terminal shift the rows
// that moved first, with its scroll controls, with line feeds, or inside left and right
// margins around the columns that moved, which leaves a scroll bar beside them alone; erase a
// band first) and the cheapest is sent. Each way stops as soon as it costs more than the best
// so far. Margins are used only where the terminal has said it keeps them, and only in the
// few ways all such terminals agree on (see narrowMargins).
#include "platform/presenter.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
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
  bool marginMode = false;      // the terminal's left/right margin mode is on
  int marginLeft = 0;           // the left and right margins while it is on; 0, 0: the whole
  int marginRight = 0;          //   width
};

struct RowShift {
  int top;     // video rows
  int bottom;
  int n;       // > 0 up
  int left;    // the columns that moved
  int right;
};

struct PresenterState {
  bool active = false;            // initPresenter has run
  int termRows = 0;               // terminal size
  int termCols = 0;
  bool colour = true;             // ANSI colours, else monochrome renditions
  bool indexScroll = false;       // scroll with LF / RI only (no SU / SD)
  bool backgroundErase = true;    // erased cells take the pen's background
  bool needClear = true;          // the next frame clears and repaints
  bool margins = false;           // the terminal keeps left and right margins (DEC mode 69)
  Emu emu;                        // what the terminal shows
  Emu trial, chosen;              // the candidate being painted and the cheapest so far (kept
                                  //   from frame to frame so that their cells are not allocated
                                  //   again)
  std::vector<RowShift> pending;  // row shifts since the last frame
  std::vector<uint32_t> wanted;   // looks of the frame being shown, per terminal cell
  std::vector<bool> again;        // rows whose wanted looks are worked out again (takeWanted)
  std::vector<uint8_t> redone;    // rows (1-based) whose wanted looks takeWanted worked out
                                  //   again this frame, all of them when it could not tell
  bool modelIsWanted = false;     // the model shows exactly the looks of the last frame (as
                                  //   every frame leaves it, until the terminal is cleared)
  std::vector<uint8_t> differ;    // rows (1-based) where the way being costed or painted may
                                  //   leave the model unlike the frame: 0 alike, 1 anywhere,
                                  //   2 only outside the columns of the one noted shift (the
                                  //   way shifts the whole width)
  std::string bestOut, candOut;   // the bytes of the cheapest way so far and of the one tried
  bool traced = false;            // the last paint moved to a cell that needed writing: the
  std::size_t firstMoveStart = 0; //   bytes of its first move, from and to, and that cell
  std::size_t firstMoveEnd = 0;
  int firstRow = 0, firstCol = 0;
  std::vector<uint8_t> lastCells; // the video memory of the frame shown last, and its pointer:
  PresenterFrame lastFrame;       //   rows that did not change keep their wanted looks
  bool lastCellsOld = false;      // lastCells was not kept up to date (frames came with their
                                  //   changed rows)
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

// The look of a cell in colour: the attribute as it is, and a blank shows no foreground.
inline uint32_t colourLook(uint8_t ch, uint8_t attr) {
  if (ch == 0) ch = ' ';
  return pack(ch, ch == ' ' ? anyFg : static_cast<uint8_t>(attr & 15), static_cast<uint8_t>(attr >> 4));
}

// The look of a cell: colour attributes as they are; on monochrome, the renditions the PC's
// monochrome adapter gives (lit background: reverse; foreground 1: underline; bit 3: bold;
// invisible text as a blank).

uint32_t lookOf(uint8_t ch, uint8_t attr) {
  if (ps.colour) return colourLook(ch, attr);
  if (ch == 0) ch = ' ';
  uint8_t fg = attr & 15, bg = attr >> 4;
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

// Left and right margins narrower than the screen are in force. Terminals agree on little
// inside them, so only what they all do the same is used while they are: absolute moves,
// characters written short of the right margin, a carriage return to a left margin at column
// 1, line feeds that scroll (at the region's bottom, inside the margins) or do not (above it),
// and reverse indexes. No erasing, no relative moves across a margin.
bool narrowMargins(const Emu& e) { return e.marginMode && e.marginLeft != 0; }

// A move from column cc to c (cc 0: not known) that a margin may stop.
bool crossesMargin(const Emu& e, int cc, int c) {
  if (!narrowMargins(e)) return false;
  int lo = std::min(cc, c), hi = std::max(cc, c);
  if (cc == 0) lo = 1, hi = ps.termCols;
  return (lo <= e.marginRight && hi > e.marginRight) || (lo < e.marginLeft && hi >= e.marginLeft);
}

int digits(int n) { return n >= 100 ? 3 : n >= 10 ? 2 : 1; }

// The bytes of a control ESC [ n X (n left out when it is 1).
int csiCost(int n) { return n == 1 ? 3 : 3 + digits(n); }

// The bytes of rewriting cells from..c-1 of row, which already show what the frame wants, in
// the pen and character set in force; -1 when they cannot be rewritten so.
int rewriteCost(const Emu& e, const PresenterFrame& f, int row, int from, int c) {
  if (c - from > maxGap || crossesMargin(e, from, c)) return -1;
  int n = 0;
  for (int k = from; k < c; ++k) {
    uint32_t w = want(f, row, k);
    if (e.shown[at(row, k)] != w || !penFits(e, w)) return -1;
    uint8_t ch = lookCh(w);
    if (ps.glyphDrawn[ch] != (e.charset == 1)) return -1;
    n += ps.glyphLen[ch];
  }
  return n;
}

void appendRewrite(const PresenterFrame& f, int row, int from, int c, std::string& out) {
  for (int k = from; k < c; ++k) {
    uint8_t ch = lookCh(want(f, row, k));
    out.append(ps.glyph[ch].data(), ps.glyphLen[ch]);
  }
}

// A move along the cursor's row, as chosen by planHorizontal.
struct Horizontal {
  enum Way { none, stay, forward, rewrite, back, carriage, carriageForward, carriageRewrite } way = none;
  int cost = 0;  // its bytes
};

// The cheapest move on the cursor's row from column cc (0: not known) to c: a relative move,
// a carriage return, or rewriting the unchanged cells in between. Way none when none of them
// can be used (margins stand in the way): the caller moves absolutely.
Horizontal planHorizontal(const Emu& e, const PresenterFrame& f, int row, int cc, int c) {
  Horizontal best;
  if (c == cc) {
    best.way = Horizontal::stay;
    return best;
  }
  auto offer = [&](Horizontal::Way way, int cost) {
    if (cost >= 0 && (best.way == Horizontal::none || cost < best.cost)) best = Horizontal{way, cost};
  };
  if (cc > 0 && c > cc) {
    if (!crossesMargin(e, cc, c)) offer(Horizontal::forward, csiCost(c - cc));
    offer(Horizontal::rewrite, rewriteCost(e, f, row, cc, c));
  } else {
    if (cc > 0 && !crossesMargin(e, cc, c)) offer(Horizontal::back, csiCost(cc - c));
    // A carriage return goes to the left margin, which is not column 1 everywhere.
    if (!narrowMargins(e) || e.marginLeft == 1) {
      if (c > 1) {
        if (!crossesMargin(e, 1, c)) offer(Horizontal::carriageForward, 1 + csiCost(c - 1));
        int r = rewriteCost(e, f, row, 1, c);
        if (r >= 0) offer(Horizontal::carriageRewrite, 1 + r);
      } else {
        offer(Horizontal::carriage, 1);
      }
    }
  }
  return best;
}

void appendHorizontal(const Horizontal& h, const PresenterFrame& f, int row, int cc, int c, std::string& out) {
  switch (h.way) {
    case Horizontal::none:
    case Horizontal::stay: return;
    case Horizontal::forward: csi(out, c - cc, 'C'); return;
    case Horizontal::rewrite: appendRewrite(f, row, cc, c, out); return;
    case Horizontal::back: csi(out, cc - c, 'D'); return;
    case Horizontal::carriage: out += '\r'; return;
    case Horizontal::carriageForward:
      out += '\r';
      csi(out, c - 1, 'C');
      return;
    case Horizontal::carriageRewrite:
      out += '\r';
      appendRewrite(f, row, 1, c, out);
      return;
  }
}

void moveTo(Emu& e, const PresenterFrame& f, int r, int c, std::string& out) {
  if (e.curKnown && e.curRow == r && e.curCol == c) return;
  int absolute = 3 + (r != 1 || c != 1 ? digits(r) : 0) + (c != 1 ? 1 + digits(c) : 0);
  // A relative move: along the row, down one row with a line feed, or up or down with the
  // cursor controls (which stop at the margins of a scroll region: only without one).
  enum { noRow, sameRow, lineFeed, vertical } rowMove = noRow;
  Horizontal h;
  int cost = 0;
  if (e.curKnown) {
    if (r == e.curRow) {
      rowMove = sameRow;
    } else if (r == e.curRow + 1 && e.curRow != regionBottom(e) && e.curRow < ps.termRows) {
      rowMove = lineFeed;
      cost = 1;
    } else if (!e.regionKnown || e.regionTop == 0) {
      rowMove = vertical;
      cost = csiCost(std::abs(r - e.curRow));
    }
    if (rowMove != noRow) {
      h = planHorizontal(e, f, r, e.curCol, c);
      cost += h.cost;
    }
  }
  if (rowMove != noRow && h.way != Horizontal::none && cost < absolute) {
    if (rowMove == lineFeed) out += '\n';
    if (rowMove == vertical) csi(out, std::abs(r - e.curRow), r > e.curRow ? 'B' : 'A');
    appendHorizontal(h, f, r, e.curCol, c, out);
  } else {
    out += "\033[";
    if (r != 1 || c != 1) appendNumber(out, r);
    if (c != 1) {
      out += ';';
      appendNumber(out, c);
    }
    out += 'H';
  }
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
  // With autowrap off the cursor stays on its row after the last column (or the right
  // margin); not every terminal agrees on the column, so that counts as unknown.
  bool atMargin = narrowMargins(e) && c == e.marginRight;
  e.curCol = c >= ps.termCols || atMargin ? 0 : c + 1;
}

// Writes on from column c of row r, where the cursor stands, for as long as the cells differ
// and the pen and character set in force fit them: the common case of a row of new text,
// without the moves and choices of the cell-by-cell path, and with the same bytes. Blanks
// that might be erased as a run stop it. Inside margins nothing is erased, a character
// written at the right margin leaves the cursor's column unknown and no move or rewrite
// crosses a margin, so there the run ends at the right margin, and at a gap across the left
// one. The column where it stopped.
int paintRun(Emu& e, int r, int c, std::string& out) {
  if (e.curCol != c) return c;
  bool margins = narrowMargins(e);
  if (margins && c > e.marginRight) return c;
  // The row's cells by column.
  const uint32_t* wantRow = &ps.wanted[at(r, 1)];
  uint32_t* shownRow = &e.shown[at(r, 1)];
  auto want = [&](int k) { return wantRow[k - 1]; };
  auto shown = [&](int k) -> uint32_t& { return shownRow[k - 1]; };
  bool drawn = e.charset == 1;
  int cols = margins ? e.marginRight : ps.termCols, from = c;
  int marginLeft = margins ? e.marginLeft : 0;
  // At most a row of three-byte characters, with a gap rewritten past its end.
  char bytes[3 * (256 + maxGap) + 4];
  std::size_t n = 0;
  // In colour the pen fits a look of its background whose foreground is the pen's or none.
  bool colour = ps.colour;
  uint32_t penBg = e.penBg, penFg = e.penFg;
  auto fits = [&](uint32_t w) {
    if (colour ? (w & 0xFF) != penBg || (lookFg(w) != anyFg && lookFg(w) != penFg) : !penFits(e, w)) return false;
    return ps.glyphDrawn[lookCh(w)] == drawn;
  };
  for (; c <= cols && c - from < 256; ++c) {
    uint32_t w = want(c);
    if (shown(c) == w) {
      // A few unchanged cells before the next change are rewritten where that costs fewer
      // bytes than a move over them, as moveTo would choose.
      int g = 0, cost = 0;
      for (; g <= maxGap && c + g <= cols && shown(c + g) == want(c + g) && fits(want(c + g)); ++g)
        cost += ps.glyphLen[lookCh(want(c + g))];
      if (g > maxGap || c + g > cols || shown(c + g) == want(c + g) || cost >= csiCost(g)) break;
      if (c < marginLeft && c + g >= marginLeft) break;
      for (int k = 0; k < g; ++k, ++c) {
        std::memcpy(bytes + n, ps.glyph[lookCh(want(c))].data(), 4);
        n += ps.glyphLen[lookCh(want(c))];
      }
      w = want(c);
    }
    if (!fits(w)) break;
    uint8_t ch = lookCh(w);
    // Three or more like blanks in a row may be cheaper erased than written.
    if (ch == ' ' && !margins && c + 2 <= cols && want(c + 1) == w && want(c + 2) == w && erasable(w)) break;
    std::memcpy(bytes + n, ps.glyph[ch].data(), 4);
    n += ps.glyphLen[ch];
    shown(c) = w;
  }
  if (c == from) return c;
  out.append(bytes, n);
  e.curCol = c > cols ? 0 : c;
  return c;
}

// Paints the difference between the model and the frame. False when the bytes grow past limit
// (another way of painting the frame is cheaper already): out is then incomplete.
bool paint(Emu& e, const PresenterFrame& f, std::string& out, std::size_t limit) {
  std::size_t w = static_cast<std::size_t>(ps.termCols);
  ps.traced = false;
  int cols = ps.termCols;
  for (int r = 1; r <= ps.termRows; ++r) {
    if (ps.differ[static_cast<std::size_t>(r)] == 0) continue;
    const uint32_t* shownRow = &e.shown[at(r, 1)];
    const uint32_t* wantRow = &ps.wanted[at(r, 1)];
    if (std::equal(shownRow, shownRow + w, wantRow)) continue;
    for (int c = 1; c <= cols; ++c) {
      // On to the next cell that differs: most of a row that changed is as it was.
      while (c <= cols && shownRow[c - 1] == wantRow[c - 1]) ++c;
      if (c > cols) break;
      uint32_t w = wantRow[c - 1];
      if (out.size() > limit) return false;
      if (!ps.traced) {
        // Every way of writing a cell moves there first; this move is noted so that a way of
        // shifting the rows that ends elsewhere can be costed up to here alone.
        ps.traced = true;
        ps.firstMoveStart = out.size();
        moveTo(e, f, r, c, out);
        ps.firstMoveEnd = out.size();
        ps.firstRow = r;
        ps.firstCol = c;
      }
      if (erasable(w) && !narrowMargins(e)) {
        // The run of cells from here that want this blank, and how many of them differ.
        int end = c, differ = 0;
        for (; end <= ps.termCols && want(f, r, end) == w; ++end) differ += e.shown[at(r, end)] != w ? 1 : 0;
        if (end > ps.termCols && differ >= 3) {
          // A blank tail of the row in one colour is erased to the end of the line.
          moveTo(e, f, r, c, out);
          setPen(e, out, w);
          out += "\033[K";
          for (int k = c; k <= ps.termCols; ++k) e.shown[at(r, k)] = w;
          break;
        }
        if (end <= ps.termCols && ps.terminal.eraseChars) {
          // Inside the row the run is erased in place, where that is cheaper than writing the
          // blanks that differ: the cursor stays, so a later change on the row costs a move.
          bool later = false;
          for (int k = end; k <= ps.termCols && !later; ++k) later = e.shown[at(r, k)] != want(f, r, k);
          int n = end - c;
          if (differ > 3 + (n > 1 ? digits(n) : 0) + (later ? 4 : 0)) {
            moveTo(e, f, r, c, out);
            setPen(e, out, w);
            csi(out, n, 'X');
            for (int k = c; k < end; ++k) e.shown[at(r, k)] = w;
            c = end - 1;
            continue;
          }
        }
      }
      moveTo(e, f, r, c, out);
      setPen(e, out, w);
      putGlyph(e, out, r, c, w);
      c = paintRun(e, r, c + 1, out) - 1;
    }
  }
  return out.size() <= limit;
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

// How the terminal is made to shift rows.
enum class Scroll {
  controls,  // its scroll controls (ESC [ n S, ESC [ n T) over the whole width
  index,     // line feeds at the bottom of the region, reverse indexes at its top, which leave
             //   the cursor on the rows that come in
  margins    // the same inside left and right margins around the columns that moved
};

void setRegion(Emu& e, int top, int bottom, std::string& out) {
  bool full = top == 1 && bottom == ps.termRows;
  int wantTop = full ? 0 : top, wantBottom = full ? 0 : bottom;
  if (e.regionKnown && e.regionTop == wantTop && e.regionBottom == wantBottom) return;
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

// Left and right margins at columns left to right (0, 0: the whole width); the mode that
// allows them is switched on first.
void setMargins(Emu& e, int left, int right, std::string& out) {
  if (left == 1 && right == ps.termCols) left = right = 0;
  if (!e.marginMode) {
    if (left == 0) return;
    out += "\033[?69h";
    e.marginMode = true;
    e.marginLeft = e.marginRight = 0;
  }
  if (e.marginLeft == left && e.marginRight == right) return;
  out += "\033[";
  if (left != 0) {
    appendNumber(out, left);
    out += ';';
    appendNumber(out, right);
  }
  out += 's';
  e.marginLeft = left;
  e.marginRight = right;
  e.curKnown = true;  // setting the margins homes the cursor
  e.curRow = 1;
  e.curCol = 1;
}

// Lets the terminal shift the rows, as the noted shifts did to video memory. Over the whole
// width the columns that did not move are painted back afterwards; inside margins only the
// columns that moved move.
// A noted shift as the terminal makes it: the band on the screen, the columns that move (all
// of them over the whole width) and the background the freed rows are blanked in. False
// when it moves nothing.
struct ShiftMade {
  int top, bottom, n, left, right;
  uint8_t bg;
};

bool shiftMade(const RowShift& s, Scroll how, ShiftMade& m) {
  int top = std::max(s.top, 1), bottom = std::min(s.bottom, ps.termRows);
  int band = bottom - top + 1, n = s.n;
  if (band < 2 || n == 0 || std::abs(n) >= band) return false;
  int left = 1, right = ps.termCols;
  if (how == Scroll::margins) {
    left = std::clamp(s.left, 1, ps.termCols);
    right = std::clamp(s.right, left, ps.termCols);
  }
  // The freed rows are blanked in the pen's background: take the colour most of their
  // wanted cells have.
  int freed = n > 0 ? bottom : top;
  std::array<int, 16> count{};
  const uint32_t* freedRow = &ps.wanted[at(freed, 1)];
  for (int c = left; c <= right; ++c) ++count[lookBg(freedRow[c - 1]) & 15];
  uint8_t bg = eraseBackground(static_cast<uint8_t>(std::max_element(count.begin(), count.end()) - count.begin()));
  m = ShiftMade{top, bottom, n, left, right, bg};
  return true;
}

// What the terminal shows in a cell that a scroll blanked.
uint32_t scrolledBlank(uint8_t bg) { return eraseKnown() ? blankLook(bg) : unknownLook; }

// one: the only noted shift, as worked out already for the copy that made it on the cells.
void scrollRows(Emu& e, const PresenterFrame& f, std::string& out, Scroll how, bool moveCells = true,
                const ShiftMade* one = nullptr) {
  for (const RowShift& s : ps.pending) {
    ShiftMade made;
    if (one != nullptr) {
      made = *one;
    } else if (!shiftMade(s, how, made)) {
      continue;
    }
    int top = made.top, bottom = made.bottom, n = made.n, left = made.left, right = made.right;
    uint8_t bg = made.bg;
    setPen(e, out, blankLook(bg));
    setRegion(e, top, bottom, out);
    setMargins(e, left, right, out);
    if (how == Scroll::controls) {
      csi(out, std::abs(n), n > 0 ? 'S' : 'T');
    } else {
      // The cursor stays in its column when that is inside the margins.
      int edge = n > 0 ? bottom : top;
      bool keep = e.curKnown && e.curRow == edge && e.curCol >= left && e.curCol <= right;
      moveTo(e, f, edge, keep ? e.curCol : left, out);
      if (n > 0) out.append(static_cast<std::size_t>(n), '\n');
      for (int k = 0; k < -n; ++k) out += "\033M";
    }
    if (!moveCells) continue;
    int m = std::abs(n);
    std::size_t w = static_cast<std::size_t>(right - left + 1);
    uint32_t blank = scrolledBlank(bg);
    if (n > 0) {
      for (int r = top; r + m <= bottom; ++r) std::copy_n(&e.shown[at(r + m, left)], w, &e.shown[at(r, left)]);
      for (int r = bottom - m + 1; r <= bottom; ++r) std::fill_n(&e.shown[at(r, left)], w, blank);
    } else {
      for (int r = bottom; r - m >= top; --r) std::copy_n(&e.shown[at(r - m, left)], w, &e.shown[at(r, left)]);
      for (int r = top; r < top + m; ++r) std::fill_n(&e.shown[at(r, left)], w, blank);
    }
  }
}

// Copies the model into cand with the one shift m (none: nullptr) already made on its cells,
// as the terminal will make it: one pass over the cells rather than a copy of all of them and
// then a move of most rows again; scrollRows then composes the controls alone.
void copyShifted(Emu& cand, Emu& e, const ShiftMade* m) {
  // Everything but the cells is copied as it stands; the cells keep cand's own buffer.
  std::vector<uint32_t> cells, own;
  cells.swap(e.shown);
  own.swap(cand.shown);
  cand = e;
  e.shown.swap(cells);
  own.resize(e.shown.size());
  cand.shown.swap(own);
  const uint32_t* from = e.shown.data();
  uint32_t* to = cand.shown.data();
  auto rows = [&](int first, int last, int source) {  // rows first..last from source on, whole
    if (first <= last) std::memcpy(to + at(first, 1), from + at(source, 1), (at(last + 1, 1) - at(first, 1)) * sizeof *to);
  };
  if (m == nullptr) {
    rows(1, ps.termRows, 1);
    return;
  }
  // The rows that move come over whole, in one block; the columns beside the ones that
  // move are then put back from each row's own, and the freed rows blanked between them.
  int k = std::abs(m->n), keptTop = m->n > 0 ? m->top : m->top + k, keptBottom = m->n > 0 ? m->bottom - k : m->bottom;
  rows(1, m->top - 1, 1);
  rows(m->bottom + 1, ps.termRows, m->bottom + 1);
  rows(keptTop, keptBottom, keptTop + m->n);
  uint32_t blank = scrolledBlank(m->bg);
  for (int r = m->top; r <= m->bottom; ++r) {
    uint32_t* row = to + at(r, 1);
    const uint32_t* same = from + at(r, 1);
    for (int c = 1; c < m->left; ++c) row[c - 1] = same[c - 1];
    for (int c = m->right + 1; c <= ps.termCols; ++c) row[c - 1] = same[c - 1];
    if (r < keptTop || r > keptBottom) std::fill(row + m->left - 1, row + m->right, blank);
  }
}

// The rough cost of a row whose cells that need writing are the bits of need (bit i: column
// i + 1): one byte a cell, and the unchanged cells between two of them rewritten up to
// maxGap / 2, past that a move of about as much. Worked out on words of 64 columns: the
// cells counted between two are those up to four after a cell that needs writing, before the
// last one.
template <std::size_t words>
int maskCost(const std::array<uint64_t, words>& need, int& lastNeed) {
  static_assert(maxGap / 2 == 4, "the gaps are counted by shifts of one to four");
  int count = 0, last = -1;
  for (std::size_t k = 0; k < words; ++k) {
    count += std::popcount(need[k]);
    if (need[k] != 0) last = static_cast<int>(k) * 64 + 63 - std::countl_zero(need[k]);
  }
  lastNeed = last + 1;
  if (count == 0) return 0;
  int between = 0;
  for (std::size_t k = 0; k < words; ++k) {
    uint64_t m = need[k], before = k > 0 ? need[k - 1] : 0;
    uint64_t near = (m << 1 | before >> 63) | (m << 2 | before >> 62) | (m << 3 | before >> 61) | (m << 4 | before >> 60);
    int start = static_cast<int>(k) * 64;
    uint64_t belowLast = start + 64 <= last ? ~0ull : start >= last ? 0 : (1ull << (last - start)) - 1;
    between += std::popcount(near & ~m & belowLast);
  }
  return count + between;
}

// Rough costs of a row: painted over what is there, or painted after being erased to bg.
// Short runs of cells that need nothing are rewritten, long ones skipped with a move.
void rowCosts(const Emu& e, int r, uint8_t bg, int& paintCost, int& erasedCost) {
  uint32_t blank = blankLook(bg);
  const uint32_t* want = &ps.wanted[at(r, 1)];
  const uint32_t* shown = &e.shown[at(r, 1)];
  int cols = ps.termCols;
  auto cost = [&](bool erased) {
    int total = 0, lastNeed = 0;
    constexpr std::size_t words = 4;
    if (cols <= static_cast<int>(words) * 64) {
      std::array<uint64_t, words> need{};
      for (int k = 0; k * 64 < cols; ++k) {
        uint64_t m = 0;
        int end = std::min(cols - k * 64, 64);
        const uint32_t* w = want + k * 64;
        const uint32_t* s = shown + k * 64;
        if (erased) {
          for (int c = 0; c < end; ++c) m |= static_cast<uint64_t>(w[c] != blank) << c;
        } else {
          for (int c = 0; c < end; ++c) m |= static_cast<uint64_t>(s[c] != w[c]) << c;
        }
        need[static_cast<std::size_t>(k)] = m;
      }
      total = maskCost(need, lastNeed);
    } else {
      int run = 0;
      bool any = false;
      for (int c = 1; c <= cols; ++c) {
        bool need = erased ? want[c - 1] != blank : shown[c - 1] != want[c - 1];
        if (!need) {
          ++run;
          continue;
        }
        if (any) total += std::min(run, maxGap / 2);
        total += 1;
        run = 0;
        any = true;
        lastNeed = c;
      }
    }
    if (lastNeed == 0) return 0;
    // A changed blank tail of the row is one erase to the end of the line.
    if (!erased) {
      int tail = 0;
      for (int c = cols; c >= 1 && want[c - 1] == blank; --c) tail += shown[c - 1] != blank;
      if (tail >= 3) total = total - tail + 3;
    }
    return total + 2;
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

// A lower bound of a way's bytes, counted up to stopAt: what the characters (cells that want
// more than a blank) cost that must be written after the terminal has made shift (none: null)
// on the model, over the whole width or over the shift's columns, or after it has erased the
// rows from erasedTop on (0: none). Each such character is its glyph's bytes; on a row,
// getting from one to the next past g cells costs g bytes rewritten or 3 at least moved (a
// carriage return alone does not get there); going on to another row costs a byte at least.
// Ways that cannot win are so ruled out before they are painted: a page erased first nearly
// ties with one painted over, and the whole width scrolled with a scroll bar beside the text.
std::size_t charactersToWrite(const Emu& e, const RowShift* shift, bool fullWidth, std::size_t stopAt,
                              int erasedTop = 0) {
  // The band as scrollRows makes it (a shift it leaves alone moves nothing).
  int top = 0, bottom = -1, shiftBy = 0, first = 1, last = ps.termCols;
  if (shift != nullptr) {
    top = std::max(shift->top, 1), bottom = std::min(shift->bottom, ps.termRows), shiftBy = shift->n;
    if (bottom - top + 1 < 2 || shiftBy == 0 || std::abs(shiftBy) >= bottom - top + 1) top = 0, bottom = -1;
    if (!fullWidth) first = std::clamp(shift->left, 1, ps.termCols), last = std::clamp(shift->right, first, ps.termCols);
  }
  std::size_t n = 0;
  int previous = 0;      // column of the last character counted on the row
  int rowsWritten = 0;   // rows with a character to write
  auto character = [&](int c, uint32_t look) {
    n += ps.glyphLen[lookCh(look)];
    if (previous > 0) n += static_cast<std::size_t>(std::min(c - previous - 1, 3));
    previous = c;
    return n;
  };
  // The cells c0..c1 of row r against the model's row `from` (0: freed rows, blanks). The
  // count only ever grows, so it stops as soon as it has reached stopAt.
  auto count = [&](int r, int from, int c0, int c1) {
    if (c0 > c1) return;
    const uint32_t* want = &ps.wanted[at(r, 1)];
    if (from == 0) {
      for (int c = c0; c <= c1; ++c)
        if (lookCh(want[c - 1]) != ' ' && character(c, want[c - 1]) >= stopAt) return;
      return;
    }
    const uint32_t* shown = &e.shown[at(from, 1)];
    if (std::equal(want + c0 - 1, want + c1, shown + c0 - 1)) return;
    for (int c = c0; c <= c1; ++c)
      if (want[c - 1] != shown[c - 1] && lookCh(want[c - 1]) != ' ' && character(c, want[c - 1]) >= stopAt) return;
  };
  for (int r = 1; r <= ps.termRows && n < stopAt; ++r) {
    if (ps.differ[static_cast<std::size_t>(r)] == 0) continue;
    previous = 0;
    if (erasedTop > 0 && r >= erasedTop) {
      count(r, 0, 1, ps.termCols);
    } else if (r < top || r > bottom) {
      count(r, r, 1, ps.termCols);
    } else if (ps.differ[static_cast<std::size_t>(r)] == 2) {
      // Only the columns beside the noted shift's can differ (the whole width shifts).
      int from = r + shiftBy, left = std::clamp(shift->left, 1, ps.termCols);
      int right = std::clamp(shift->right, left, ps.termCols);
      count(r, from, first, left - 1);
      count(r, from, right + 1, last);
    } else {
      int from = r + shiftBy;
      count(r, r, 1, first - 1);
      count(r, from < top || from > bottom ? 0 : from, first, last);
      count(r, r, last + 1, ps.termCols);
    }
    if (previous > 0 && rowsWritten++ > 0) n += 1;
  }
  return n;
}

// The background most of the wanted cells have, as erasing can give it.
uint8_t commonBackground() {
  std::array<int, 16> count{};
  // Counted by runs: neighbouring cells mostly share their background.
  uint8_t run = 0;
  int length = 0;
  for (uint32_t w : ps.wanted) {
    uint8_t bg = lookBg(w) & 15;
    if (bg == run) {
      ++length;
      continue;
    }
    count[run] += length;
    run = bg;
    length = 1;
  }
  count[run] += length;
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
  ps.modelIsWanted = false;
  ps.pending.clear();
  ps.emu = Emu{};
  ps.emu.shown.assign(static_cast<std::size_t>(ps.termRows) * static_cast<std::size_t>(ps.termCols),
                      unknownLook);
}

bool noteRowShift(int top, int bottom, int n, int left, int right) {
  if (!ps.active || ps.needClear || n == 0 || top > bottom) return false;
  // A long run of shifts is not worth replaying: past a few, a repaint decides alone.
  if (ps.pending.size() >= 64) return false;
  if (right <= 0 || right > ps.termCols) right = ps.termCols;
  ps.pending.push_back(RowShift{top, bottom, n, std::max(left, 1), right});
  return true;
}

void allowMargins(bool allowed) { ps.margins = allowed; }

namespace {

// The looks terminal row r wants, into ps.wanted.
void wantRow(const PresenterFrame& f, int r) {
  uint32_t* out = &ps.wanted[at(r, 1)];
  std::size_t from = static_cast<std::size_t>(r - 1) * static_cast<std::size_t>(f.cols) * 2;
  int n = r <= f.rows ? std::min(ps.termCols, f.cols) : 0;
  if (n > 0 && from + static_cast<std::size_t>(n) * 2 > f.cells.size())
    n = from >= f.cells.size() ? 0 : static_cast<int>((f.cells.size() - from) / 2);
  const uint8_t* cells = f.cells.data() + from;
  if (ps.colour) {
    for (int c = 0; c < n; ++c) out[c] = colourLook(cells[2 * c], cells[2 * c + 1]);
  } else {
    for (int c = 0; c < n; ++c) out[c] = lookOf(cells[2 * c], cells[2 * c + 1]);
  }
  uint32_t clear = clearLook();
  for (int c = n; c < ps.termCols; ++c) out[c] = clear;
  if (f.pointerShown && r == f.pointerRow && f.pointerCol >= 1 && f.pointerCol <= n)
    out[f.pointerCol - 1] = computeWant(f, r, f.pointerCol);
}

// Moves rows top..bottom, columns left..right of a row-after-row array of cells of `size`
// elements each (cols to a row) up by n (down for n < 0), as the video memory moved; the
// rows that came free keep what they had.
template <typename T>
void shiftCells(std::vector<T>& cells, int cols, int size, const RowShift& s) {
  int m = std::abs(s.n);
  std::size_t width = static_cast<std::size_t>(s.right - s.left + 1) * static_cast<std::size_t>(size);
  auto row = [&](int r) { return (static_cast<std::size_t>(r - 1) * static_cast<std::size_t>(cols) +
                                  static_cast<std::size_t>(s.left - 1)) * static_cast<std::size_t>(size); };
  if (s.n > 0) {
    for (int r = s.top; r + m <= s.bottom; ++r) std::copy_n(&cells[row(r + m)], width, &cells[row(r)]);
  } else {
    for (int r = s.bottom; r - m >= s.top; --r) std::copy_n(&cells[row(r - m)], width, &cells[row(r)]);
  }
}

// Takes the looks the frame wants into ps.wanted, recomputing only the rows whose cells or
// pointer changed since the last frame. The noted row shifts are made on the last frame's
// cells and looks first, so that rows which only moved are not worked out again.
void takeWanted(const PresenterFrame& f, bool all) {
  const PresenterFrame& l = ps.lastFrame;
  // A frame that says which rows changed is not compared with the last one, which is then
  // not kept either.
  bool told = f.changedRows.size() == static_cast<std::size_t>(f.rows);
  all = all || ps.wanted.size() != ps.emu.shown.size() || f.rows != l.rows || f.cols != l.cols ||
        (!told && (ps.lastCellsOld || f.cells.size() != ps.lastCells.size())) ||
        f.cells.size() != static_cast<std::size_t>(f.rows) * static_cast<std::size_t>(f.cols) * 2;
  bool pointerMoved = f.pointerShown != l.pointerShown || f.pointerRow != l.pointerRow ||
                      f.pointerCol != l.pointerCol || f.screenMask != l.screenMask || f.cursorMask != l.cursorMask;
  std::vector<bool>& again = ps.again;
  again.assign(static_cast<std::size_t>(ps.termRows) + 1, false);
  auto mark = [&](int r) {
    if (r >= 1 && r <= ps.termRows) again[static_cast<std::size_t>(r)] = true;
  };
  if (!all && !ps.pending.empty()) {
    if (f.rows > ps.termRows || f.cols > ps.termCols) {
      all = true;
    } else {
      // The last pointer's changed cell moves with the rows: its row and the new pointer's
      // are worked out again.
      int pr = l.pointerShown ? l.pointerRow : 0;
      for (const RowShift& p : ps.pending) {
        RowShift s = p;
        s.top = std::max(s.top, 1), s.bottom = std::min(s.bottom, f.rows);
        s.left = std::max(s.left, 1), s.right = std::min(s.right, f.cols);
        if (s.top >= s.bottom || s.left > s.right || std::abs(s.n) > s.bottom - s.top) {
          // The video memory moved in a way not made here: its rows are worked out again.
          if (told) all = true;
          continue;
        }
        if (!told) shiftCells(ps.lastCells, f.cols, 2, s);
        shiftCells(ps.wanted, ps.termCols, 1, s);
        if (pr >= s.top && pr <= s.bottom && l.pointerCol >= s.left && l.pointerCol <= s.right) {
          pr -= s.n;
          mark(pr);
        }
      }
      if (f.pointerShown) mark(f.pointerRow);
    }
  }
  ps.wanted.resize(ps.emu.shown.size());
  ps.redone.assign(static_cast<std::size_t>(ps.termRows) + 1, all ? 1 : 0);
  std::size_t rowBytes = static_cast<std::size_t>(f.cols) * 2;
  for (int r = 1; r <= ps.termRows; ++r) {
    bool pointerRow = pointerMoved && ((l.pointerShown && r == l.pointerRow) || (f.pointerShown && r == f.pointerRow));
    if (!all && !pointerRow && !again[static_cast<std::size_t>(r)]) {
      // Rows below video memory want the same blanks every time.
      if (r > f.rows) continue;
      if (told) {
        if (f.changedRows[static_cast<std::size_t>(r - 1)] == 0) continue;
        wantRow(f, r);
        ps.redone[static_cast<std::size_t>(r)] = 1;
        continue;
      }
      std::size_t from = static_cast<std::size_t>(r - 1) * rowBytes;
      if (from + rowBytes <= f.cells.size() && std::equal(f.cells.begin() + static_cast<std::ptrdiff_t>(from),
                                                          f.cells.begin() + static_cast<std::ptrdiff_t>(from + rowBytes),
                                                          ps.lastCells.begin() + static_cast<std::ptrdiff_t>(from)))
        continue;
    }
    wantRow(f, r);
    ps.redone[static_cast<std::size_t>(r)] = 1;
  }
  if (!told) ps.lastCells.assign(f.cells.begin(), f.cells.end());
  ps.lastCellsOld = told;
  ps.lastFrame = f;
  ps.lastFrame.cells = {};
  ps.lastFrame.changedRows = {};
}

// Marks in ps.differ the rows where a way may leave the model unlike the frame. The model
// shows the last frame's looks, so only these can differ: the rows worked out again, and
// the rows of each noted shift that the way does not make as the video memory made it (all
// of them when it shifts nothing, or over other columns), or that come free (the terminal
// blanks them, the frame has new ones there). Every row, when the model is not the last
// frame.
void markDiffering(const PresenterFrame& f, const Scroll* how) {
  std::size_t rows = static_cast<std::size_t>(ps.termRows) + 1;
  if (!ps.modelIsWanted || f.rows != ps.termRows || f.cols != ps.termCols || ps.redone.size() != rows) {
    ps.differ.assign(rows, 1);
    return;
  }
  ps.differ = ps.redone;
  auto mark = [&](int from, int to) {
    for (int r = std::max(from, 1); r <= std::min(to, ps.termRows); ++r) ps.differ[static_cast<std::size_t>(r)] = 1;
  };
  for (const RowShift& s : ps.pending) {
    int top = std::max(s.top, 1), bottom = std::min(s.bottom, ps.termRows), m = std::abs(s.n);
    bool made = how != nullptr && ps.pending.size() == 1 && bottom - top + 1 >= 2 && m < bottom - top + 1;
    bool alike = made && (*how == Scroll::margins || (s.left <= 1 && s.right >= ps.termCols));
    if (made && !alike) {
      // The whole width moved where the video memory moved some columns: the rows that
      // moved are alike in those columns.
      for (int r = top; r <= bottom; ++r) {
        uint8_t& d = ps.differ[static_cast<std::size_t>(r)];
        if (d == 0) d = 2;
      }
    }
    if (!made) {
      mark(top, bottom);
    } else if (s.n > 0) {
      mark(bottom - m + 1, bottom);
    } else {
      mark(top, top + m - 1);
    }
  }
}

}  // namespace

void presentFrame(const PresenterFrame& f, std::string& out) {
  if (!ps.active) return;
  Emu& e = ps.emu;
  takeWanted(f, ps.needClear);

  if (ps.needClear) {
    // Back to a known terminal: no scroll region, pen of attribute 7, cleared screen.
    out += "\033[r\033[0m";
    // The margin mode may have been left on: off, which also clears the margins.
    if (ps.margins) out += "\033[?69l";
    e.marginMode = false;
    e.marginLeft = e.marginRight = 0;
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
  // Candidates, the likeliest first so that each later one stops as soon as it costs more:
  // let the terminal shift the noted rows first; paint over what is there (with the margins
  // in force, or without them); erase a band of rows that is mostly rewritten first. The
  // cheapest wins.
  // A new scroll region that is not the whole screen costs later frames a little (a line
  // feed cannot cross its bottom), and so do new margins (nothing is erased inside them), so
  // they have to save more than that now.
  auto weight = [&](const Emu& cand, const std::string& candOut) {
    bool newRegion = cand.regionTop != 0 && (cand.regionTop != e.regionTop || cand.regionBottom != e.regionBottom);
    bool newMargins = narrowMargins(cand) && (cand.marginLeft != e.marginLeft || cand.marginRight != e.marginRight);
    return candOut.size() + (newRegion ? 4u : 0u) + (newMargins ? 4u : 0u);
  };
  std::string& bestOut = ps.bestOut;
  std::string& candOut = ps.candOut;
  bestOut.clear();
  bool found = false;
  std::size_t bestWeight = 0;
  // A way whose characters alone cost as much as the best so far is not tried at all.
  auto hopeless = [&](const RowShift* shift, bool fullWidth, std::size_t extra, int erasedTop = 0) {
    return found && extra + charactersToWrite(e, shift, fullWidth, bestWeight, erasedTop) >= bestWeight;
  };
  // shifted: the way starts with the one noted shift, made on the cells as they are copied
  // in (made: how, or nullptr when it moves nothing).
  auto attempt = [&](auto prepare, bool shifted = false, const ShiftMade* made = nullptr) {
    Emu& cand = ps.trial;
    if (shifted) {
      copyShifted(cand, e, made);
    } else {
      cand = e;
    }
    candOut.clear();
    prepare(cand, candOut);
    if (!paint(cand, f, candOut, found ? bestWeight : SIZE_MAX)) return false;
    std::size_t w = weight(cand, candOut);
    if (found && w >= bestWeight) return false;
    found = true;
    bestWeight = w;
    std::swap(ps.chosen, ps.trial);
    std::swap(bestOut, candOut);
    return true;
  };
  // The scroll controls shift the same cells as the line feeds of the way that won just
  // before, and the paint after either is the same from its first move on: only the bytes
  // up to the end of that move are composed for them, the rest taken from the line feeds'.
  // The cells that move looks at (before the first one written) are the same in the winner.
  auto controlsAfterIndex = [&]() {
    Emu& probe = ps.trial;
    std::vector<uint32_t> cells;
    cells.swap(e.shown);
    std::vector<uint32_t> keep;
    keep.swap(probe.shown);
    probe = e;
    cells.swap(e.shown);
    probe.shown.swap(ps.chosen.shown);
    std::size_t rest = ps.firstMoveEnd;
    candOut.clear();
    scrollRows(probe, f, candOut, Scroll::controls, false);
    moveTo(probe, f, ps.firstRow, ps.firstCol, candOut);
    probe.shown.swap(ps.chosen.shown);
    keep.swap(probe.shown);
    candOut.append(bestOut, rest, std::string::npos);
    std::size_t w = weight(ps.chosen, candOut);
    if (w >= bestWeight) return;
    bestWeight = w;
    std::swap(bestOut, candOut);
  };
  // With one shift noted, the characters a way must write are counted before it is tried.
  const RowShift* only = ps.pending.size() == 1 ? &ps.pending.front() : nullptr;
  if (!ps.pending.empty()) {
    bool part = false;
    for (const RowShift& s : ps.pending) part = part || s.left > 1 || s.right < ps.termCols;
    bool indexWon = false, indexRuledOut = false;
    for (Scroll how : {Scroll::margins, Scroll::index, Scroll::controls}) {
      if (how == Scroll::controls && ps.indexScroll) continue;
      if (how == Scroll::margins && !(ps.margins && part)) continue;
      if (how == Scroll::controls && indexWon && ps.traced) {
        controlsAfterIndex();
        continue;
      }
      // The scroll controls leave the same cells as the line feeds: ruled out with them.
      if (only != nullptr && how == Scroll::controls && indexRuledOut) continue;
      markDiffering(f, &how);
      if (only != nullptr) {
        bool ruledOut = hopeless(only, how != Scroll::margins, 0);
        if (how == Scroll::index) indexRuledOut = ruledOut;
        if (ruledOut) continue;
      }
      ShiftMade made;
      bool moves = only != nullptr && shiftMade(*only, how, made);
      bool won = attempt([&](Emu& cand, std::string& candOut) { scrollRows(cand, f, candOut, how, only == nullptr, moves ? &made : nullptr); },
                         only != nullptr, moves ? &made : nullptr);
      indexWon = won && how == Scroll::index;
    }
  }
  // Painting over what is there with the margins in force and after putting them back write
  // the same characters: they are counted once while the best so far stands.
  std::size_t overBound = 0, overBoundFor = SIZE_MAX;
  auto overHopeless = [&](std::size_t extra) {
    if (!found) return false;
    if (overBoundFor != bestWeight) {
      overBound = charactersToWrite(e, nullptr, false, bestWeight);
      overBoundFor = bestWeight;
    }
    return extra + overBound >= bestWeight;
  };
  markDiffering(f, nullptr);
  if (!overHopeless(0)) attempt([](Emu&, std::string&) {});
  if (narrowMargins(e) && !overHopeless(3))
    attempt([&](Emu& cand, std::string& candOut) { setMargins(cand, 1, ps.termCols, candOut); });
  ps.pending.clear();
  if (eraseKnown() && bestOut.size() > static_cast<std::size_t>(ps.termCols) * 4) {
    uint8_t bg = commonBackground();
    bool whole = false;
    int toEndTop = eraseChoice(e, bg, whole);
    // The rough costs pick a top; erasing from the first row is tried as well, since
    // rewriting rows whole often beats picking out their changed cells.
    for (int top : {toEndTop > 1 ? toEndTop : 0, whole || toEndTop == 1 ? 1 : 0}) {
      // The erase itself is three bytes at least.
      if (top == 0) continue;
      // The rows the noted shifts moved are still marked: nothing was shifted in these ways.
      for (int r = top; r <= ps.termRows; ++r) ps.differ[static_cast<std::size_t>(r)] = 1;
      if (hopeless(nullptr, false, 3, top)) continue;
      attempt([&](Emu& cand, std::string& candOut) {
        setMargins(cand, 1, ps.termCols, candOut);
        eraseBelow(cand, f, top, bg, candOut);
      });
    }
  }
  std::swap(e, ps.chosen);
  // Every way paints until the model is the frame.
  ps.modelIsWanted = true;
  out += bestOut;
  finishCursor(e, f, out);
}

std::string_view presenterResetBytes() { return "\033[r\033[0m"; }

}  // namespace platform
