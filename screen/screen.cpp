// Screen and keyboard over the platform's terminal: video memory as a cell array, drawing into
// it, the monochrome attribute map, the cursor, and the keyboard's one-byte key codes.
//
// Invariants: video holds exactly rows x columns x 2 bytes; every write goes through cellIndex
// or linearIndex, which refuse positions outside the array, so no caller can write past it.
// The terminal sees video memory only through the presenter, when the program waits for input
// (or calls flushScreen); a frame is skipped when nothing changed since the last one.
#include "screen/screen.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/errors.h"
#include "platform/keys.h"
#include "platform/presenter.h"
#include "platform/terminal.h"
#include "screen/keycodes.h"

namespace screen {
namespace {

constexpr std::array<std::string_view, 16> colourNames = {
    "BLACK",    "BLUE",     "GREEN",    "CYAN",     "RED",      "MAGENTA",  "BROWN",    "LIGHTGRA",
    "DARKGRAY", "LIGHTBLU", "LIGHTGRE", "LIGHTCYA", "LIGHTRED", "LIGHTMAG", "YELLOW",   "WHITE"};

constexpr std::array<std::string_view, 12> borderStyles = {
    "        ",
    "        ",
    "\xDA\xC4\xBF\xB3\xB3\xC0\xC4\xD9",
    "\xC9\xCD\xBB\xBA\xBA\xC8\xCD\xBC",
    "\xD5\xCD\xB8\xB3\xB3\xD4\xCD\xBE",
    "\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB",
    "\xDB\xDF\xDB\xDB\xDB\xDB\xDC\xDB",
    "\xDE\xDF\xDD\xDE\xDD\xDE\xDC\xDD",
    "\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0",
    "\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1",
    "\xB2\xB2\xB2\xB2\xB2\xB2\xB2\xB2",
    "        "};

struct ScreenState {
  int kind;                      // displayKind
  int rows;                      // screenRows
  int columns;                   // screenColumns
  bool wide;                     // wideMode: the wide text mode is on
  int textMode;                  // the preference textMode (recorded only)
  std::array<int, 16> mono;      // monoMap: monochrome colour for each colour number
  std::vector<uint8_t> video;    // video memory: rows x columns cells of (character, attribute)
  std::vector<uint8_t> changedRows; // per row of video memory (index 0: row 1), 1 when it was
                                 //   written since the last frame, or moved by a shift the
                                 //   presenter was not told of: the presenter looks at no other
  int cursorShape;               // 0 hidden, 1 shown
  int cursorRow;                 // hardware cursor, 1-based, may lie outside the screen
  int cursorCol;
  bool shown;                    // video memory goes to the terminal (it is held)
  bool detached;                 // no terminal: the size is the one given, input is pushed
  int termRows;                  // the terminal's size when last looked at
  int termCols;
  bool resized;                  // sizeChanged: the terminal's size differs from the screen's
  bool exitHandler;              // the exit work is installed
  std::string out;               // bytes of the frame being composed
  bool dirty;                    // video memory changed (or needs repainting) since the last frame
  platform::PresenterFrame last; // the cursor and pointer of the last frame shown
  PointerLook pointer;           // the mouse pointer as the mouse module last set it
  bool mouseBacklog;             // the mouse module holds reports not yet read
};

ScreenState st{};

// Normal mode: the PC's 80 x 25 text screen, smaller on a smaller terminal. Wide mode, like the
// 43/50-line mode: every row of the terminal, 80 columns; with the preference textMode set
// (the PC's 132-column mode), every column too. Never below 5 x 20, so that a tiny terminal
// still has a screen to lay out (the presenter shows what fits).
void sizeFor(int termRows, int termCols, bool wide, int& rows, int& cols) {
  rows = std::clamp(termRows, 5, wide ? 255 : 25);
  cols = std::clamp(termCols, 20, wide && st.textMode != 0 ? 255 : 80);
}

// The key code of each extended key's scan code.
constexpr std::array<uint8_t, 256> makeKeyCodes() {
  std::array<uint8_t, 256> k{};
  for (int i = 0; i < 256; ++i) k[static_cast<std::size_t>(i)] = static_cast<uint8_t>(i);
  auto set = [&](int scan, int code) { k[static_cast<std::size_t>(scan)] = static_cast<uint8_t>(code); };
  // Letters, digits and Shift+Tab from the one constant, in four slices of twelve.
  constexpr std::string_view letters = " QWERTYUIOP ASDFGHJKL   ZXCVBNM     1234567890-=";
  constexpr int sliceStart[4] = {0x0F, 0x1E, 0x2C, 0x78};
  for (int sl = 0; sl < 4; ++sl)
    for (int i = 0; i < 12; ++i) {
      char c = letters[static_cast<std::size_t>(sl * 12 + i)];
      if (c != ' ') set(sliceStart[sl] + i, static_cast<unsigned char>(c));
    }
  set(0x0F, keyShiftTab);
  constexpr int singles[][2] = {{0x72, keyCtrlPrtSc},    {0x8E, keyCtrlPadMinus}, {0x90, keyCtrlPadPlus},
                                {0x0D, keyAltEquals},    {0x46, keyScan46},       {0xA7, keyScanA7},
                                {0xA8, keyScanA8},       {0x01, keyAltEscape},    {0x0E, keyAltBackspace},
                                {0x37, keyAltPadStar},   {0x4A, keyAltPadMinus},  {0x4E, keyAltPadPlus}};
  for (const auto& p : singles) set(p[0], p[1]);
  constexpr int ctrlKeys[11] = {0x77, 0x8D, 0x84, 0x73, 0x8F, 0x74, 0x75, 0x91, 0x76, 0x92, 0x93};
  constexpr int plainKeys[11] = {0x47, 0x48, 0x49, 0x4B, 0x4C, 0x4D, 0x4F, 0x50, 0x51, 0x52, 0x53};
  constexpr int altKeys[11] = {0x97, 0x98, 0x99, 0x9B, 0x9C, 0x9D, 0x9F, 0xA0, 0xA1, 0xA2, 0xA3};
  for (int i = 0; i < 11; ++i) {
    set(ctrlKeys[i], keyCtrlHome + i);
    set(plainKeys[i], keyHome + i);
    set(altKeys[i], keyAltHome + i);
  }
  for (int i = 0; i < 10; ++i) {
    set(0x3B + i, keyF1 + i);
    set(0x54 + i, keyShiftF1 + i);
    set(0x5E + i, keyCtrlF1 + i);
    set(0x68 + i, keyAltF1 + i);
  }
  set(0x85, keyF11), set(0x86, keyF12), set(0x87, keyShiftF11), set(0x88, keyShiftF12);
  set(0x89, keyCtrlF11), set(0x8A, keyCtrlF12), set(0x8B, keyAltF11), set(0x8C, keyAltF12);
  return k;
}

constexpr std::array<uint8_t, 256> keyCodes = makeKeyCodes();

void screenExit() { platform::closeTerminal(); }

// Takes a resize or resume: the presenter repaints on the next frame, and sizeChanged tells
// when the screen's size no longer fits the terminal.
void takeChange() {
  if (!st.shown || !platform::takeTerminalChange()) return;
  platform::terminalSize(st.termRows, st.termCols);
  platform::invalidatePresenter(st.termRows, st.termCols);
  st.dirty = true;
  int rows, cols;
  sizeFor(st.termRows, st.termCols, st.wide, rows, cols);
  if (rows != st.rows || cols != st.columns) st.resized = true;
}


void defaultMonoMap() {
  for (int i = 0; i < 16; ++i) st.mono[static_cast<std::size_t>(i)] = (i % 2 == 1) ? 7 : 0;
}

void setSize(int rows, int columns) {
  st.rows = rows;
  st.columns = columns;
  st.video.assign(static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns) * 2, 0);
  st.changedRows.assign(static_cast<std::size_t>(std::max(rows, 0)), 1);
  st.dirty = true;
  for (std::size_t i = 0; i < st.video.size(); i += 2) {
    st.video[i] = ' ';
    st.video[i + 1] = 7;
  }
}

// Notes rows r0..r1 (clipped to the screen) as changed since the last frame.
void markRows(long r0, long r1) {
  r0 = std::max(r0, 1L);
  r1 = std::min(r1, static_cast<long>(st.changedRows.size()));
  for (long r = r0; r <= r1; ++r) st.changedRows[static_cast<std::size_t>(r - 1)] = 1;
}

// Byte offset of a cell, or -1 when (row, col) is not on the screen.
long cellIndex(int row, int col) {
  if (row < 1 || row > st.rows || col < 1 || col > st.columns) return -1;
  return (static_cast<long>(row - 1) * st.columns + (col - 1)) * 2;
}

// Byte offset of the linear cell number k (0-based, row after row), or -1 outside the array.
long linearIndex(long k) {
  if (k < 0 || k >= static_cast<long>(st.rows) * st.columns) return -1;
  return k * 2;
}

void putCell(long i, int attr, uint8_t ch) {
  if (i < 0) return;
  st.dirty = true;
  long row = i / 2 / st.columns + 1;
  markRows(row, row);
  st.video[static_cast<std::size_t>(i)] = ch;
  if (attr >= 0) st.video[static_cast<std::size_t>(i) + 1] = static_cast<uint8_t>(attr);
}

void startState(bool colour) {
  st.kind = colour ? egaDisplay : egaDisplay - 1;
  st.wide = false;
  st.textMode = 0;
  defaultMonoMap();
  st.cursorShape = 1;
  st.cursorRow = 1;
  st.cursorCol = 1;
  st.resized = false;
  st.out.clear();
}

}  // namespace

