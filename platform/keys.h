// Key decoder: turns what a terminal sends into the keyboard words a PC BIOS gave (a character,
// or 0 and a scan code for an extended key) and into mouse reports. The decoder reads either a
// file descriptor (the terminal) or bytes pushed into it, so that tests feed plain strings.
//
// A lone ESC is told from the start of an Alt or cursor-key sequence by time: when nothing
// follows within escapeWaitMillis (50 ms), it is the Escape key.
#pragma once

#include <cstdint>
#include <string_view>

namespace platform {

// A BIOS keyboard word: ch is the character (0 for an extended key), scan the key's scan code.
struct KeyWord {
  uint8_t ch = 0;    // character code (code page 437), 0 for an extended key
  uint8_t scan = 0;  // scan code; for extended keys the code that names the key
};

// One mouse report of the terminal.
struct MouseReport {
  int action = 0;  // 1 press, 2 motion with a button held, 3 release
  int button = 0;  // 1 left, 2 middle, 3 right, 4 and 5 the wheel (0 unknown on release)
  int row = 0;     // 1-based text cell
  int col = 0;
};

// The terminal's answer to a question about one of its DEC private modes (DECRPM).
struct ModeReport {
  int mode = 0;   // the mode asked about
  int value = 0;  // 0 not known, 1 set, 2 reset, 3 permanently set, 4 permanently reset
};

enum class InputKind { key, mouse, report };

struct InputEvent {
  InputKind kind = InputKind::key;
  KeyWord key;        // for InputKind::key
  MouseReport mouse;  // for InputKind::mouse
  ModeReport report;  // for InputKind::report
};

enum class DecodeResult {
  event,  // ev was filled
  again,  // a sequence is incomplete: call again with force after escapeWaitMillis
  none,   // nothing buffered
  eof     // the input has ended
};

// Opens the decoder on fd (started: the terminal goes into raw mode unless noTermios), or, with
// fd -1, as an abstract decoder for the terminal type term fed by pushKeyBytes. False when the
// decoder cannot be made. A decoder already open is closed first.
bool openKeyDecoder(int fd, const char* term, bool noTermios);

// Closes the decoder (the terminal modes it changed are put back).
void closeKeyDecoder();

bool keyDecoderOpen();

// Feeds bytes to the decoder (an abstract one, or bytes read elsewhere).
void pushKeyBytes(std::string_view bytes);

// Reads what the descriptor has ready into the decoder (after poll said it is readable).
// False at end of input or on a read error.
bool readKeyBytes();

// The next decoded event. With force, an incomplete sequence is taken as it stands (a lone ESC
// becomes Escape). Keys that have no PC form are skipped.
DecodeResult nextInputEvent(InputEvent& ev, bool force);

// How long to wait for the rest of a sequence before forcing.
int escapeWaitMillis();

}  // namespace platform
