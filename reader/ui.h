// What the reader needs of the dialogs and the display in another form than they give it:
// entry dialogs that answer whether the user went on, the command window's line editor, the
// frame text redrawn with its elevator and marks, the block set only over a shown frame text,
// the hilite picker's choice as a colour number. Everything else the commands call in the
// dialogs and the display themselves.
#pragma once

#include <string>
#include <string_view>

namespace reader {

// Entry.
// The command window's line editor: prompt character 16, a blank, then the line. Answers the
// key that ended it (13 for Enter).
int commandLine(std::string& text);
// A one-line entry dialog (title, prompt, pre-filled answer); false when cancelled.
bool entryDialog(std::string_view title, std::string_view prompt, std::string& text);
// The entry form with the template fields (a delimited list of prompts) and the record
// pre-filled; false when cancelled.
bool entryForm(std::string_view title, std::string_view fields, std::string& record);
// The file dialog on a pattern; false when nothing was picked.
bool fileDialog(std::string_view title, std::string_view pattern, std::string& name);

// The frame text on the screen.
int shownTextList();  // the display frame's text list (0 = none)
void redrawText();  // the text window, its marks and its elevator
// The terminal cursor on the frame text's cursor in the text window; scrolls sideways (and
// repaints the marks) when that column is out of view.
void showTextCursor();
// The command window's "empty" indicator, refreshed now.
void refreshCommandWindow();
// Writes text on the command row, where it stays until the row is refreshed; false, with
// nothing written, when no command window is open.
bool writeCommandRow(std::string_view text);

// Marks.
// The block over the frame text; nothing when no frame text is shown.
void setBlock(int firstLine, int firstColumn, int lastLine, int lastColumn);
// The hilite pick menu: 1 to 64, or 0 when nothing was picked.
int pickHilite();

}  // namespace reader