void initScreen() {
  bool colour = platform::colourWanted();
  startState(colour);
  st.detached = false;
  st.shown = platform::openTerminal(platform::mouseAvailable());
  if (!st.exitHandler) {
    // The terminal is given back before the fatal-error report is printed.
    base::addExitHandler(screenExit);
    st.exitHandler = true;
  }
  st.termRows = 25;
  st.termCols = 80;
  if (st.shown) platform::terminalSize(st.termRows, st.termCols);
  int rows, cols;
  sizeFor(st.termRows, st.termCols, false, rows, cols);
  setSize(rows, cols);
  if (st.shown) platform::initPresenter(st.termRows, st.termCols, colour, platform::indexScrollOnly(),
                                      platform::backgroundErase(), platform::presenterTerminal());
}

void initScreenDetached(int rows, int cols, bool colour) {
  startState(colour);
  st.detached = true;
  st.shown = false;
  platform::openDetachedInput();
  st.termRows = std::clamp(rows, 1, 255);
  st.termCols = std::clamp(cols, 1, 255);
  setSize(st.termRows, st.termCols);
}

void resetScreen() {
  platform::closeTerminal();
  platform::resetPresenter();
  bool handler = st.exitHandler;
  st = ScreenState{};
  st.kind = monoDisplay;
  defaultMonoMap();
  st.cursorShape = 1;
  st.cursorRow = 1;
  st.cursorCol = 1;
  st.exitHandler = handler;
}

