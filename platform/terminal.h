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

#include <string_view>

#include "platform/keys.h"

namespace platform {

// True when standard output is a terminal (the keys may still come from a pipe).
bool interactiveTerminal();

// True when the terminal can report the mouse (standard input and output are terminals, not
// the Linux console, and the environment variable QUILLON_NOMOUSE is not set).
bool mouseAvailable();

// True when colours are wanted and shown: not when NO_COLOR is set (non-empty) or the terminal
// type has no colours (dumb, vt52, vt100, vt220, names with "mono").
bool colourWanted();

// True for terminals without the scroll-up / scroll-down controls (the Linux console).
bool indexScrollOnly();

// False for terminals that erase in their default colours rather than the current background
// (GNU screen's terminal types).
bool backgroundErase();

// Takes the terminal over when interactiveTerminal(): raw mode, alternate screen, autowrap
// off, cursor hidden, screen cleared, mouse reports on when mouse is true. Standard input is
// opened for keys either way (a terminal, or a pipe of key bytes). False when the output is
// not a terminal (input still works). Calling it again while open does nothing.
bool openTerminal(bool mouse);

// Input from pushed bytes only (tests and programs without a terminal): no descriptor.
void openDetachedInput();

// Gives the terminal back (main screen, modes, cursor, mouse off) and closes the input.
// Safe to call at any time and more than once.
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
// at once when something is already queued, and early when a signal arrives. True when a key
// or mouse report is queued. A lone ESC becomes Escape after the decoder's wait time.
bool pollInput(int timeoutMs);

bool keyWaiting();
bool takeKey(KeyWord& key);
bool takeMouse(MouseReport& report);

// Standard input has ended (no more keys will come).
bool inputEnded();

}  // namespace platform
