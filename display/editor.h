// Editor: the command interpreter over the text of the active line list. Commands are
// single command codes (cursor keys, their control-key sequences, tab, find and replace),
// run from a string so that keys, menus and pushed command text all take the same path.
// Paragraphs are reflowed to the window width when the list's Wrap flag is on.
#pragma once

#include <string>
#include <string_view>

namespace display {

inline constexpr int editorSequences = 53;  // control-key sequences registered at start

// What a reflow reports when it inserted lines: the line that was split, the lines added,
// the column of the first split and the column shift (0).
struct LineInsert {
  int line = 0;
  int added = 0;
  int column = 0;
  int shift = 0;
};

// Registers the control-key sequences, clears the editor and find state. The translate
// table is set up before.
void initEditor();
void resetEditor();

// Runs each command code of commands on the active list; true when the text changed.
bool runCommands(std::string_view commands);
// One command on the frame text, keeping the marks, the block and the find-list entry in
// step with it.
void frameKeystroke(uint8_t code);
// A command of the editor that no key gives (the codes from 149 up belong to no key and no
// control sequence): find the find text onward, never replacing (findOnward).
inline constexpr uint8_t findOnwardCommand = 149;
// Reflows the paragraph from the current line when Wrap is on; true when the text changed.
bool reflow();

// The line-insert record of the last command string.
const LineInsert& lineInsert();
// The copy of the current line taken after the last move.
const std::string& statusLine();
void refreshStatus();
// Marks the text as changed by the running command (find and replace use it).
void setTextChanged();
// The message that refuses an edit which would make a text line longer than a frame keeps
// whole when it is read back (the textbase's line limit).
std::string lineTooLong();

// Word characters: letters, digits, '?', '@', '_' and 128..254; all else separates words.
bool isWordChar(uint8_t ch);

}  // namespace display
