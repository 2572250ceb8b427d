// Find and replace in the active line list, from the cursor forward. The search text, the
// replacement and the options come from a small form, or from the input queue when they
// were pushed as command text (each ended by a carriage return).
//
// Options: "U" ignore case; "G" (replace) every occurrence to the end of the text; "N"
// (replace) kept but changes nothing; digits give the count (which occurrence to find, or
// how many to replace). Empty options give count 1; letters without digits give count 0.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace display {

inline constexpr std::size_t findTextLimit = 64;  // find text, replacement and options

enum class FindMode : uint8_t { none, find, replace };

// The find state, for the commands and for tests.
struct FindState {
  std::string findText;        // text searched for
  std::string replacement;     // text put in place of each match
  std::string options = "U";   // option letters and count, trimmed and upper-cased
  FindMode mode = FindMode::none;  // what find-again repeats
  bool ignoreCase = false;     // "U"
  bool global = false;         // "G"
  bool noPrompt = false;       // "N"
  int count = 1;               // occurrence to find or replacements to make; -1 all
  int skip = 0;                // columns past the cursor where the next search starts
  bool escaped = false;        // the last form was left with Escape
  bool found = false;          // the last search found what it looked for
};

void initFind();
void resetFind();
const FindState& findState();

// Asks for the text and options (or takes them from the queue), then finds.
void findCommand();
// Asks for the text, the replacement and the options, then replaces.
void replaceCommand();
// Repeats the last find or replace; nothing without one.
void findAgain();
// Finds the find text again as find-again does after a find, but never replaces: after a
// replace it goes to the next occurrence of the text, leaving it as it is. Nothing (and
// found false) without a find text.
void findOnward();
// Sets the find text from outside (after finding frames by a word): find mode, ignore case,
// the next search starting past the text.
void setFindText(std::string_view text);

}  // namespace display
