// Preferences: the reader's options and colours, read from the settings list (the lines of the
// home textbase's "Preferences" frame). Reading is separate from applying: readPreferences
// fills the record from the settings, and the reader then hands the parts that belong to other
// modules (the display kind, the mouse mask, the layout) to them.
//
// Value kinds: a YES-flag is on only for the value "YES"; a NO-flag is off only for "NO"; an
// integer is decimal or "$" and hexadecimal digits (0 when it is not a number); a colour is one
// or two colour names, foreground first, compared on their first 8 characters (an unknown or
// missing name counts as BLACK), and an empty value leaves the colour as it was.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace reader {

// The reader's preferences. Colours are PC attribute bytes (background * 16 + foreground).
struct Preferences {
  std::string loadList;        // frames to load once (self-delimited list of names)
  std::string helpList;        // help textbases, in the order Help tries them (Rename Help
                               //   changes it for the session)
  bool checkOnMark = false;    // ask before saving changed marks
  bool checkOnBody = false;    // ask before saving changed text
  bool showButtons = false;    // buttons are painted
  bool showReferences = false; // XRefs are painted
  bool showHighlights = false; // hilites are painted
  bool makeMarks = false;      // a right-button sweep selects a block
  bool makeHighlights = false; // Make Hilite is allowed
  bool makeReferences = false; // Make XRef is allowed
  bool scroll = true;          // the editor's scrolling mode
  int textMode = 0;            // the wide mode's kind (kept for the screen)
  bool monochrome = false;     // monochrome attributes wanted
  uint16_t cursorMask = 0xF700;                 // the mouse's text-cursor mask
  std::array<uint8_t, 16> monoMap{};            // colour used for colour n on monochrome screens
  uint8_t elevatorColor = 0x07;
  std::array<uint8_t, 4> highlightColor{0x07, 0x07, 0x07, 0x07};  // highlight1Color..highlight4Color
  std::array<uint8_t, 4> dialogColor{0x70, 0x70, 0x70, 0x70};     // dialog1Color..dialog4Color
  uint8_t builtInColor = 0x70;
  uint8_t messageColor = 0x70;
  uint8_t textColor = 0x07;
  uint8_t menuColor = 0x07;
  uint8_t buttonColor = 0x70;
  uint8_t referenceColor = 0x70;
  uint8_t marksColor = 0x70;
  uint8_t editColor = 0x07;
  uint8_t hiLiteColor = 0x07;
  uint8_t loLiteColor = 0x07;
  uint8_t promptColor = 0x07;
};

// Sets the initial values (before any preferences are applied).
void initPreferences();
// Back to the state before initPreferences (tests).
void resetPreferences();

// The current preferences.
Preferences& preferences();

// Reads every key, in the order the reader applies them, from the settings list; keys that
// are missing take what an empty value gives.
void readPreferences();

// Reads the preferences and hands them on: the frames of loadList are loaded once (and the
// key emptied), the help list, the display kind, text mode, mouse mask and monochrome map go
// to the screen, colours and flags to the display and the dialogs; then the settings list is
// marked unchanged and the layout computed again.
void applyPreferences();

// Hands the preferences' colours and flags to the display and the dialogs (the display keeps
// its own Hide/Show Hilites toggle).
void applyDisplayPreferences();

// The value of a settings key as written (not upper-cased): textbase aliases and paths, and
// the file and textbase names of the preferences.
std::string settingText(std::string_view key);

// The attribute a colour value gives: current when the value is empty.
uint8_t colourPreference(std::string_view key, uint8_t current);

// The colour number (0 to 15) of a colour name, compared on its first 8 characters without
// regard to case; 0 (BLACK) for a name not in the table.
int colourNamed(std::string_view name);

// A signed 16-bit integer from decimal digits or "$" and hexadecimal digits, with an optional
// sign; valid is false (and the result 0) when the text is not such a number.
int16_t numberValue(std::string_view text, bool& valid);

}  // namespace reader
