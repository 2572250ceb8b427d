// The letter keys: the keys that users of terminal programs reach for first (q to quit, / to
// find, space to page), on characters that the command table leaves free. They belong to the
// command loop alone: dialogs, menus and line editors read their own keys, so a letter typed
// there is text. Each does what a function key or an editor key does already, so that both
// ways behave alike; a find that finds nothing says so, without stopping the user.
#include <array>

#include "display/editor.h"
#include "display/find.h"
#include "reader/reader.h"
#include "screen/keycodes.h"

namespace reader {
namespace {

void editorKey(uint8_t code) { display::frameKeystroke(code); }

void sayWhenNothingFound() {
  const display::FindState& f = display::findState();
  if (!f.found && !f.findText.empty()) sayBriefly("Nothing found for " + f.findText);
}

// The editor's find, with its form: text and options.
void findInFrame() {
  editorKey(screen::keyCtrlHome);
  if (!display::findState().escaped) sayWhenNothingFound();
}

// Finds the text of the last find (or of the last Find Frames) again, never replacing
// anything, also after a replace; with nothing found before, it is the find itself.
void findAgain() {
  const display::FindState& f = display::findState();
  if (f.findText.empty() || f.mode == display::FindMode::none) {
    findInFrame();
    return;
  }
  editorKey(display::findOnwardCommand);
  sayWhenNothingFound();
}

struct LetterKey {
  int key;       // the character typed
  void (*run)();  // what it does
};

constexpr auto letterKeys = std::to_array<LetterKey>({
    {'q', [] { dispatch(code::quit); }},
    {'/', findInFrame},
    {'n', findAgain},
    {'?', [] { dispatch(code::help); }},
    {' ', [] { editorKey(screen::keyPageDown); }},
    {'b', [] { editorKey(screen::keyPageUp); }},
    {'j', [] { editorKey(screen::keyLineDown); }},
    {'k', [] { editorKey(screen::keyLineUp); }},
    {'g', [] { editorKey(screen::keyCtrlPageUp); }},    // the first line
    {'G', [] { editorKey(screen::keyCtrlPageDown); }},  // the last line
    {'s', searchTextCommand},
});

}  // namespace

bool letterKey(int c) {
  for (const LetterKey& k : letterKeys) {
    if (k.key != c) continue;
    k.run();
    return true;
  }
  return false;
}

}  // namespace reader
