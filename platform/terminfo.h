// What a terminal type says it can do, read from its terminfo entry, and the character set of
// the user's locale. Nothing here decides anything: the terminal session does that from these
// facts (platform/terminal.h).
#pragma once

#include <string>

namespace platform {

// The capabilities of one terminal type that the reader uses. Strings are empty where the entry
// has none, and come without their padding (a delay of the slow terminals, "$<5>"), since they
// are written as they stand.
struct TerminalEntry {
  bool hardcopy = false;         // hc: a printing terminal
  bool cursorAddress = false;    // cup: the cursor can be put anywhere
  int colours = -1;              // colors, -1 when the entry has none
  bool setColours = false;       // setaf and setab: colours are set as ANSI does
  bool parmScroll = false;       // indn and rin: scrolls several lines with one control
  bool eraseChars = false;       // ech: erases characters from the cursor on, in place
  bool leftRightMargins = false; // smglr: left and right margins (the terminal is asked too)
  bool mouse = false;            // kmous (key_mouse) or XM: the terminal reports the mouse
  std::string enterScreen;       // smcup: into the alternate screen
  std::string leaveScreen;       // rmcup: back to the main screen
  std::string clearScreen;       // clear
  std::string hideCursor;        // civis
  std::string showCursor;        // cnorm
  std::string keypadOn;          // smkx: cursor and keypad keys send what the entry lists
  std::string keypadOff;         // rmkx
  std::string wrapOff;           // rmam
  std::string wrapOn;            // smam
  std::string lineDrawing;       // acsc: pairs of a VT100 line-drawing name and the byte to send
  std::string lineDrawingOn;     // smacs: into the line-drawing set
  std::string lineDrawingOff;    // rmacs
  std::string lineDrawingEnable; // enacs: makes the line-drawing set reachable
};

enum class EntryLookup {
  found,    // the entry was read
  missing,  // no entry of that name (or no name, or no terminfo database)
  refused   // an entry that no screen program can use: a printing terminal's
};

// Reads the terminfo entry of terminal type `type` (the standard places, $TERMINFO and
// ~/.terminfo included) into entry, which is left empty unless it is found.
EntryLookup readTerminalEntry(const char* type, TerminalEntry& entry);

// The character set of the locale that the environment names for characters (LC_ALL,
// LC_CTYPE, LANG), such as "UTF-8" or "ANSI_X3.4-1968". The program's own locale is left as
// it is. A locale that is named but not installed counts by its name ("en_GB.UTF-8" is
// UTF-8), since the terminal it describes is the same either way.
std::string localeCodeset();

// True when a character set name is UTF-8 ("UTF-8", "utf8", any case).
bool isUtf8Codeset(const std::string& codeset);

}  // namespace platform
