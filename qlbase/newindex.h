// The index of a textbase that qlbase writes anew (build and compact). Keys are added as the
// textbase server's addKey adds them (normalised; "D" stored as "R" without a suffix; "F"
// and "T" once; "R" and "H" at the word's next free suffix), but into an index held in
// memory and written once at the end, so the file is byte for byte what the same addKey
// requests would have made. The next suffix of each word is counted here, so adding the n-th
// value of a word is one insert, not n probes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "store/address.h"

namespace qlbase {

// What became of a key.
enum class KeyOutcome : uint8_t {
  added,         // stored
  ignored,       // empty, or a kind the index keeps nothing for (as addKey: success)
  present,       // an "F", "T" or "D" key that is there already
  suffixesFull,  // an "R" or "H" word that holds a value under every suffix already
  indexFull,     // the index file would pass its largest size
};

// Starts a new index sized for expectedKeys; false when no index can be sized for that many
// (more than store::maxExpectedKeys).
bool startIndex(int32_t expectedKeys);

// Adds key -> address. values receives, for "R" and "H" keys, the values the word holds
// after this one (or would hold, for suffixesFull); stored the key as the index keeps it.
KeyOutcome indexKey(std::string_view key, store::FrameAddress address, int& values, std::string& stored);

// Writes the index to path (created anew), commits and closes it; 0, or the file status of
// the step that failed. The index is gone afterwards either way.
int16_t writeIndex(const std::string& path);

// Forgets the index without writing it.
void dropIndex();

}  // namespace qlbase
