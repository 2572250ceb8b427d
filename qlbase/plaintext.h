// Plain text files as frames: one frame per file, or one per page where the file has form
// feeds and pages are asked for. Lines keep their numbers (a line longer than a frame line
// goes on in the next); pages of one file are linked by Prev and Next XRefs on their last
// line, and Homeward from any page leads to the file's first.
#pragma once

#include <vector>

#include "qlbase/frameset.h"

namespace qlbase {

// Imports the files into set. With more than one file (a folder), the first frame is a
// contents frame titled title with a button to each file. UTF-8 files are read as UTF-8,
// others as PC bytes.
void importText(const std::string& title, const std::vector<DocumentFile>& files, bool pages, FrameSet& set);

}  // namespace qlbase
