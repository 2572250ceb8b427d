// A whole textbase as it lies on disk, for check, info, dump and compact. Both files
// are read into memory and taken apart here, without the server or the index module, so that
// check judges the files by their layout and not by the code that wrote them.
//
// Frames are found through the index: every frame a builder or the reader makes has an "F"
// key, and a frame without one cannot be reached by a reader either.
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

// One frame as its header and runs describe it.
struct StoredFrame {
  int32_t offset = 0;                  // the header's offset
  int32_t markPos = 0, recordPos = 0, textPos = 0;
  int markLines = 0;
  int buttonCount = 0;
  int textLines = 0;
  std::string record;                  // the record line
  std::vector<std::string> marks;      // the mark lines
  std::vector<std::string> text;       // the text lines
  int64_t liveBytes = 0;               // bytes of the header and its runs
};

// A problem found while reading.
struct Problem {
  std::string text;
};

// The whole textbase.
struct StoredTextbase {
  std::string name;                       // path without extension
  std::vector<uint8_t> qtb;               // the frame file
  std::vector<uint8_t> ndx;               // the index file
  int32_t tableSize = 0;                  // the index's primary bucket count
  int32_t buckets = 0;                    // all buckets in the file
  int longestChain = 0;                   // buckets in the longest chain
  std::vector<IndexEntry> entries;        // every entry, in bucket order
  std::map<int32_t, StoredFrame> frames;  // by offset: every frame some key points at
  std::vector<Problem> problems;          // what check reports
};

// Reads NAME.qtb and NAME.ndx; false (with a problem) when either cannot be read at all.
// Everything found wrong on the way is added to problems; reading never goes outside the
// files, whatever they hold.
bool readStoredTextbase(const std::string& name, StoredTextbase& tb);

// The same for files already read into memory.
void takeApart(const std::string& name, std::vector<uint8_t> qtb, std::vector<uint8_t> ndx, StoredTextbase& tb);

// The index alone, laid out and its chains followed as takeApart does (for tests of the index
// module, whose files hold no frames).
void takeApartIndex(const std::string& name, std::vector<uint8_t> ndx, StoredTextbase& tb);

// The checks of `qlbase check` beyond the layout that reading verified: keys against frames,
// names and suffix runs. Adds to tb.problems.
void checkStoredTextbase(StoredTextbase& tb);

// A field of a record line by template name (empty when missing).
std::string recordField(const std::string& record, const std::string& name);

// The key as the index module normalises it (blanks removed, upper-cased, delimiters stripped
// at both ends), cut to the index's 40 bytes.
std::string indexForm(const std::string& key);

}  // namespace qlbase
