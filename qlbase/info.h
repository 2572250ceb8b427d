// Info manuals as frames. One frame per node, named after the node; the first line of each
// frame shows the node's Next, Prev and Up as XRefs (the rest of the node's lines keep their
// numbers, so an index's "(line N)" still points at the right line). Menu entries become
// buttons where the menus form a tree (an entry in a node's Up is preferred, then the first
// entry that leads to a node), XRefs otherwise; "*note" references become XRefs registered
// under the node they name; Up is where Homeward leads. Every index entry registers its term
// for the node it names, on the line it names, so that Find Frames on an index term goes
// there as info's index search does.
//
// The manual is read by scanning for node separators, so a damaged or missing tag table
// costs nothing; the files of a split manual are found through the main file's Indirect
// table. A damaged manual imports what can be read and reports each problem with its file and
// line: references to missing nodes, menus that lead in a circle, binary bytes, unknown parts.
#pragma once

#include <string>

#include "qlbase/frameset.h"
#include "qlbase/source.h"

namespace qlbase {

// Imports the info manual whose main file is at path into set (the reader hands over each
// file's bytes, decompressed; a split manual's further files are asked for by their names in
// the Indirect table, relative to path's directory, and with ".gz" when that fails). Returns
// false when the file holds no node at all (the caller may then take it as plain text).
bool importInfo(const std::string& path, const SourceReader& read, FrameSet& set);

// True when the bytes look like an info file: a node separator followed by a node header or
// an Indirect table.
bool looksLikeInfo(const std::string& bytes);

}  // namespace qlbase
