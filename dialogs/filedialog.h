// File dialog: a window with a name entry, lists of files, drives and directories, and OK and
// CANCEL buttons, for prompts answered with a wildcard. While it browses it changes the
// current directory; it always puts back the one it found when it closes.
//
// There are no drive letters on this system: the file layer reports one logical drive whose
// drive text is empty, so the drive list holds one line, "(one drive)", and choosing it goes
// back to that drive's current directory. The directory list names the directories of the
// current directory, each with a "/", the parent "../" first where there is one, so that the
// user can climb up.
#pragma once

#include <string>
#include <string_view>

namespace dialogs {

// Nothing open, no directory noted.
void initFileDialog();
// Back to the state before initFileDialog (tests).
void resetFileDialog();

// Lets the user browse from name (a path, possibly with a wildcard; a missing name is "*.*")
// and returns the chosen full path, or an empty string when the dialog was cancelled. caption
// is shown on the dialog's top border.
std::string fileDialog(std::string_view caption, std::string_view name);

// Runs the form of tmpl and record titled title; when the answer (field f of the record when
// f > 0, the whole answer when f is 0) holds "*" or "?", the file dialog runs on it and its
// result takes its place. lastKey as askForm leaves it.
std::string askFileName(std::string_view tmpl, std::string_view record, std::string_view title, int f,
                        int& lastKey);

}  // namespace dialogs
