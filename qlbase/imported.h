// Documents kept as textbases. The reader opens an info manual, a Markdown file or a text
// file by importing it into a textbase of its own, in a folder of such textbases, and imports
// it again when the document has changed. Beside each one, NAME.imp records the import: the
// document (its absolute path, its size and last-change time, this importer's version) and a
// fingerprint of each frame's text and of each mark the import made, so that a later import
// tells the marks the user made (hilites and XRefs) from the import's own, and the frames
// whose text the user changed.
//
// Importing again keeps the user's work. Each of their marks goes to the frame of the same
// name, onto the lines that hold the text it covered (the nearest to where it stood when
// several do), so a mark whose line moved goes with it. A mark that cannot be placed, and
// the lines of a changed frame that the new document no longer holds, go into the frame
// "Marks not carried over", each mark over a copy of the text it covered, so that Find
// Hilite and Find Frames still find it; that frame itself is carried over whole.
//
// The new textbase is built beside the old one and switched in as the tools switch theirs
// (tool lock, switch journal), so that the name never holds a half-made textbase. The old
// frame file's whole-file lock is held from the moment its marks have been read until the
// switch: a reader's save made meanwhile waits for it and lands in the new files instead of
// being lost, and a reader with the old files open finds the new ones at its next save. The
// record follows the switch (a first import also writes one before, so that the name belongs
// to the document from the start); a crash between the two leaves a record that asks for one
// more import, which finds the same marks again.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "qlbase/source.h"

namespace qlbase {

// The frame that keeps the marks a new import could not place.
inline constexpr std::string_view notCarriedName = "Marks not carried over";

// The import record's extension.
inline constexpr std::string_view recordExtension = ".imp";

// The absolute path of the file at path, links in its folders followed and every name in its
// real case; "" when there is no such file.
std::string documentPath(const std::string& path);

// The textbase (a path without extension) in folder that keeps the document at source, an
// absolute path: named after the document's file without .gz, .info and the like (letters,
// digits, "-" and "_" kept, every other character "_"), with "-2", "-3", ... when that name
// keeps another document or holds a textbase without a record. "" when no name is free.
std::string keptName(const std::string& folder, const std::string& source);

// True when the textbase name holds the document at source as it is now: its record names
// that document with its present size and last-change time and this importer's version, and
// NAME.qtb is there.
bool keptInStep(const std::string& name, const std::string& source);

// What keepImported did.
struct KeptImport {
  bool imported = false;             // a new textbase was switched in (false: it was in step)
  int frames = 0;                    // frames of the new textbase
  int carried = 0;                   // the user's marks placed in the new frames
  int notCarried = 0;                // the user's marks put in notCarriedName
  int changedFrames = 0;             // frames whose changed lines were put there
  std::string notCarriedFrame;       // that frame's name (notCarriedName unless the document
                                     //   has a frame of that name itself)
  std::vector<Diagnostic> problems;  // what the import reported of the document
  std::string missing;               // the first problem that left a part of it out ("": none)
  std::string failure;               // why no new textbase was switched in ("" when one was)
  bool recorded = true;              // the record was written (else the next open imports again)
};

// Imports the document at source (an absolute path) into the textbase name, carrying the
// user's marks over from the textbase there. Waits (up to a few seconds) for another program
// that is replacing name, and imports nothing when the textbase is then in step. False, with
// failure set, when nothing was switched in: the textbase there, if any, is as it was. The
// tool modules must be running (initModules, or the reader's own start-up).
bool keepImported(const std::string& source, const std::string& name, KeptImport& out);

}  // namespace qlbase
