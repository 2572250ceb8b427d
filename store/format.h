// The layout of the textbase files as the store writes and reads them.
#pragma once

namespace store {

// A mark line of a frame: a count byte, then up to 30 six-byte mark slots.
inline constexpr int slotsPerLine = 30;
inline constexpr int slotSize = 6;
// A frame header counts its mark lines in one byte.
inline constexpr int maxMarkLines = 255;
inline constexpr int maxMarks = maxMarkLines * slotsPerLine;

}  // namespace store
