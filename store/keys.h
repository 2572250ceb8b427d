// Index keys: what the textbase's index holds and the five key requests of the textbase
// server on it (addKey, testKey, findKeys, dropKey, renameKey), as functions over an open
// hash index slot. The server passes the request text and frame address and copies the
// answer back into the request record.
//
// The first character of a key is its kind: "F" + frame name and "T" + button name hold one
// frame address each; "R" + reference word and "H" + hilite key hold many, stored under the
// key followed by a 4-digit upper-case hexadecimal suffix 0000, 0001, ... FFFF without gaps
// (a drop closes the gap), so a word holds at most 65,536 values; "D" + word is stored once
// as "R" + word, without a suffix. The index keeps 40 characters of a key; for the
// many-valued kinds the key is cut to 36 characters before its suffix, so that the suffix
// always survives. Every walk over the suffixes stops at the first missing one, so files
// written when a word held at most 1,024 values read as they always did.
//
// Every key except the empty one and "T" keys is normalised first: blanks removed, letters
// upper-cased, delimiter characters (everything but letters, digits, "?", "@", "_" and 128
// to 254) stripped from both ends. "T" keys are used exactly as given.
//
// Each request returns its result code: 0, resNoKey, resKeyPresent, or the fault the index
// reported (a file status code, or corruptIndex for a damaged file).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "store/address.h"
#include "store/format.h"
#include "store/protocol.h"

namespace store {

inline constexpr int keySuffixes = 0x10000;  // suffixes 0000 to FFFF: the values one
                                             // many-valued key can hold

// The key as the index keeps it (see above); cut to 255 characters.
std::string normalKey(std::string_view key);

// The index key of value n (0 to keySuffixes - 1) of a normalised many-valued key: its
// first 36 characters and n as 4 upper-case hexadecimal digits.
std::string suffixedKey(std::string_view key, int n);

// The first free suffix of a run that is dense (suffixes 0 .. n-1 taken, none after them):
// n, or keySuffixes when every suffix is taken. present(k) answers whether suffix k is
// taken; it is asked about 2 log2 n times, doubling k until a free one is met and then
// halving the interval between the last taken and the first free suffix. Anything that
// keeps such runs (the server's addKey over the index, a builder over its own table) finds
// the place of a new value this way.
template <typename Present>
int firstFreeSuffix(Present&& present) {
  if (!present(0)) return 0;
  int taken = 0, vacant = 1;  // taken is taken; vacant is free, or keySuffixes
  while (vacant < keySuffixes && present(vacant)) {
    taken = vacant;
    vacant *= 2;
  }
  if (vacant > keySuffixes) vacant = keySuffixes;
  while (vacant - taken > 1) {
    const int middle = taken + (vacant - taken) / 2;
    if (present(middle)) {
      taken = middle;
    } else {
      vacant = middle;
    }
  }
  return vacant;
}

// Adds key -> address. "F", "T", "D": resKeyPresent when the key is present; "R", "H": at the
// first free suffix (found with firstFreeSuffix), resKeyPresent when all keySuffixes are
// taken; other kinds: nothing, 0.
[[nodiscard]] uint8_t addKey(int hashSlot, std::string_view key, FrameAddress address);

// Sets kind to the kind letter found for key, or empty: "H" keys by their suffix 0000; an
// "R" key answers "F" when a frame of that name exists, else "R" when the word has a
// reference; other keys their own kind letter when present.
uint8_t testKey(int hashSlot, std::string_view key, std::string& kind);

// Appends the addresses found for key to hits: "H" keys every suffix from 0000 to the first
// missing one; "R" keys the frame of that name first (when it exists), then every reference
// as for "H"; other keys the one value. The number of hits is what was appended.
[[nodiscard]] uint8_t findKeys(int hashSlot, std::string_view key, std::vector<FrameAddress>& hits);

// "R", "H": removes the first suffix whose value is address and moves the later suffixes
// down by one (0 even when none matched). Others: resNoKey unless the key holds address,
// which is then removed.
[[nodiscard]] uint8_t dropKey(int hashSlot, std::string_view key, FrameAddress address);

// record holds the old key (field 1) and the new key (field 2); the old key's value moves to
// the new key. resNoKey when the old key is absent; resKeyPresent when the new key cannot be
// inserted, and the old key is left in place.
[[nodiscard]] uint8_t renameKey(int hashSlot, std::string_view record);

// The values of a frame's marks renumbered with them. A mark is named by its number, its
// place in the frame's table, so deleting a mark renumbers every later one, and the "R" and
// "H" values that name those marks must follow. The frame file and the index cannot change at
// one stroke, so it happens in two steps around the save that writes the frame's new marks:
//   hold:   every value whose mark changes number gets the qualifier heldMark(old number),
//           which names no mark: whatever becomes of the save, a word leads to its frame and
//           never to another word's mark;
//   settle: after the save, each held value takes its mark's new number, and the values of
//           deleted marks go (their suffix runs closed up); after a save that did not happen
//           they take their old numbers back.
// A crash between the two leaves held values: the word finds the frame but not the mark, and
// qlbase check names them. A renumbering that finds values of its frame still held from one
// that never settled marks them lostMark first, so that it settles only its own.
inline constexpr int16_t lostMark = INT16_MIN;
constexpr int16_t heldMark(int n) { return static_cast<int16_t>(-1 - n); }
constexpr bool isHeldMark(int16_t qualifier) { return qualifier <= -2 && qualifier >= -1 - maxMarks; }
constexpr int heldNumber(int16_t qualifier) { return -1 - qualifier; }

// Stored marks first to last (numbers of the frame as stored) that change number together:
// they are now marks to, to + 1, ...; to = 0 when they were deleted.
struct MarkRun {
  int first = 0;
  int last = 0;
  int to = 0;
};

// Runs as the hold and settle requests carry them: 6 bytes a run (first, last and to as
// 16-bit little-endian numbers), so a request holds up to markRunsPerRequest runs.
inline constexpr std::size_t markRunsPerRequest = 42;
std::string encodeMarkRuns(const std::vector<MarkRun>& runs, std::size_t from, std::size_t count);
std::vector<MarkRun> decodeMarkRuns(std::string_view text);

// Holds the values of the frame at offset whose mark lies in one of the runs (first: marks
// what is still held from another renumbering lostMark before). 0, or the index's fault,
// with part of the values held.
[[nodiscard]] uint8_t holdMarks(int hashSlot, int32_t offset, const std::vector<MarkRun>& runs, bool first);

// Gives each held value of the frame whose old number lies in one of the runs its new
// number, or removes it (to = 0). 0, or the index's fault, with part of them settled.
[[nodiscard]] uint8_t settleMarks(int hashSlot, int32_t offset, const std::vector<MarkRun>& runs);

}  // namespace store
