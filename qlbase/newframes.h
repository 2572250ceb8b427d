// The frame file of a textbase that qlbase writes anew (build and compact). The textbase
// server makes the file with its 32-byte header (createBase); the frames are appended here
// through the store's own append path (store/qtb.h), byte for byte as the server's requests
// would append a new frame saved the way the frame manager saves one (openFrame "W", the
// record line, the mark lines, the text lines, the header): the 17-byte header, the record
// line, the mark run, the text run, the header naming their places and an empty run keeping
// the position 1 of a fresh header. Strings go out in blocks of a megabyte, with no request
// a line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "store/qtb.h"

namespace qlbase {

// A frame file being written.
struct NewFrames {
  int handle = -1;        // the file, -1 while not open
  int64_t end = 0;        // the offset after the last frame appended
  store::Appends appends;  // its appends, gathered
  int16_t fault = 0;      // the file status of the first step that failed, 0 while none has
  bool full = false;      // a frame was refused: it would take the file past 2 GiB
};

// Opens the frame file at path, which must hold just its header, for appending; false (the
// reason in fault) when it cannot.
bool openNewFrames(const std::string& path, NewFrames& file);

// Appends a frame; its offset, or 0 when the file would pass 2 GiB (full) or a write failed
// (fault).
int32_t appendFrame(NewFrames& file, const std::string& record, const std::vector<std::string>& marks,
                    const std::vector<std::string>& text, int buttonCount);

// Writes what is gathered, commits and closes the file; false (fault) when a step failed.
bool closeNewFrames(NewFrames& file);

}  // namespace qlbase
