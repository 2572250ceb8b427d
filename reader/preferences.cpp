// Preferences. Every read takes all keys again, so a key that has disappeared from the
// settings falls back to what an empty value means (off, on, 0, or unchanged for colours,
// the cursor mask and the monochrome map).
#include "reader/preferences.h"

#include "base/lists.h"
#include "base/strings.h"
#include "base/translate.h"
#include "dialogs/colours.h"
#include "display/layout.h"
#include "display/prefs.h"
#include "screen/mouse.h"
#include "screen/screen.h"
#include "screen/windows.h"
#include "textbase/framefile.h"
#include "textbase/frames.h"
#include "textbase/settings.h"

namespace reader {
namespace {

// Turns the lines of the settings list into a typed record and passes its values to the screen,
// dialogs, display and textbase modules. One static record holds the state, and preferences()
// gives out a live reference to it. applyPreferences is the full path: it reads the keys, loads
// the listed frames once, sets up the screen, then hands on colours and flags and recomputes the
// layout. The parsers for flags, colours and numbers have no error path; a bad value becomes a
// default or leaves the field alone.
struct State {
  Preferences prefs;  // the current preferences
};

State state;

// The index is the colour number. Longer names are stored cut to 8 characters because callers cut
// theirs the same way before comparing: "lightgreen" becomes LIGHTGRE and gives 10, while
// "lightgray" becomes LIGHTGRA and gives 7.
constexpr const char* colourNames[16] = {"BLACK",    "BLUE",     "GREEN",    "CYAN",     "RED",      "MAGENTA",
                                         "BROWN",    "LIGHTGRA", "DARKGRAY", "LIGHTBLU", "LIGHTGRE", "LIGHTCYA",
                                         "LIGHTRED", "LIGHTMAG", "YELLOW",   "WHITE"};

// The two flag tests differ only in what a missing or misspelt value means: off here, on for
// noFlag.
bool yesFlag(std::string_view key) { return textbase::getSetting(key) == "YES"; }
bool noFlag(std::string_view key) { return textbase::getSetting(key) != "NO"; }

Preferences initialPreferences() {
  Preferences p;
  // Odd colours map to 7 and even ones to 0, so colour 9 shows as 7 and colour 8 as 0, until a
  // monoMap setting replaces entries.
  for (std::size_t n = 0; n < 16; ++n) p.monoMap[n] = (n % 2 == 1) ? 7 : 0;
  return p;
}

}  // namespace

void initPreferences() { state.prefs = initialPreferences(); }

// Unlike initPreferences, this leaves monoMap all zero, since only the struct's own defaults
// apply.
void resetPreferences() { state = State{}; }

// A change made through this reference is seen here at once, but the display and dialogs keep
// their own values until applyDisplayPreferences runs.
Preferences& preferences() { return state.prefs; }

int colourNamed(std::string_view name) {
  std::string key = base::upperCopy(name.substr(0, 8));
  for (int n = 0; n < 16; ++n) {
    if (key == colourNames[n]) return n;
  }
  return 0;
}

// "YELLOW BLUE" gives 1 * 16 + 14 = 30 (0x1E). With one name the second field is empty and counts
// as 0, a black background.
uint8_t colourPreference(std::string_view key, uint8_t current) {
  std::string value = textbase::getSetting(key);
  if (value.empty()) return current;
  int foreground = colourNamed(base::field(value, 1));
  int background = colourNamed(base::field(value, 2));
  return static_cast<uint8_t>(background * 16 + foreground);
}

// Leading spaces are skipped, but a trailing space or any other stray character makes the text
// invalid. Only the low 16 bits are kept, so "70000" is valid and gives 4464, and "$FFFF" gives
// -1.
int16_t numberValue(std::string_view text, bool& valid) {
  valid = false;
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int base = 10;
  if (i < text.size() && text[i] == '$') {
    base = 16;
    ++i;
  }
  // Blank text, a lone sign or a lone "$" ends here, with valid still false.
  if (i == text.size()) return 0;
  uint32_t value = 0;
  for (; i < text.size(); ++i) {
    char c = text[i];
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    if (digit < 0) return 0;
    // Out of 32 bits is not a number; within them the low 16 bits count.
    if (value > (0xFFFFFFFFu - static_cast<uint32_t>(digit)) / static_cast<uint32_t>(base)) return 0;
    value = value * static_cast<uint32_t>(base) + static_cast<uint32_t>(digit);
  }
  valid = true;
  // Unsigned negation wraps, so for "-5" the low 16 bits are 0xFFFB, which reads back as -5.
  if (negative) value = 0u - value;
  return static_cast<int16_t>(static_cast<uint16_t>(value & 0xFFFFu));
}

void readPreferences() {
  Preferences& p = state.prefs;
  // applyPreferences replaces both lists with the spelling from settingText; after a bare
  // readPreferences they hold what getSetting returns.
  p.loadList = textbase::getSetting("loadList");
  p.helpList = textbase::getSetting("helpList");
  p.checkOnMark = noFlag("checkOnMark");
  p.checkOnBody = noFlag("checkOnBody");
  p.showButtons = noFlag("showButtons");
  p.showReferences = noFlag("showReferences");
  p.showHighlights = noFlag("showHighlights");
  p.makeMarks = yesFlag("makeMarks");
  p.makeHighlights = yesFlag("makeHighlights");
  p.makeReferences = yesFlag("makeReferences");
  p.scroll = yesFlag("scroll");
  bool valid = false;
  // The valid flag is ignored here because an unreadable number already gives 0, the wanted
  // fallback.
  p.textMode = numberValue(textbase::getSetting("textMode"), valid);
  p.monochrome = yesFlag("monochrome");

  std::string mask = textbase::getSetting("cursorMask");
  // A value starting with "~" or "^" is key notation, and its first decoded code becomes the mask.
  // An empty value takes the number branch, fails there and leaves the mask alone.
  if (!mask.empty() && (mask[0] == '~' || mask[0] == '^')) {
    std::string codes = base::decodeKeys(mask);
    if (!codes.empty()) p.cursorMask = static_cast<uint8_t>(codes[0]);
  } else {
    int16_t n = numberValue(mask, valid);
    // The cast back to unsigned restores masks above 0x7FFF: "$F700" comes back negative and is
    // stored as 0xF700.
    if (valid) p.cursorMask = static_cast<uint16_t>(n);
  }

  std::string map = textbase::getSetting("monoMap");
  int names = base::fieldCount(map);
  // The position of a name picks the entry and the name gives its value: WHITE in second place
  // sets monoMap[1] to 15. Unknown names leave their entry as it was, and names after the
  // sixteenth are ignored.
  for (int i = 1; i <= names && i <= 16; ++i) {
    std::string name = base::upperCopy(base::field(map, i).substr(0, 8));
    for (int n = 0; n < 16; ++n) {
      if (name == colourNames[n]) p.monoMap[static_cast<std::size_t>(i - 1)] = static_cast<uint8_t>(n);
    }
  }

  // Passing the field's present value as the fallback is what keeps a colour whose key is empty.
  p.elevatorColor = colourPreference("elevatorColor", p.elevatorColor);
  static const char* const highlightKeys[4] = {"highlight1Color", "highlight2Color", "highlight3Color",
                                               "highlight4Color"};
  static const char* const dialogKeys[4] = {"dialog1Color", "dialog2Color", "dialog3Color", "dialog4Color"};
  for (std::size_t k = 0; k < 4; ++k) p.highlightColor[k] = colourPreference(highlightKeys[k], p.highlightColor[k]);
  for (std::size_t k = 0; k < 4; ++k) p.dialogColor[k] = colourPreference(dialogKeys[k], p.dialogColor[k]);
  p.builtInColor = colourPreference("builtInColor", p.builtInColor);
  p.messageColor = colourPreference("messageColor", p.messageColor);
  p.textColor = colourPreference("textColor", p.textColor);
  p.menuColor = colourPreference("menuColor", p.menuColor);
  p.buttonColor = colourPreference("buttonColor", p.buttonColor);
  p.referenceColor = colourPreference("referenceColor", p.referenceColor);
  p.marksColor = colourPreference("marksColor", p.marksColor);
  p.editColor = colourPreference("editColor", p.editColor);
  p.hiLiteColor = colourPreference("hiLiteColor", p.hiLiteColor);
  p.loLiteColor = colourPreference("loLiteColor", p.loLiteColor);
  p.promptColor = colourPreference("promptColor", p.promptColor);
}

namespace {

// Each frame named in loadList is read once into a frame handle of its own.
void loadFrames(const std::string& list) {
  int names = base::fieldCount(list);
  textbase::TextbaseHandle tb = textbase::activeTextbase();
  if (names == 0 || !textbase::validTextbase(tb)) {
    // The key is emptied on this early exit too, so the list is not tried again later.
    textbase::setSetting("loadList", "");
    return;
  }
  textbase::pushFrame();
  int n = textbase::newFrameHandle();
  if (n >= 1) {
    for (int i = 1; i <= names; ++i) {
      // A fresh find list per name keeps the count tested below to that name alone.
      textbase::newFindList();
      textbase::findFrames(tb, textbase::keyFrame, base::field(list, i));
      // A name that matches no frame, or more than one, is skipped silently and the rest still
      // load.
      if (textbase::findCount() != 1) continue;
      textbase::FindEntry e;
      textbase::currentFindEntry(e);
      textbase::readFrame(e, n);
    }
    textbase::closeFrameHandle(n);
  }
  textbase::popFrame();
  textbase::setSetting("loadList", "");
}

}  // namespace

// Key comparison ignores case while the value keeps its own. The first matching line wins, and an
// empty key or absent settings list gives an empty string.
std::string settingText(std::string_view key) {
  if (key.empty() || textbase::settingsList() == 0) return {};
  std::string wanted = base::upperCopy(key);
  std::string value;
  base::pushList();
  base::activeList(textbase::settingsList());
  base::callLine(base::whichLine());
  base::headLine();
  for (int i = 1; i <= base::nrLines(); ++i) {
    std::string_view line = base::lineText();
    if (base::upperCopy(base::field(line, 1)) == wanted) {
      value = base::field(line, 2);
      // Leaving by break rather than return lets retLine and popList undo the calls made before
      // the loop, in reverse order.
      break;
    }
    base::nextLine();
  }
  base::retLine();
  base::popList();
  return value;
}

void applyDisplayPreferences() {
  const Preferences& p = preferences();
  // Starting from the display's present values keeps the fields that are not assigned below; the
  // dialog colours are handled the same way.
  display::DisplayPrefs d = display::displayPrefs();
  d.textColor = p.textColor;
  d.buttonColor = p.buttonColor;
  d.referenceColor = p.referenceColor;
  d.marksColor = p.marksColor;
  d.editColor = p.editColor;
  d.loLiteColor = p.loLiteColor;
  d.builtInColor = p.builtInColor;
  d.messageColor = p.messageColor;
  d.elevatorColor = p.elevatorColor;
  d.highlightColor = p.highlightColor;
  d.showButtons = p.showButtons;
  d.showReferences = p.showReferences;
  d.showHighlights = p.showHighlights;
  d.makeMarks = p.makeMarks;
  d.makeHighlights = p.makeHighlights;
  d.makeReferences = p.makeReferences;
  d.scroll = p.scroll;
  display::setDisplayPrefs(d);
  dialogs::DialogColours c = dialogs::dialogColours();
  c.dialog = p.dialogColor;
  c.hiLite = p.hiLiteColor;
  c.loLite = p.loLiteColor;
  c.prompt = p.promptColor;
  c.menu = p.menuColor;
  dialogs::setDialogColours(c);
  screen::setElevatorColour(p.elevatorColor);
}

void applyPreferences() {
  // Taken before readPreferences overwrites it, for the comparison with the new mode further down.
  int16_t textModeBefore = state.prefs.textMode;
  readPreferences();
  Preferences& p = state.prefs;
  // Names of files and textbases keep their case.
  p.loadList = settingText("loadList");
  p.helpList = settingText("helpList");
  loadFrames(p.loadList);
  // Only an even display kind is lowered, for example 4 to 3. An odd one stays, so applying the
  // preferences again does not lower it further.
  if (p.monochrome && screen::displayKind() % 2 == 0) screen::setDisplayKind(screen::displayKind() - 1);
  screen::setTextMode(p.textMode);
  // Only a change between zero and nonzero matters: going from 1 to 2 does not resize. The mouse
  // limits follow the new size, so they are set after it is adopted.
  if (screen::wideMode() && (p.textMode != 0) != (textModeBefore != 0)) {
    // The wide mode takes every column only with textMode: a screen made wide before the
    // preferences were read (the -E switch) takes its new size now.
    screen::adoptTerminalSize();
    screen::setMouseColumns(1, screen::screenColumns());
    screen::setMouseRows(1, screen::screenRows());
  }
  for (int n = 0; n < 16; ++n) screen::setMonoMap(n, p.monoMap[static_cast<std::size_t>(n)]);
  if (!screen::noMouse()) screen::setTextCursor(0, 0xFFFF, p.cursorMask);
  applyDisplayPreferences();
  textbase::setSaveChecks(p.checkOnMark, p.checkOnBody);
  // Comes after loadFrames, whose setSetting call would otherwise leave the list marked as
  // changed.
  if (textbase::settingsList() != 0) base::resetList(textbase::settingsList());
  // Runs last because the screen size and display flags set above must be in place first.
  display::computeLayout();
}

}  // namespace reader
