// Markdown (CommonMark, through libcmark) as frames. One frame per file, named after the
// file's path in the folder without its extension; a file longer than a few screens is split
// at its headings into a frame per section, listed as buttons at the end of the file's
// frame. Headings, paragraphs reflowed to the frame width, lists, block quotes and code
// blocks are laid out as text; emphasis, strong emphasis and inline code become hilites.
// Links to other files of the folder (and to their headings) become XRefs that find those
// frames; links outside the folder show their address in the text.
//
// Markdown must be UTF-8: bytes that are not are reported with their line and shown as "?".
#pragma once

#include <string>
#include <vector>

#include "qlbase/frameset.h"

namespace qlbase {

// Width that paragraphs are reflowed to: the reader's text window less a column.
inline constexpr int markdownWidth = 76;

// Imports the files (names relative to the folder, with their extensions) into set; with more
// than one, the first frame is a contents frame titled title listing them. Without libcmark
// (loaded here on first use) nothing is imported, and set's problems say which library is
// missing.
void importMarkdown(const std::string& title, const std::vector<DocumentFile>& files, FrameSet& set);

// True when the name has one of the extensions Markdown files are given.
bool markdownName(const std::string& name);

}  // namespace qlbase
