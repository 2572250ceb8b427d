// Translate sequences: the table of control-key sequences (^K^B and the like) and the
// decoding of the readable key notation used in command strings, key labels and preference
// values.
//
// Notation read by decodeKeys, left to right:
//   ^X      a control key (code of X AND 31), looked up in the table and replaced by the
//           sequence's output (nothing when not registered); after ^B, ^K, ^Q or ^U one more
//           key follows (^KB and ^K^B are the same); ^^ is the caret itself.
//   ~kF4~   a function key: families KF 208, SF 220, CF 232, AF 244 plus the key number less
//           one; a label starting with F is a plain key (~F10~ is 217). A number outside 1 to
//           12 gives the family base less one, an unknown family 255. A closing tilde that is
//           not 4 or 5 characters on gives 255 and the rest is read as plain characters.
//   ~~      the tilde itself; a tilde with fewer than 5 characters left is itself.
//   other   itself.
#pragma once

#include <string>
#include <string_view>

namespace base {

inline constexpr int sequenceSlots = 69;    // entries 1 to 69
inline constexpr int freeKeyLength = 100;   // keyLength of a free entry

// One entry of the sequence table.
struct Sequence {
  int keyLength = freeKeyLength;  // length of keys; freeKeyLength marks a free entry
  std::string keys;               // the control characters of the sequence (at most 6)
  std::string output;             // the codes the sequence stands for
  bool motion = false;            // handed to the key reader with a match
};

// Empties the table (same as clearSequences).
void initTranslate();
// Back to the state before initTranslate (tests only).
void resetTranslate();

// Marks all 69 entries free; the next definition takes entry 1.
void clearSequences();
// Takes the next free entry: keys are the letters each lowered by 64 ("KB" gives ^K^B),
// output is decodeKeys(output), motion is !motionOff. More than 6 letters, or a table that
// is full, stops with error 102.
void defineSequence(std::string_view output, std::string_view letters, bool motionOff);
// Searches from entry index on, up to the first free entry or entry 69: 2 when an entry's
// keys equal keys, 0 when an entry's keys are longer and begin with keys (more keys are
// needed), 1 when nothing matches. The first entry giving 0 or 2 decides and index is left
// on it.
int lookupSequence(std::string_view keys, int& index);
// The output of the entry whose keys equal keys exactly, searching from entry 1; empty
// when there is none.
std::string translateSequence(std::string_view keys);
// Entry index (1 to 69) of the table; a free entry for any other number.
const Sequence& sequenceAt(int index);
// The codes text stands for, by the notation above; cut to 255.
std::string decodeKeys(std::string_view text);

}  // namespace base
