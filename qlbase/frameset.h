// The frames an import makes, and the rules that keep them buildable. Every importer (info,
// Markdown, plain text) adds frames, text and marks through these operations, which enforce
// what the builder and the index would otherwise refuse: Frame Names of at most 39
// characters that stay distinct as index keys, marks inside the columns a mark slot holds,
// at most 255 buttons and 7,650 marks a frame, at most 65,536 values under one reference
// word. What does not fit is left out of the marks (the text always stays) or moved to a
// continuation frame, so the frame source of an import always builds.
//
// Invariants of a FrameSet: every frame's F key is in frameKeys; every mark lies on a line
// of its frame once finishFrames has run; referenceCounts holds every R key given out.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "qlbase/naming.h"
#include "qlbase/source.h"
#include "store/keys.h"

namespace qlbase {

// A frame being imported.
struct ImportFrame {
  SourceFrame source;  // the frame as it will be built (name, text, marks, #REF words, fields)
  int home = -1;       // the frame Homeward should lead to (an info node's Up), -1 for the default
};

// What converting one file's text cost.
struct FileTally {
  std::string file;  // the file as named
  int unmapped = 0;  // characters without a glyph, shown as "?"
  int bad = 0;       // malformed UTF-8 sequences and control bytes, shown as "?"
};

// One file of a document: its name as the document's frames show it (relative to the folder
// imported) and its bytes, decompressed.
struct DocumentFile {
  std::string name;   // as shown and as links inside the document name it
  std::string path;   // where it was read, for messages
  std::string bytes;  // its contents
};

// One line of a contents frame.
struct ContentsEntry {
  int frame = -1;           // the frame it leads to
  std::string description;  // text after the name (frame bytes), may be empty
};

// Everything one import produced.
struct FrameSet {
  std::vector<ImportFrame> frames;                       // in build order; the first is the start frame
  std::unordered_map<std::string, int> frameKeys;        // each frame's F key as the index keeps it
  std::unordered_map<std::string, int> referenceCounts;  // values given out per R key
  std::vector<Diagnostic> problems;                      // what could not be read as it should
  std::vector<FileTally> files;                          // one per file read, in reading order
  std::unordered_map<std::string, int> reported;         // problems reported per file (for the cap)
  std::string missing;  // the first problem that left a part of the document out ("": read whole)
};

// Longest frame an import makes; longer texts go on in continuation frames.
inline constexpr int importFrameLines = 32000;
// Marks a frame can hold (255 mark lines of 30 slots) and buttons it can number.
inline constexpr int maxFrameMarks = 255 * 30;
inline constexpr int maxFrameButtons = 255;
// Values a reference word can hold in the index.
inline constexpr int maxReferenceValues = store::keySuffixes;
// Problems reported per file before the rest are only counted.
inline constexpr int problemsPerFile = 100;

// Adds a frame named after wanted (frame bytes; blanks collapsed, cut at a word to 39
// characters, "-2", "-3", ... added until its index key is free) and returns its number.
// When the name had to change, the wanted name is kept as a #REF word so that Find Frames
// still finds it.
int addFrame(FrameSet& set, std::string_view wanted, const SourcePlace& place);

// Adds an XRef over line, column to endColumn (span further lines) of frame f, registered
// under word; false (nothing added) when the slot cannot hold it, the frame is full or the
// word has no index key left. Column 0 with span and end column 0 is the whole-line XRef.
bool addXRef(FrameSet& set, int f, int line, int column, int span, int endColumn, std::string_view word,
             const SourcePlace& place);

// Adds a button over one line's columns leading to frame target; false when it cannot be
// added (the caller then makes an XRef). Buttons must form a tree: the caller sees to that.
bool addButton(FrameSet& set, int f, int line, int column, int endColumn, int target, const SourcePlace& place);

// True when frame f can take another button.
bool roomForButton(const FrameSet& set, int f);

// Adds a rectangle hilite of colour 1 to 64 over one line's columns (rectangles take no index
// key, so imported emphasis never crowds out the reader's own hilites in Find Hilite).
bool addHilite(FrameSet& set, int f, int line, int column, int endColumn, int colour);

// Registers word for frame f without a mark; false when the word has no index key left.
bool addReference(FrameSet& set, int f, std::string_view word, const SourcePlace& place);

// Fills frame f as the contents of a folder: a title, then one line per entry with a button
// over the entry's frame name (an XRef once the frame holds 255 buttons).
void fillContents(FrameSet& set, int f, std::string_view title, const std::vector<ContentsEntry>& entries);

// Reports a problem at place; after problemsPerFile in one file the rest are counted only.
void report(FrameSet& set, const SourcePlace& place, const std::string& message);
// Reports a problem that leaves a part of the document out (a file or a part that cannot be
// read, compressed data damaged), and keeps the first one's message as the set's missing.
void reportMissing(FrameSet& set, const SourcePlace& place, const std::string& message);

// The tally of the named file, added when it is new.
FileTally& tallyFor(FrameSet& set, const std::string& file);

// Makes the set ready to build: trailing empty lines dropped, frames over importFrameLines
// lines continued in further frames, Home Names set where Homeward must lead elsewhere than
// up the buttons, and the count of problems left unreported added.
void finishFrames(FrameSet& set);

// The frames as plain source records, for the builder.
std::vector<SourceFrame> sourceFrames(const FrameSet& set);

// The frames as frame source (UTF-8), which qlbase build turns into the same textbase.
std::string frameSourceText(const std::vector<SourceFrame>& frames);

}  // namespace qlbase
