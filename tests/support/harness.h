// Terminal harness: runs a program in a pseudo terminal of a chosen size and keeps an emulated
// xterm screen (libvterm) of everything the program writes, so that tests can type keys, click,
// wait for the screen to settle and compare what a person would see.
//
// Every wait has a time-out and the child is killed when the Terminal record goes out of scope,
// so a program that hangs fails its test instead of hanging the run. A Terminal must stay where
// it was declared while a program runs (the emulator's callbacks hold its address).
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace harness {

// One running program and its emulated screen.
struct Terminal {
  int pid = -1;               // the child, -1 when none runs (or it has been reaped)
  int fd = -1;                // master side of the pseudo terminal, -1 when closed
  int rows = 0;               // screen size
  int cols = 0;
  VTerm* vt = nullptr;        // the emulator
  VTermScreen* screen = nullptr;
  bool cursorVisible = true;  // from the emulator's settermprop callback
  bool altScreen = false;     // the program switched to the alternate screen
  int mouseMode = 0;          // 0 off, 1 clicks, 2 drags, 3 any motion
  std::size_t bytesWritten = 0;  // bytes the program has written to the terminal
  bool eightBit = false;      // one of them was 0x80 or above (UTF-8 is, ASCII is not)
  int exitStatus = -1;        // exit code, 128 + signal when killed; -1 while unknown
  Terminal() = default;
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;
  ~Terminal();                // kills the child and frees the emulator
};

// Starts program (a path) with args (without argv[0]) on a rows x cols terminal. env holds
// "NAME=value" additions to the environment ("NAME" alone removes NAME); cwd, when not empty,
// is the working directory. The child gets TERM=xterm-256color and LANG=C.UTF-8 (LC_ALL and
// LC_CTYPE removed) unless env says otherwise. False when the program cannot start.
bool start(Terminal& t, const std::string& program, const std::vector<std::string>& args = {},
           int rows = 25, int cols = 80, const std::vector<std::string>& env = {},
           const std::string& cwd = "");

// Reads what the program writes for up to ms milliseconds (returns sooner when it has exited).
void pump(Terminal& t, int ms);

// Writes raw bytes to the program.
void sendBytes(Terminal& t, std::string_view bytes);

// Sends one key as an xterm does. Names: letters and digits as themselves, "Enter", "Esc",
// "Tab", "S-Tab", "BS", "Space", "Up" "Down" "Left" "Right" "Home" "End" "PgUp" "PgDn" "Ins"
// "Del", "F1".."F12", with prefixes "S-" (Shift), "M-" or "A-" (Alt), "C-" (Ctrl) in any
// combination ("C-S-F1", "M-q", "C-a", "C-Up"). Ctrl+letter is the raw control byte. After a
// lone Esc it waits longer than the key decoder's ESC time so that Esc is not read as Alt.
// An unknown name fails the current test.
void sendKey(Terminal& t, std::string_view name);

// Sends several keys separated by blanks ("Down Down Enter").
void sendKeys(Terminal& t, std::string_view names);

// Sends UTF-8 text as typed.
void sendText(Terminal& t, std::string_view utf8);

// Mouse events at a 1-based screen position in SGR encoding. button: 1 left, 2 middle, 3 right,
// 4 and 5 the wheel (press only).
void mousePress(Terminal& t, int row, int col, int button = 1);
void mouseDrag(Terminal& t, int row, int col, int button = 1);
void mouseRelease(Terminal& t, int row, int col, int button = 1);
void click(Terminal& t, int row, int col, int button = 1);  // press and release

// Waits return as soon as their condition holds, so their time-outs are generous: a loaded
// machine running many terminal tests at once must not turn a slow start into a failure.
inline constexpr int waitLimitMs = 10000;

// True once ready() holds; reads output meanwhile and tests again after every read.
bool waitUntil(Terminal& t, const std::function<bool()>& ready, int timeoutMs = waitLimitMs);

// True once text appears anywhere on the screen (within one row); reads output meanwhile.
bool waitForText(Terminal& t, std::string_view text, int timeoutMs = waitLimitMs);

// True once text has gone from the screen.
bool waitForTextGone(Terminal& t, std::string_view text, int timeoutMs = waitLimitMs);

// Waits until the program has written nothing for quietMs; false when timeoutMs passes first.
bool waitQuiet(Terminal& t, int quietMs = 150, int timeoutMs = waitLimitMs);

// Colour of a cell: -1 the terminal's default, otherwise the index 0-15 in ANSI order
// (0 black, 1 red, 2 green, 3 yellow, 4 blue, 5 magenta, 6 cyan, 7 white, +8 bright); other
// indexes of the 256-colour palette as they are, -2 for a direct RGB colour.
inline constexpr int defaultColour = -1;

struct Cell {
  char32_t ch = U' ';       // the character; a never-written cell reads as a blank
  std::string utf8 = " ";   // the same as UTF-8
  int fg = defaultColour;
  int bg = defaultColour;
  bool bold = false;
  bool underline = false;
  bool italic = false;
  bool blink = false;
  bool reverse = false;
};

// The cell at a 1-based row and column (a blank default cell outside the screen).
Cell cell(const Terminal& t, int row, int col);

// The PC colour attribute a cell shows (foreground in the low four bits, background in the
// high four), read back from its terminal colours: the terminal's default foreground counts as
// light grey (7), the default background as black (0), reverse video swaps the two. -1 when a
// colour is not one of the 16 (a 256-colour index above 15 or a direct colour).
int cellAttr(const Terminal& t, int row, int col);

// The ANSI colour index (0-15) of a PC colour number (0-15): red and blue change places.
int ansiColour(int pcColour);

// One row as UTF-8 with trailing blanks trimmed (1-based; empty outside the screen).
std::string rowText(const Terminal& t, int row);

// The whole screen: rows joined by "\n", each trimmed; trailing empty rows are kept.
std::string screenText(const Terminal& t);

// Cursor position, 1-based.
int cursorRow(const Terminal& t);
int cursorCol(const Terminal& t);

// Waits for the program to end (reading its output meanwhile). Returns the exit code (128 +
// signal number when it was killed), or -1 when it is still running after timeoutMs.
int waitExit(Terminal& t, int timeoutMs = waitLimitMs);

// Changes the terminal size: the emulator and the pseudo terminal (the child gets SIGWINCH).
void resize(Terminal& t, int rows, int cols);

// Kills the child (if running), reaps it and closes the terminal. Safe to call twice.
void stop(Terminal& t);

// Compares a picture with the screen: each line of picture (separated by "\n") is compared
// with the cells from (row, col) on, one line per screen row. A '?' in the picture matches any
// character. On a mismatch the message shows the expected lines and the screen's.
testing::AssertionResult showsAt(const Terminal& t, int row, int col, std::string_view picture);

// Compares the whole screen with picture (rows trimmed as screenText does; rows missing at
// the end of picture must be blank).
testing::AssertionResult shows(const Terminal& t, std::string_view picture);

// Helpers for pictures.
std::string utf8(char32_t c);                       // one code point as UTF-8
std::u32string toUtf32(std::string_view utf8Text);  // decoding; bad bytes become U+FFFD

}  // namespace harness
