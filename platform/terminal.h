// Terminal session: takes the user's terminal over for full-screen use (alternate screen, raw
// keys, mouse reports) and gives it back on every way out: a normal end, a fatal error (the
// caller's exit work calls closeTerminal), a terminating signal and a crash (restored with
// async-signal-safe writes, then the signal is raised again). A suspend (SIGTSTP) gives the
// terminal back, a resume takes it again; resize and resume are recorded for the caller.
//
// Input is read from standard input whether it is a terminal or not (a pipe of key bytes works
// too), decoded into a queue of keys and a queue of mouse reports. Without a descriptor the
// input can also come from bytes pushed into the key decoder (tests).
#pragma once

#include <string>
#include <string_view>

#include "platform/keys.h"
#include "platform/presenter.h"
#include "platform/terminfo.h"

namespace platform {

// What the program does with the terminal it runs in. Every such decision is made here, from
// the terminal type's terminfo entry (TERM), the locale's character set and the environment
// variables NO_COLOR and QUILLON_NOMOUSE; the rest of the program asks the queries below.
struct TerminalProfile {
  bool usable = false;       // a full screen can be shown: a known display terminal that can
                             //   put the cursor anywhere
  std::string refusal;       // why not, for the user (empty when usable)
  bool colour = false;       // 8 or more colours set as ANSI does, and NO_COLOR not set
  bool mouse = false;        // the entry names a mouse report (kmous or XM), it is not the Linux
                             //   console, and QUILLON_NOMOUSE is not set
  bool utf8 = false;         // the locale's character set is UTF-8: characters go out as
                             //   UTF-8, else as ASCII or the terminal's line drawing
  bool indexScroll = false;  // no control scrolls several lines: scroll by line feed and
                             //   reverse index
  TerminalEntry entry;       // what the entry says (empty when there is none)
};

// The profile for terminal type term (null or empty when TERM is not set), a locale whose
// character set is codeset, and the values of NO_COLOR and QUILLON_NOMOUSE (null when unset).
TerminalProfile decideTerminal(const char* term, const std::string& codeset, const char* noColor,
                               const char* noMouse);

// The profile for this process's environment, read now.
TerminalProfile environmentProfile();

// True when standard output is a terminal (the keys may still come from a pipe).
bool interactiveTerminal();

// True when the program may go on: standard output is not a terminal (nothing will be shown),
// or it is one that can show a full screen. Otherwise why says what is wrong with it.
bool terminalUsable(std::string& why);

// True when the terminal can report the mouse (the profile says so, and standard input and
// output are terminals).
bool mouseAvailable();

// True when colours are wanted and shown (the profile's colour).
bool colourWanted();

// True for terminals without the controls that scroll several lines at once (the profile).
bool indexScrollOnly();

// False for terminals that erase in their default colours rather than the current background
// (GNU screen's terminal types).
bool backgroundErase();

// How the presenter writes to this terminal: UTF-8 or stand-ins, its line-drawing set and its
// cursor controls (from the profile).
PresenterTerminal presenterTerminal();

// Takes the terminal over when interactiveTerminal() and it is usable: raw mode, the alternate
// screen and cursor keys as the entry gives them, autowrap off, cursor hidden, screen cleared,
// mouse reports on when mouse is true. Standard input is opened for keys either way (a
// terminal, or a pipe of key bytes). False when the terminal is not taken (input still
// works). Calling it again while open does nothing.
bool openTerminal(bool mouse);

// Input from pushed bytes only (tests and programs without a terminal): no descriptor.
void openDetachedInput();

// Gives the terminal back (main screen, modes, cursor, mouse off; a terminal without an
// alternate screen is cleared) and closes the input. Safe to call at any time and more than
// once.
void closeTerminal();

// The session holds the terminal (openTerminal returned true and it is not closed).
bool terminalOpen();

// The terminal's size now (80 x 25 when it cannot be told).
void terminalSize(int& rows, int& cols);

// True once after each resize or resume: what the terminal shows is no longer known.
bool takeTerminalChange();

// Writes bytes to the terminal (one write() for the lot unless the terminal takes less).
void writeTerminal(std::string_view bytes);

// Text meant for standard output (traces, notices given before a screen exists). Without the
// terminal held it goes to standard output at once. While the terminal is held it never
// reaches it behind the screen's back: it is appended to the file that the environment
// variable QUILLON_LOG names, or (without one, or when that file cannot be written) kept and
// written to standard output once the terminal has been given back.
void writeConsole(std::string_view text);

// Waits at most timeoutMs (-1: no limit) for input, reading and decoding what arrives; returns
// at once when something is already queued, and early when a signal arrives (a resize, a
// resume: the signal handlers also wake the wait through a pipe, so that one arriving just
// before it is not missed). True when a key or mouse report is queued. A lone ESC becomes
// Escape after the decoder's wait time, which the wait keeps to. This is where an idle program
// sleeps: one poll, with no time-out unless the caller has a timer of its own.
bool pollInput(int timeoutMs);

// The queues, with what the decoder holds taken in first (no system call: bytes pushed into
// the decoder, or read by the last pollInput).
bool keyWaiting();
bool takeKey(KeyWord& key);
bool takeMouse(MouseReport& report);

// The system calls the terminal session has made since it was opened (polls, reads, writes,
// mode changes). When the environment variable QUILLON_CALL_COUNT names a file, the count is
// written there as the terminal is given back.
long sessionCalls();

// Standard input has ended (no more keys will come).
bool inputEnded();

}  // namespace platform
