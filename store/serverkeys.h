// The textbase server's side of the index: creating, opening and closing a textbase's
// NAME.ndx and carrying out the key requests (addKey, testKey, findKeys, dropKey, renameKey)
// on it, and the renumbering of a frame's mark values (holdMarks, settleMarks). The server
// calls nothing else of the index.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "store/protocol.h"

namespace store {

// Creates the index file sized for expectedKeys keys and closes it again; false on failure.
bool createIndex(const std::string& path, int32_t expectedKeys);
// Opens the index file; its index slot (>= 0), or -1 when it cannot be opened or no slot
// is free.
int openIndex(const std::string& path);
// Closes an index slot; false when the close reported an error.
bool closeIndex(int hashSlot);

// What a key request gives back.
struct KeyAnswer {
  uint8_t result = 0;          // 0, resNoKey or resKeyPresent, or a file error code
  std::string text;            // testKey: the kind letter found, or empty
  std::vector<FindHit> hits;   // findKeys: one per hit, in order
};

// Carries out key request code (req::addKey to req::renameKey, req::holdMarks,
// req::settleMarks) with the request's text and
// frame address on the index in hashSlot; hits carry textbase.
KeyAnswer keyRequest(int hashSlot, uint8_t code, std::string_view text, int32_t textbase,
                     int32_t offset, int16_t qualifier);

}  // namespace store
