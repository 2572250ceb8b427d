// The frame address: how every part of the textbase names a frame. A signed 32-bit file
// offset of the frame header in NAME.qtb and a signed 16-bit qualifier that the server only
// stores, copies and compares (the frame manager keeps a mark number in it, or -1 for a frame
// that must not be changed). Offset 0 means the frame does not exist yet.
//
// On disk (index entries, request records) an address is 6 bytes, little-endian: the offset,
// then the qualifier; packAddress and unpackAddress are the only conversions.
#pragma once

#include <cstdint>

namespace store {

struct FrameAddress {
  int32_t offset = 0;     // file offset of the frame header; 0: not yet stored
  int16_t qualifier = 0;  // mark number inside the frame, 0 for the frame, -1 fixed

  bool operator==(const FrameAddress&) const = default;
};

inline constexpr int addressBytes = 6;

// Writes a into the 6 bytes at out.
inline void packAddress(const FrameAddress& a, uint8_t* out) {
  const auto o = static_cast<uint32_t>(a.offset);
  const auto q = static_cast<uint16_t>(a.qualifier);
  out[0] = static_cast<uint8_t>(o);
  out[1] = static_cast<uint8_t>(o >> 8);
  out[2] = static_cast<uint8_t>(o >> 16);
  out[3] = static_cast<uint8_t>(o >> 24);
  out[4] = static_cast<uint8_t>(q);
  out[5] = static_cast<uint8_t>(q >> 8);
}

// Reads the address held in the 6 bytes at in.
inline FrameAddress unpackAddress(const uint8_t* in) {
  const uint32_t o = static_cast<uint32_t>(in[0]) | (static_cast<uint32_t>(in[1]) << 8) |
                     (static_cast<uint32_t>(in[2]) << 16) | (static_cast<uint32_t>(in[3]) << 24);
  const uint16_t q = static_cast<uint16_t>(in[4] | (in[5] << 8));
  return FrameAddress{static_cast<int32_t>(o), static_cast<int16_t>(q)};
}

}  // namespace store
