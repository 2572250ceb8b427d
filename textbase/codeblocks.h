// Code blocks: what CODE frames hold. A CODE frame's text is its external file read as stored
// strings; it is parsed into a block kept for its textbase until that textbase is closed.
// Nothing in the reader interprets the blocks; they are kept so that a textbase's code frames
// are loaded and freed as the frame manager defines, and can be looked at.
//
// Layout of the text: the first line carries three 4-digit hexadecimal numbers at characters
// 1-4, 6-9 and 11-14: the code number, the entry count n and the extra data size. Then, for
// each of the n entries, a line with four 4-digit hexadecimal numbers at characters 6-9,
// 11-14, 16-19 and 21-24, then data lines whose bytes go into the data area until an empty
// line ends the entry; after its data the entry reserves as many bytes as its first number.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "textbase/bases.h"

namespace textbase {

// One entry of a code block.
struct CodeEntry {
  std::array<uint16_t, 4> numbers{};  // the four numbers of its line
  int32_t dataOffset = 0;             // where its data starts in the data area
  int32_t dataLength = 0;             // bytes of data (the reserved bytes not counted)
};

// One loaded CODE frame.
struct CodeBlock {
  TextbaseHandle textbase = 0;     // the textbase it belongs to
  std::string frameName;           // the frame's name
  uint16_t code = 0;               // the code number
  uint16_t extraSize = 0;          // the extra data size of the first line
  std::vector<CodeEntry> entries;  // the entries in order
  std::vector<uint8_t> data;       // the data area
};

// Limits that a hostile file cannot exceed.
inline constexpr int maxCodeEntries = 4096;
inline constexpr std::size_t maxCodeData = 1u << 20;

void initCodeBlocks();
// Back to the state before initCodeBlocks (tests).
void resetCodeBlocks();

// Parses the lines of a CODE frame into a block for textbase tb, replacing a block of the same
// frame name in that textbase. False (nothing kept) when the lines do not have the layout
// above or exceed the limits.
bool loadCodeBlock(TextbaseHandle tb, std::string_view frameName, const std::vector<std::string>& lines);

// Frees every block of textbase tb.
void freeCodeBlocks(TextbaseHandle tb);

// The block of that frame in textbase tb (name compared without regard to case), or nullptr.
const CodeBlock* findCodeBlock(TextbaseHandle tb, std::string_view frameName);

// Blocks held, over all textbases.
int codeBlockCount();

}  // namespace textbase
