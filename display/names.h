// Text positions in a line list: the name (a phrase of up to 40 characters) that starts at
// the word under a position, and the trimming of a region to the text it covers. The help
// topic, Follow and the XRef value all take their words through nameAt.
#pragma once

#include <string>

namespace display {

inline constexpr std::size_t nameLimit = 40;
inline constexpr int noLimit = 32767;  // end line and column that leave the name unbounded

// The name that starts at or around (line, column) of list h and runs at most to (endLine,
// endColumn), over line ends (each becoming one blank). line and column become the name's
// start, endLine and endColumn its last character. Empty for a position outside the line or
// on a separator.
std::string nameAt(int h, int& line, int& column, int& endLine, int& endColumn);

// Trims a region of list h to the non-blank text it covers: the start moves forward over
// blank lines and leading blanks, the end back over blank lines and trailing blanks. A
// region with no text left gets firstLine 0.
void normaliseRegion(int h, int& firstLine, int& firstColumn, int& lastLine, int& lastColumn);

}  // namespace display