int screenRows() { return st.rows; }
int screenColumns() { return st.columns; }
int displayKind() { return st.kind; }
void setDisplayKind(int kind) { st.kind = kind; }

void toggleWideMode() {
  if (st.kind < 5 || st.kind > 8) return;
  st.wide = !st.wide;
  adoptTerminalSize();
}

bool wideMode() { return st.wide; }
void setTextMode(int mode) { st.textMode = mode; }

bool sizeChanged() {
  takeChange();
  return st.resized;
}

void adoptTerminalSize() {
  takeChange();
  if (st.shown) platform::terminalSize(st.termRows, st.termCols);
  int rows = st.rows, cols = st.columns;
  if (!st.detached) sizeFor(st.termRows, st.termCols, st.wide, rows, cols);
  setSize(rows, cols);
  if (st.shown) platform::invalidatePresenter(st.termRows, st.termCols);
  st.resized = false;
}

int makeAttr(int fg, int bg) { return (bg * 16 + fg) & 0xFF; }
int foreground(int a) { return a & 15; }
int background(int a) { return (a / 16) & 15; }

int screenAttr(int a) {
  if (a < 0 || st.kind % 2 == 0) return a;
  int fa = foreground(a);
  int f = st.mono[static_cast<std::size_t>(fa)];
  int b = st.mono[static_cast<std::size_t>(background(a))];
  if (f == b && fa != 0 && fa != 7) {
    for (int m : st.mono) {
      if (m != b) {
        f = m;
        break;
      }
    }
  }
  return makeAttr(f, b & 7);
}

int colourNumber(std::string_view name) {
  std::array<char, 8> up{};
  std::size_t n = std::min<std::size_t>(name.size(), 8);
  for (std::size_t i = 0; i < n; ++i) {
    char c = name[i];
    up[i] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  }
  std::string_view key(up.data(), n);
  for (std::size_t i = 0; i < colourNames.size(); ++i)
    if (colourNames[i] == key) return static_cast<int>(i);
  return -1;
}

