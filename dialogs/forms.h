// Templates, forms and line input.
//
// A template is a delimited list of field entries: an optional prefix ("-" hidden, "!"
// protected: the up and down keys pass over it), then optionally a type letter (S string, I
// integer, R real; "$" and any other letter: shown, not editable), a size (digits; a real also
// takes "." and decimals) and a colon, then the label. An entry without a colon is a string
// field as wide as the window. A record holds one value per template field, separated by the
// record's own delimiter; the delimiter cannot be typed into a value.
//
// Editing: the first key typed into a field that has just become current replaces its value
// (the fresh flag); a cursor key, or a click past the first character, turns that off so that
// typing inserts. Insert or keypad 5 puts back the value the field had when it became current.
// A value wider than its entry area scrolls sideways by a quarter of the window's width. With
// an editing attribute whose foreground equals its background, the characters are shown as
// asterisks (invisible entry).
//
// Fatal error: 51 "Delimiter error in template or record" for a template or record that does
// not start with a separator character.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace dialogs {

inline constexpr int maxEditLength = 64;  // characters a form value or prompt answer may hold

// One template field.
struct FieldDescriptor {
  std::string label;     // text shown before the value, at most 64 characters
  bool shown = true;     // false for "-" fields
  bool protect = false;  // "!" fields: Up and Down pass over them
  char type = 'S';       // upper-case type letter
  int size = 0;          // entry width and maximum length (at most the window width and 64)
  int decimals = 0;      // digits after "." for R fields (kept, not used)
};

// The fields of tmpl for a window whose interior is windowWidth columns wide.
std::vector<FieldDescriptor> parseTemplate(std::string_view tmpl, int windowWidth);

// The record of tmpl with every value empty: its delimiter once per field.
std::string blankRecord(std::string_view tmpl);

// Lets the user fill in record (empty: the blank record) in a centred form titled title; with
// an empty template, one line of text. Returns the edited record; lastKey tells how it ended:
// 27 Escape, 208 or more a function key (F1 completes), 13 for a line ended by Enter, a
// negative button set for a click outside the form. Answers pushed as command text (one per
// editable field, each ended by a carriage return) are taken without opening the form.
std::string askForm(std::string_view tmpl, std::string_view record, std::string_view title, int& lastKey);

// Edits text at the text cursor of the active window, up to maxLength characters (and never
// more than 64), shown in editAttr on an entry area of entryAttr (asterisks in entryAttr when
// editAttr is invisible). Ends with Enter, Escape, a function key or a click outside the
// window; lastKey is that key (the negated buttons for the click). A carriage return already in
// the queue takes the text from the queue instead (lastKey 13).
std::string lineInput(std::string_view text, int maxLength, int editAttr, int entryAttr, int& lastKey);

// Draws the form of tmpl with the values of record in the active window: labels in attr, values
// in the loLite colour.
void showForm(int attr, std::string_view tmpl, std::string_view record);

// The editor of one value, for dialogs that place their own entry (the file dialog).
struct EditState {
  std::string text;    // the value being edited
  std::string saved;   // the value when editing began (undo)
  int maxLength = 0;   // characters text may hold
  int index = 1;       // cursor: 1-based index into text, at most length + 1
  int first = 1;       // index of the first character shown
  int step = 1;        // sideways scroll step
  int row = 1;         // window row and column of the entry area
  int col = 1;
  int width = 1;       // columns of the entry area
  bool fresh = true;   // the next character typed replaces the value
  int attr = 7;        // the value's attribute while editing
  int entryAttr = 7;   // the entry area's attribute (and the asterisks')
};

// Starts editing text (cut to maxLength) in the entry area at (row, col) of the active window,
// width columns wide; the scroll step is a quarter of the window's width.
void startEdit(EditState& e, std::string_view text, int row, int col, int width, int maxLength, int attr,
               int entryAttr);
// Applies key to the value by the editor of type ('S', 'I', 'R'; any other type takes no
// keys). True when the key belonged to the editor.
bool editKey(EditState& e, char type, int key);
// Draws the visible part of the value and puts the cursor on the index.
void showEdit(EditState& e);
// Moves the cursor to a clicked window column.
void clickEdit(EditState& e, int col);

}  // namespace dialogs
