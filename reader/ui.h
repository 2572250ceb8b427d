// The reader's seam to the dialogs and the display: the type-ahead queue, events, message
// boxes, menus and entry dialogs on one side, the screen layout, the frame text and the marks
// on the other. The commands call only these, so that the command code does not depend on
// how the two modules spell their operations.
#pragma once

#include <string>
#include <string_view>

namespace reader {

// Screen areas of the layout, by kind.
enum Area {
  areaBacktrack = 1,
  areaHomeward,
  areaName,
  areaFindList,
  areaPrevious,
  areaNext,
  areaBack,
  areaText,
  areaCommand,
};

// The refresh request: the terminal is painted again in full at the next chance, whatever
// else has spoiled it.
void repaintTerminal();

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

// Layout and frame display.
void computeLayout(int commandHeight, int kinds);
void openLayout(int kinds);
void drawFrame();
int areaWindow(Area a);    // -1 when the area is not open
bool areaEnabled(Area a);  // the area takes part in the layout
int textHeight();          // rows of the text window
int backgroundList();      // the list the back window shows (0 = none)
std::string windowName(int handle);
void redrawText();         // the text window and its elevator
// The terminal cursor on the frame text's cursor in the text window; scrolls sideways (and
// repaints the marks) when that column is out of view.
void showTextCursor();
void refreshCommandWindow();
void markCommandWindow();  // redraw the command window with the next frame
void repaintFrameMarks();
void frameKeystroke(int code);
void setFindText(std::string_view text);

// Names and regions of the frame text.
std::string nameAt(int list, int& line, int& column, int& endLine, int& endColumn);
void normaliseRegion(int list, int& firstLine, int& firstColumn, int& lastLine, int& lastColumn);

// Marks.
void setBlock(int firstLine, int firstColumn, int lastLine, int lastColumn);
void makeButton();
void makeHilite();
void makeXRef();
void deleteMarks(int line, int column);
// Selects a block with the mouse; false when marks may not be made (or there is no mouse).
bool sweepBlock(int row, int column);
// The hilite pick menu: 1 to 64, or 0 when nothing was picked.
int pickHilite();

// Hands the preferences' colours and flags to the display and the dialogs.
void applyDisplayPreferences();

}  // namespace reader
