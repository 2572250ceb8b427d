// A whole textbase as it lies on disk, for check, info, dump and compact. Both files are
// taken apart here, without the server or the index module, so that check judges the files
// by their layout and not by the code that wrote them.
//
// Frames are found through the index: every frame a builder or the reader makes has an "F"
// key, and a frame without one cannot be reached by a reader either. Only the index and a
// summary of each frame (its header, record line and where its runs end) are held; the
// frame file is read through a window of a megabyte, frame by frame in file order, so the
// memory a tool needs is the index plus one frame, whatever the size of the frame file.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace qlbase {

// One entry of the index.
struct IndexEntry {
  std::string key;         // the key without its zero padding
  int32_t offset = 0;      // the value's frame offset
  int16_t qualifier = 0;   // the value's qualifier
  int32_t bucket = 0;      // the bucket that holds it
  int entry = 0;           // its place in the bucket, 1 to 20
};

// One mark slot of a frame, as much as the index's values need of it.
struct StoredMark {
  uint8_t kind = 0;  // 0 for an emptied slot, else 1 + the marks table's kind (button, XRef, hilite)
  uint8_t id = 0;    // button number, hilite colour code (64 and up: a rectangle)
};

// One frame as its header and runs describe it.
struct StoredFrame {
  int32_t offset = 0;                  // the header's offset
  int32_t markPos = 0, recordPos = 0, textPos = 0;
  int markLines = 0;
  int buttonCount = 0;
  int textLines = 0;
  int64_t markEnd = 0;                 // the offset after the last mark line
  int64_t textEnd = 0;                 // the offset after the last text line
  std::vector<StoredMark> marks;       // by number: mark n at n - 1 (30 a line)
  std::string record;                  // the record line
  int64_t liveBytes = 0;               // bytes of the header and its runs
};

// A problem found while reading.
struct Problem {
  std::string text;
};

// The whole textbase.
struct StoredTextbase {
  std::string name;                       // path without extension
  int64_t qtbSize = 0;                    // bytes of the frame file
  int32_t tableSize = 0;                  // the index's primary bucket count
  int32_t buckets = 0;                    // all buckets in the file
  int longestChain = 0;                   // buckets in the longest chain
  std::vector<IndexEntry> entries;        // every entry, in bucket order
  std::map<int32_t, StoredFrame> frames;  // by offset: every frame some key points at
  std::vector<Problem> problems;          // what check reports
};

// A file of the textbase read in order, through a window of a megabyte (or of block bytes).
struct FrameFile {
  int handle = -1;               // the open file; -1 when the window holds all there is
  bool owned = false;            // closeFrameFile closes the handle
  int64_t size = 0;              // bytes of the file
  int64_t start = 0;             // the file offset of window[0]
  std::size_t block = 1 << 20;   // bytes read when the window moves
  std::vector<uint8_t> window;   // bytes read from start on
};

// Opens the file at path for reading; false when it cannot be opened.
bool openFrameFile(const std::string& path, FrameFile& file);
// Reads through a handle the caller keeps open (and closes), block bytes at a time.
void useFrameFile(int handle, FrameFile& file, std::size_t block = 1 << 20);
void closeFrameFile(FrameFile& file);

// The mark lines and text lines (unless text is nullptr) of a frame, as its summary locates
// them; false when they no longer lie in the file (it changed since it was read).
bool readFrameLines(FrameFile& file, const StoredFrame& f, std::vector<std::string>& marks,
                    std::vector<std::string>* text);

// Reads NAME.qtb and NAME.ndx; false (with a problem) when either cannot be read at all.
// Everything found wrong on the way is added to problems; reading never goes outside the
// files, whatever they hold.
bool readStoredTextbase(const std::string& name, StoredTextbase& tb);

// The same with the frame file and the index read through file and index, whose handles the
// caller keeps.
void takeApart(const std::string& name, FrameFile& file, FrameFile& index, StoredTextbase& tb);

// The index alone, laid out and its chains followed as takeApart does (for tests of the index
// module, whose files hold no frames).
void takeApartIndex(const std::string& name, std::vector<uint8_t> ndx, StoredTextbase& tb);

// The checks of `qlbase check` beyond the layout that reading verified: the frame file as a
// chain of stored strings that every run follows (starting after the file header and
// covering no frame header), keys against frames, names and suffix runs. Adds to
// tb.problems.
void checkStoredTextbase(StoredTextbase& tb);

// A field of a record line by template name (empty when missing).
std::string recordField(const std::string& record, const std::string& name);

// The key as the index module normalises it (blanks removed, upper-cased, delimiters stripped
// at both ends), cut to the index's 40 bytes.
std::string indexForm(const std::string& key);

}  // namespace qlbase
