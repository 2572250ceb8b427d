// Message boxes and pop-up menus, both driven by delimited lists ("|Yes|No", "|0:Oops|1:Write
// Frame...    sF8"). Each runs its own event loop over the input queue and the mouse and
// closes every window it opened before it returns.
//
// Fatal errors: 171 "Answer record length > 40" and 172 "Answer field N size > 13" for answer
// lists a caller got wrong.
#pragma once

#include <string_view>

namespace dialogs {

// Shows message in a box at row 9 (on two lines when it is longer than the box is wide: at
// most 64 characters a line) with one button per answer and returns the number (1..n) of
// the answer chosen: by moving with the arrows (or 214/215) and Enter (or 216), by the first
// letter of an answer (ignoring case), by its digit, or by a click on its button.
int askAnswer(std::string_view message, std::string_view answers);

// Shows the items as a menu with its frame at (row, column), moved so that it fits on the
// screen, in attr (the current item in attr's reverse). Returns the code of the item chosen
// (its position, or the number written before a colon: "5:Label" is 5), 0 when the menu is
// empty or left with Escape or a click outside it, or the code (208 or more) of a function key
// pressed in it. Items whose label starts with a separator character (a "-" line) cannot be
// chosen.
int popupMenu(int row, int column, int attr, std::string_view items);

}  // namespace dialogs