std::string_view colourName(int n) {
  if (n < 0 || n > 15) return {};
  return colourNames[static_cast<std::size_t>(n)];
}

void setMonoMap(int n, int colour) {
  if (n < 0 || n > 15 || colour < 0 || colour > 15) return;
  st.mono[static_cast<std::size_t>(n)] = colour;
}

int monoMap(int n) {
  if (n < 0 || n > 15) return 0;
  return st.mono[static_cast<std::size_t>(n)];
}

void writeCell(int row, int col, int attr, uint8_t ch) {
  putCell(cellIndex(row, col), screenAttr(attr), ch);
}

void writeText(int row, int col, int attr, std::string_view s) {
  int a = screenAttr(attr);
  long k = static_cast<long>(row - 1) * st.columns + (col - 1);
  // The text runs on from row to row; only its characters that land inside the video memory
  // are written, from the first such cell on.
  long cells = static_cast<long>(st.rows) * st.columns;
  long first = std::max(0L, -k), end = std::min(static_cast<long>(s.size()), cells - k);
  if (first >= end) return;
  st.dirty = true;
  markRows((k + first) / st.columns + 1, (k + end - 1) / st.columns + 1);
  uint8_t* cell = &st.video[static_cast<std::size_t>(linearIndex(k + first))];
  for (long i = first; i < end; ++i, cell += 2) {
    cell[0] = static_cast<uint8_t>(s[static_cast<std::size_t>(i)]);
    if (a >= 0) cell[1] = static_cast<uint8_t>(a);
  }
}

void writeCentred(int row, int left, int right, int attr, std::string_view s) {
  long len = static_cast<long>(s.size());
  long span = left + right - 1 - len;
  // Floor division, so that a text wider than the span still starts where the formula says.
  long start = (span >= 0 ? span / 2 : -((-span + 1) / 2)) + 1;
  writeText(row, static_cast<int>(std::clamp<long>(start, -100000, 100000)), attr, s);
}

void fillArea(int row, int col, int height, int width, int attr, uint8_t ch) {
  if (height <= 0 || width <= 0) return;
  int a = screenAttr(attr);
  int r0 = std::max(row, 1), r1 = std::min<long>(static_cast<long>(row) + height - 1, st.rows);
  int c0 = std::max(col, 1), c1 = std::min<long>(static_cast<long>(col) + width - 1, st.columns);
  if (r0 > r1 || c0 > c1) return;
  // The area is inside the video memory now: each row is filled from its first cell on, and
  // with an attribute every row after the first is a copy of it.
  st.dirty = true;
  markRows(r0, r1);
  const uint8_t* firstRow = &st.video[static_cast<std::size_t>(cellIndex(r0, c0))];
  std::size_t bytes = static_cast<std::size_t>(c1 - c0 + 1) * 2;
  for (int r = r0; r <= r1; ++r) {
    uint8_t* cell = &st.video[static_cast<std::size_t>(cellIndex(r, c0))];
    if (a >= 0 && r > r0) {
      std::memcpy(cell, firstRow, bytes);
      continue;
    }
    for (int c = c0; c <= c1; ++c, cell += 2) {
      cell[0] = ch;
      if (a >= 0) cell[1] = static_cast<uint8_t>(a);
    }
  }
}

void paintArea(int row, int col, int height, int width, int attr) {
  if (attr < 0 || height <= 0 || width <= 0) return;
  int a = screenAttr(attr);
  int r0 = std::max(row, 1), r1 = std::min<long>(static_cast<long>(row) + height - 1, st.rows);
  int c0 = std::max(col, 1), c1 = std::min<long>(static_cast<long>(col) + width - 1, st.columns);
  if (c0 <= c1) markRows(r0, r1);
  for (int r = r0; r <= r1; ++r)
    for (int c = c0; c <= c1; ++c) {
      long i = cellIndex(r, c);
      if (i >= 0) st.video[static_cast<std::size_t>(i) + 1] = static_cast<uint8_t>(a);
      st.dirty = true;
    }
}

void clearArea(int row, int col, int height, int width, int attr) {
  fillArea(row, col, height, width, attr, ' ');
}

