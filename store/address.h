// The frame address: how every part of the textbase names a frame. A signed 32-bit file
// offset of the frame header in NAME.qtb and a signed 16-bit qualifier that the server only
// stores, copies and compares (the frame manager keeps a mark number in it, or -1 for a frame
// that must not be changed). Offset 0 means the frame does not exist yet.
//
// On disk (index entries, request records) an address is 6 bytes, little-endian: the offset,
// then the qualifier; packAddress and unpackAddress are the only conversions.
#pragma once

#include <cstdint>

#include "store/format.h"

namespace store {

struct FrameAddress {
  int32_t offset = 0;     // file offset of the frame header; 0: not yet stored
  int16_t qualifier = 0;  // mark number inside the frame, 0 for the frame, -1 fixed

  bool operator==(const FrameAddress&) const = default;
};

inline constexpr int addressBytes = 6;

// Writes a into the 6 bytes at out.
inline void packAddress(const FrameAddress& a, uint8_t* out) {
  put32(out, a.offset);
  put16(out + 4, a.qualifier);
}

// Reads the address held in the 6 bytes at in.
inline FrameAddress unpackAddress(const uint8_t* in) { return FrameAddress{get32(in), get16(in + 4)}; }

}  // namespace store
