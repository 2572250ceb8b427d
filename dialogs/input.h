// Input queue and events: the one place keys are read from.
//
// Every key the program acts on passes through the type-ahead queue, a short string of at most
// 255 internal key codes (1-127 characters, 128-207 editing and cursor keys, 208-255 the
// function keys; screen/keycodes.h names them). The program pushes command text of its own in front of the queue, so that a
// menu choice or a button runs the same code as its key and pushed commands run before what was
// typed ahead. Keys taken from the queue are classified into the key class flags, which are
// cleared before every read and only ever set by it. The event reader merges the queue with the
// mouse and turns clicks on the elevator into cursor codes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace dialogs {

inline constexpr std::size_t queueLimit = 255;  // characters the queue holds

// The class of the key read last.
struct KeyFlags {
  bool control = false;      // a control character or a Ctrl chord
  bool shift = false;        // an upper-case letter or a Shift chord
  bool extended = false;     // an extended key, or the code of a multi-key sequence
  bool textKey = false;      // a key that moves in (or edits) text: menus move on it too
  bool alt = false;          // an Alt chord
  bool functionKey = false;  // F1-F12 in any chord
};

// An event: a key code (1-255), the negated button set of a click (-1 left, -2 right, -4
// middle), or 0 (time-out, or nothing to report); the window under the pointer and the row and
// column inside it (interior coordinates).
struct Event {
  int key = 0;
  int window = 0;
  int row = 0;
  int col = 0;
};

// Empty queue, flags clear, no redraw hook, the event time now.
void initInput();
// Back to the state before initInput (tests).
void resetInput();

// Puts text, with key labels ("~sF1~") and caret sequences ("^KN") turned into codes, in front
// of the queue. When text and queue together would exceed 255 characters the queue loses its
// end first, so that the pushed text is always kept whole.
void pushCommand(std::string_view text);

// Yields to the other tasks; when the queue is empty, takes every key waiting at the keyboard
// into it. Clears the key class flags. True when the queue is not empty.
bool inputAvailable();

// The next code, waiting for one. A control character that starts a registered multi-key
// sequence takes the following keys (each as a control character, so ^Q F is ^Q ^F) and is
// replaced by the sequence's output; an unmatched sequence gives its first key.
uint8_t readKey();

// The flags of the key read last.
const KeyFlags& keyFlags();
// The key read last came from the keyboard, not from command text the program pushed.
bool keyTyped();
// Classifies code as readKey does, setting flags (never clearing them).
void classifyKey(uint8_t code, KeyFlags& flags);

// True when the queue holds at least k copies of c; k = 0: when it is not empty.
bool typedAhead(uint8_t c, int k);
// typedAhead(keyEnter, 1): an answer ended by Enter is waiting (suppresses questions).
bool carriageReturnWaiting();
// Takes the queue's characters up to the first carriage return (which is dropped); the rest
// stays. For dialogs answered from pushed command text.
std::string takeQueuedLine();

// The queue's contents (for tests and diagnostics).
std::string_view queueText();

// Waits for a key or a click. With elevatorRepeat, clicks on the elevator outside every window
// become cursor codes (keyLineUp, keyLineDown, keyPageUp, keyPageDown; a drag of the thumb gives
// keyElevatorDrag after the redraw hook has run) and a held button repeats them. With timeOut,
// comes back with key 0 once about a second has passed since the previous event.
Event readEvent(bool elevatorRepeat, bool timeOut);

// Waits until the buttons of the last click are released (at once when none is held).
void waitForRelease();

// Waits for input without spinning: lets the other tasks run first; when none of them has work
// left, sleeps until a key or a mouse report comes, a signal arrives (a resize) or ms
// milliseconds have passed (-1: no limit). True when input is waiting. Every loop that waits
// for the user waits here between two looks at the keyboard and the mouse.
bool idleWait(int ms);

// Redraws the active text view after the elevator's thumb moved it (the reader's text view);
// nullptr: nothing is redrawn. Returns the hook that was set before.
using RedrawHook = void (*)();
RedrawHook setRedrawHook(RedrawHook hook);

}  // namespace dialogs