void readArea(int row, int col, int height, int width, std::span<uint8_t> buffer) {
  if (height <= 0 || width <= 0) return;
  std::size_t b = 0;
  for (int r = 0; r < height; ++r)
    for (int c = 0; c < width; ++c, b += 2) {
      if (b + 1 >= buffer.size()) return;
      long i = cellIndex(row + r, col + c);
      buffer[b] = i < 0 ? ' ' : st.video[static_cast<std::size_t>(i)];
      buffer[b + 1] = i < 0 ? 7 : st.video[static_cast<std::size_t>(i) + 1];
    }
}

void writeArea(int row, int col, int height, int width, std::span<const uint8_t> buffer) {
  if (height <= 0 || width <= 0) return;
  markRows(row, static_cast<long>(row) + height - 1);
  std::size_t b = 0;
  for (int r = 0; r < height; ++r)
    for (int c = 0; c < width; ++c, b += 2) {
      if (b + 1 >= buffer.size()) return;
      long i = cellIndex(row + r, col + c);
      if (i < 0) continue;
      st.dirty = true;
      st.video[static_cast<std::size_t>(i)] = buffer[b];
      st.video[static_cast<std::size_t>(i) + 1] = buffer[b + 1];
    }
}

std::string_view borderChars(int style) {
  if (style < 0 || style >= static_cast<int>(borderStyles.size())) return borderStyles[0];
  return borderStyles[static_cast<std::size_t>(style)];
}

void drawBox(int row, int col, int height, int width, int interiorAttr, int borderAttr, int style) {
  if (style == 0 || height <= 1 || width <= 1) {
    fillArea(row, col, height, width, interiorAttr, ' ');
    return;
  }
  std::string_view b = borderChars(style);
  auto ch = [&](int i) { return static_cast<uint8_t>(b[static_cast<std::size_t>(i)]); };
  int bottom = row + height - 1, right = col + width - 1;
  writeCell(row, col, borderAttr, ch(0));
  fillArea(row, col + 1, 1, width - 2, borderAttr, ch(1));
  writeCell(row, right, borderAttr, ch(2));
  fillArea(row + 1, col, height - 2, 1, borderAttr, ch(3));
  fillArea(row + 1, right, height - 2, 1, borderAttr, ch(4));
  writeCell(bottom, col, borderAttr, ch(5));
  fillArea(bottom, col + 1, 1, width - 2, borderAttr, ch(6));
  writeCell(bottom, right, borderAttr, ch(7));
  fillArea(row + 1, col + 1, height - 2, width - 2, interiorAttr, ' ');
}

void shiftArea(int row, int col, int height, int width, int n, int attr) {
  if (height <= 0 || width <= 0 || n == 0) return;
  int r0 = std::max(row, 1), r1 = std::min<long>(static_cast<long>(row) + height - 1, st.rows);
  int c0 = std::max(col, 1), c1 = std::min<long>(static_cast<long>(col) + width - 1, st.columns);
  if (r0 > r1 || c0 > c1) return;
  std::size_t bytes = static_cast<std::size_t>(c1 - c0 + 1) * 2;
  int band = r1 - r0 + 1;
  int m = std::min(std::abs(n), band);
  // The terminal may do the same shift itself. The presenter then moves what it knows of the
  // rows as the video memory moves: a row is changed where its own cells or those moved into
  // it were. A shift it was not told of changes every row of the band.
  bool told = st.shown && m < band && platform::noteRowShift(r0, r1, n > 0 ? m : -m, c0, c1);
  if (!told) markRows(r0, r1);
  auto changed = [](int r) -> uint8_t& { return st.changedRows[static_cast<std::size_t>(r - 1)]; };
  st.dirty = true;
  if (n > 0) {
    for (int r = r0; r + m <= r1; ++r) {
      std::memmove(&st.video[static_cast<std::size_t>(cellIndex(r, c0))],
                   &st.video[static_cast<std::size_t>(cellIndex(r + m, c0))], bytes);
      changed(r) |= changed(r + m);
    }
    fillArea(r1 - m + 1, c0, m, c1 - c0 + 1, attr, ' ');
  } else {
    for (int r = r1; r - m >= r0; --r) {
      std::memmove(&st.video[static_cast<std::size_t>(cellIndex(r, c0))],
                   &st.video[static_cast<std::size_t>(cellIndex(r - m, c0))], bytes);
      changed(r) |= changed(r - m);
    }
    fillArea(r0, c0, m, c1 - c0 + 1, attr, ' ');
  }
}

