// The hash index: an on-disk bucketed hash table from keys of up to 40 characters to frame
// addresses, the NAME.ndx beside every textbase. Only the textbase server calls it.
//
// File: buckets of 949 bytes, bucket n at n * 949. Buckets 0 .. S-1 are the primary ones (S,
// the table size, is fixed at creation); overflow buckets are appended after them. A bucket:
// table size S (int32, in every bucket), next overflow bucket (int32, -1 for none), full flag
// (1 once its 20th entry was filled), then 20 entries of 47 bytes: length byte 40, the key
// padded with zero bytes to 40, the 6-byte value. An entry whose 40 key bytes are zero is
// empty; inside a bucket the used entries always come first.
//
// Keys are cut to 40 characters or padded with zero bytes before every hash, compare and
// store, so they compare case-sensitively over all 40 bytes. The empty key is never stored
// and never found (it would match every empty entry).
//
// Nine slots: slot 0 is scratch for createHash, slots 1 to 8 hold open indexes. Each
// operation leaves the slot's status byte (0 success or found, 1 failure or not found) and
// its fault (the file status of a failed file step, or corruptIndex; 0 when none).
// hashStatus reports the status or-ed with the module's sticky flag, which a full slot
// table or a failed create sets and the query clears.
//
// Reads go through a read-only shared mapping of the file, which the kernel keeps coherent
// with every write to the file, ours or another program's: a lookup reads the file itself,
// without a system call, and nothing is cached. A bucket beyond the mapped length makes the
// mapping follow the file's new size first. Writes go through the file handle, and every
// change is committed at once (in a batch, at the batch's end). A corrupt file (a table
// size that is not positive or larger than the file holds, a chain that points past the end
// or loops) gives a failed open or the fault corruptIndex, never a wild read or an endless
// walk.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "store/address.h"
#include "store/format.h"

namespace store {

inline constexpr int hashSlots = 8;          // indexes open at once (slots 1 to 8)
inline constexpr int32_t maxBuckets = 32586;  // the largest bucket count create accepts
inline constexpr int16_t corruptIndex = 13;   // fault: the file's structure is broken (DOS's
                                              // "invalid data")

// Marks every slot free and clears the sticky flag. Called once at start-up.
void initHash();
// Back to the state before initHash (tests): closes what is still open.
void resetHash();

// The table size for an expected number of keys: 25 % headroom, 20 entries a bucket, then
// the next number that survives the sieve; 0 when the count is not positive or needs more
// than maxBuckets buckets.
int32_t tableSize(int32_t expectedKeys);

// Creates the index file name (".hsh" added when it has no extension) with tableSize(N)
// empty buckets and closes it. False (status 1 in slot 0, sticky flag set) when N is not
// positive, the table would be too large, or a file step fails; nothing is left open.
[[nodiscard]] bool createHash(std::string_view name, int32_t expectedKeys);

// Opens the index file name (same extension rule), read/write or else read-only; the slot
// (1 to 8), or -1 with the sticky flag set when no slot is free, the file cannot be opened,
// or its table size is not a positive number that the file holds.
[[nodiscard]] int openHash(std::string_view name);

// Why the last openHash failed: the file status of the open, or corruptIndex when the file
// opened but its structure is broken (0 when it opened, or no slot was free).
int16_t openHashFault();

// The file handle of the slot's index (-1 when the slot is not open), so that the server can
// tell the file it holds from the one now under the name.
int32_t hashHandle(int slot);

// Closes the slot's file and frees the slot; false when the close reported an error.
[[nodiscard]] bool closeHash(int slot);

// The value stored under key: status 0 and the value when present, status 1 and a zero
// address when absent.
FrameAddress lookupHash(int slot, std::string_view key);

// Stores key -> value: status 0 when inserted, 1 when the key was already present (its value
// stays), or when the file could not be written (the fault tells which).
void insertHash(int slot, std::string_view key, FrameAddress value);

// Removes key: the entries after it in its bucket move down one place. Status 0 when it was
// present and has been removed, else 1.
void deleteHash(int slot, std::string_view key);

// Gives the key a new value where it stands, with one bucket write: status 0 when it was
// present and now holds value, else 1.
void replaceHash(int slot, std::string_view key, FrameAddress value);

// A batch of changes committed once: between beginHashBatch and endHashBatch each change is
// written as usual but not committed by itself (a new overflow bucket still is, before the
// link to it); endHashBatch commits them all with one sync. For changes whose order on the
// disk does not matter, since a crash may leave any of them without the others: values
// rewritten in place, each of which leaves the index sound alone. endHashBatch: status 0, or
// 1 with the commit's fault.
void beginHashBatch(int slot);
void endHashBatch(int slot);

// One entry of the index as a walk over it finds it.
struct HashEntry {
  std::string key;      // the key without its zero padding
  FrameAddress value;
};

// Appends to out every entry whose value names the frame at offset, in the order lookups
// meet them: each primary bucket and then its chain, as far as lookups follow it. A frame's
// keys cannot be looked up by their value, so this is the one way to find them; it reads the
// whole file. Status 0, or 1 with the fault corruptIndex when a chain is broken.
void entriesOfFrame(int slot, int32_t offset, std::vector<HashEntry>& out);

// The slot's status byte or-ed with the sticky flag, which is cleared. A slot that is not
// open answers 1.
uint8_t hashStatus(int slot);

// The fault of the slot's last operation: 0, the file status of the file step that failed,
// or corruptIndex.
int16_t hashFault(int slot);

// Whether indexes opened from now on are read through a mapping (the default) or bucket by
// bucket through the file handle, as where the file cannot be mapped (tests use both).
void setHashMapping(bool on);

// The bucket number and entry number (1 to 20) where the last lookup found its key (-1 and -1
// after a miss), for tests and tools.
int32_t foundBucket(int slot);
int foundEntry(int slot);

// Building a whole new index in memory, for a program that makes one at once (qlbase build
// and compact). Every key lands exactly where insertHash into a fresh file of
// tableSize(expectedKeys) buckets would have put it, in the same order, so the file written
// at the end is byte for byte the one those inserts would have made; but a duplicate is
// refused through an in-memory set instead of a walk down its chain, and nothing touches a
// file until writeHashBuild. One build at a time; it uses the scratch slot 0.

// The most keys a table can be sized for (maxBuckets buckets with a quarter to spare).
inline constexpr int32_t maxExpectedKeys = 521376;

// What buildHashKey did with a key.
enum class BuildResult : uint8_t {
  added,    // stored
  present,  // the key is there already (or is the empty key): nothing stored
  full,     // another overflow bucket would take the file past its largest size
};

// Starts a build sized for expectedKeys (any build still open is dropped); false when
// tableSize(expectedKeys) is 0.
[[nodiscard]] bool startHashBuild(int32_t expectedKeys);

// Adds key -> value to the build.
BuildResult buildHashKey(std::string_view key, FrameAddress value);

// Keys stored by the build so far.
int32_t builtKeys();

// Writes the build to the file name (".hsh" added when it has no extension; created anew),
// commits and closes it, and ends the build. False when a file step failed: hashFault(0)
// gives its file status, and the file may hold part of the index.
[[nodiscard]] bool writeHashBuild(std::string_view name);

// Ends the build without writing anything.
void dropHashBuild();

}  // namespace store
