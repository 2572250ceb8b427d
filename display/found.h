// The words a text search found in the frame on the screen: painted over its text, marks and
// all, in the reverse of the text colour, while that frame is shown and its text is as it was
// when they were found. They belong to the screen alone and are never saved with the frame.
#pragma once

#include <cstdint>
#include <vector>

#include "textbase/bases.h"

namespace display {

// One word or phrase found: its line and the columns it covers (from 1, the end included).
struct FoundWord {
  int line = 0;
  int column = 0;
  int endColumn = 0;
};

// The words found in the frame at offset of the textbase tb, shown from the next paint on.
void setFoundWords(textbase::TextbaseHandle tb, int32_t offset, std::vector<FoundWord> words);
// No words found on any frame (also the state at start).
void clearFoundWords();
// The words being shown for the frame of handle n: none unless n is the frame they were found
// in and its text has not changed since.
const std::vector<FoundWord>& foundWordsOf(int n);

// Paints the found words of frame handle n over the active window (its shown text list).
void paintFoundWords(int n);

}  // namespace display