void scrollArea(int row, int col, int n, int width, int attr, int direction) {
  if (n <= 0) return;
  if (direction == 1) shiftArea(row, col, n + 1, width, 1, attr);
  if (direction == 2) shiftArea(row, col, n + 1, width, -1, attr);
}

uint8_t charAt(int row, int col) {
  long i = cellIndex(row, col);
  return i < 0 ? 0 : st.video[static_cast<std::size_t>(i)];
}

uint8_t attrAt(int row, int col) {
  long i = cellIndex(row, col);
  return i < 0 ? 0 : st.video[static_cast<std::size_t>(i) + 1];
}

void setCursorShape(int k) { st.cursorShape = k == 0 ? 0 : 1; }
int cursorShape() { return st.cursorShape; }
void setCursorPos(int col, int row) {
  st.cursorCol = col;
  st.cursorRow = row;
}
int cursorRow() { return st.cursorRow; }
int cursorColumn() { return st.cursorCol; }

void flushScreen() {
  if (!st.shown) return;
  takeChange();
  platform::PresenterFrame f;
  f.cells = st.video;
  f.rows = st.rows;
  f.cols = st.columns;
  f.cursorRow = st.cursorRow;
  f.cursorCol = st.cursorCol;
  f.cursorVisible = st.cursorShape != 0;
  const PointerLook& p = st.pointer;
  f.pointerShown = p.shown;
  f.pointerRow = p.row;
  f.pointerCol = p.col;
  f.screenMask = p.screenMask;
  f.cursorMask = p.cursorMask;
  // Nothing changed since the last frame: nothing to compare (callers poll often).
  const platform::PresenterFrame& l = st.last;
  if (!st.dirty && f.cursorRow == l.cursorRow && f.cursorCol == l.cursorCol &&
      f.cursorVisible == l.cursorVisible && f.pointerShown == l.pointerShown && f.pointerRow == l.pointerRow &&
      f.pointerCol == l.pointerCol && f.screenMask == l.screenMask && f.cursorMask == l.cursorMask)
    return;
  if (st.changedRows.size() == static_cast<std::size_t>(st.rows)) f.changedRows = st.changedRows;
  st.last = f;
  st.last.cells = {};
  st.last.changedRows = {};
  st.dirty = false;
  st.out.clear();
  platform::presentFrame(f, st.out);
  std::fill(st.changedRows.begin(), st.changedRows.end(), 0);
  platform::writeTerminal(st.out);
}

void setPointerLook(const PointerLook& look) { st.pointer = look; }
void setMouseBacklog(bool pending) { st.mouseBacklog = pending; }

void repaintScreen() {
  if (!st.shown) return;
  platform::invalidatePresenter(st.termRows, st.termCols);
  st.dirty = true;
}

namespace {

// With the input gone nothing more can happen: the program ends as if asked to.
void checkInputEnded() {
  if (platform::inputEnded() && !platform::keyWaiting()) base::exitProgram(0);
}

}  // namespace

bool keyPressed() {
  flushScreen();
  // What the last input wait read: every loop that asks waits for input between two
  // questions, and a look at the terminal here would cost a system call each time.
  if (platform::keyWaiting()) return true;
  if (st.detached) {
    platform::pollInput(0);  // pushed bytes, and a lone ESC among them, without a system call
    if (platform::keyWaiting()) return true;
  }
  checkInputEnded();
  return false;
}

uint8_t readKeyboard() {
  for (;;) {
    flushScreen();
    platform::KeyWord k;
    if (platform::takeKey(k)) return k.ch != 0 ? k.ch : extendedKeyCode(k.scan);
    checkInputEnded();
    if (st.detached) {
      platform::pollInput(0);
      if (!platform::keyWaiting()) return 0;  // nothing pushed: no key
      continue;
    }
    // Asleep until a key comes; a resize or resume ends the wait too, and is shown by the
    // next pass's flush.
    platform::pollInput(-1);
  }
}

bool waitForInput(int ms) {
  flushScreen();
  if (st.mouseBacklog) return true;
  bool any = platform::pollInput(ms);
  if (!any) checkInputEnded();
  return any;
}

uint8_t extendedKeyCode(uint8_t scan) {
  return keyCodes[scan];
}

}  // namespace screen
