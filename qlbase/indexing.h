// The full-text index (search/fulltext.h) as the qlbase commands keep it: build and import
// fill it while they write the frames and commit it once the new files are switched in;
// compact and `qlbase index` make it from the files as they stand; check compares it with
// them.
//
// Which frames give which words is search::shareOf's rule, applied to each frame's record.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "qlbase/source.h"
#include "qlbase/stored.h"
#include "search/fulltext.h"

namespace qlbase {

// How `qlbase index` treats English stemming: as the index had it (off for a new one),
// on, or off.
enum class Stemming { keep, english, plain };

// Sets the module's state: indexing on, no build in progress.
void initIndexing();
// Back to that state (tests); a build in progress is abandoned.
void resetIndexing();

// Whether build, compact and import write the index (qlbase build -n turns it off).
void setIndexing(bool on);

// A build's index. Start it once the tool lock is held, with the records of the frames to
// come: it opens NAME.fts and starts a thread for each part of the index (as many as the
// frames call for), which gather the frames' words and feed them to SQLite while the caller
// writes the frames and hands each to indexBuildFrame as it goes, with the offset it landed
// at (frame i, in order; the frame may be gone once the call returns). Finish it after the
// switch: with built true, every frame handed over (offsets, in source order, holds one for
// each) and the stamp the new frame file had before it was switched in, it commits every
// part; otherwise it rolls back and the old index stays. False, with the reason in errors, when an index was wanted
// and not written; the textbase itself is not affected.
void startBuildIndex(const std::string& name, const std::vector<std::string>& records);
void indexBuildFrame(std::size_t i, const SourceFrame& frame, int32_t offset);
bool finishBuildIndex(const std::string& name, bool built, const search::Stamp& stamp,
                      const std::vector<int32_t>& offsets, std::vector<Diagnostic>& errors);

// Makes the index of name from the files as they stand (the textbase is read whole); with
// quiet false, says on standard output how many frames it holds. False with the reason in
// errors.
bool indexTextbase(const std::string& name, Stemming stemming, bool quiet, std::vector<Diagnostic>& errors);

// qlbase index [-e|-n] NAME: the program's exit status.
int indexCommand(const std::string& name, Stemming stemming, std::vector<Diagnostic>& errors);

// What qlbase check says of the index beside a textbase it has read, on standard output: in
// step, missing, damaged or out of step (none of which is a problem, since the reader makes
// such an index again); an index in step by its stamp that holds other frames or text than tb
// adds a problem.
void checkSearchIndex(StoredTextbase& tb);

}  // namespace qlbase
