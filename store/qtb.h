// The frame file, NAME.qtb, as the store reads and extends it: stored strings and frame
// headers read through a read cache, every append through one interface, and the rewrite of
// a frame header in place. The server uses it for the textbases it serves, qlbase to write
// new frame files; both hold the records below and pass them in, so this module keeps no
// state of its own.
//
// Invariants kept here:
// - The file only grows, except frame headers rewritten in place. rewriteHeader writes and
//   commits everything appended before it, then the header, then commits again, so that a
//   header never points at lines that are not on the disk; a header write that fails puts
//   the old 17 bytes back.
// - The cache serves a string only when it lies within the bytes it really read: what
//   another program has appended since is read from the file, never taken for the '#' that
//   fills the rest of the block.
// - After the first failed append nothing more is appended (the error sticks), so a caller
//   checks once, and a frame never gets lines after a gap.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "store/format.h"

namespace store {

inline constexpr int cacheSize = 4096;  // bytes of the read cache

// One block of a frame file kept in memory, as the server keeps one for all its textbases.
// Bytes beyond what the file held read as '#'.
struct ReadCache {
  std::array<uint8_t, cacheSize> bytes{};  // the block
  int owner = -1;                          // whose file it holds (the server's slot), -1 none
  int32_t pos = -1;                        // the file offset of its first byte
  int32_t filled = 0;                      // bytes of it read from the file
};

// Forgets what the cache holds (its owner's file changed, or another file takes the owner).
void emptyCache(ReadCache& cache);

// Reads the stored string at pos of the file handle (whose owner is owner) through the cache
// into text, cut to limit bytes, and advances pos past it. Answers its length byte (more than
// the limit: it was cut); fault is the file status of a read that failed (0, also for a read
// past the end of the file).
int readStored(ReadCache& cache, int owner, int32_t handle, int32_t& pos, int limit,
               std::string& text, int16_t& fault);

// Reads whole stored strings of a run at pos of the file handle, not through the cache: at
// most count of them and about most bytes, each appended to out as a stored string cut to
// limit bytes (cut is set when one was longer); pos and count advance past them. Answers how
// many were read. A string that runs past the end of the file is left where it stands (none
// is read then), for readStored to make of it what its cache holds. fault is the file status
// of a read that failed before any string was read; after some, those are answered and the
// next read meets the failure again.
int readStoredRun(int32_t handle, int32_t& pos, int16_t& count, int limit, std::size_t most, std::string& out,
                  bool& cut, int16_t& fault);

// Reads the frame header at offset through the cache. standing: a 16-byte stored string is
// there whose runs are not all at one place, as no header but a fresh one's can be (a fresh
// header is rejected: it names no record line yet).
FrameHeader readHeader(ReadCache& cache, int owner, int32_t handle, int32_t offset, bool& standing,
                       int16_t& fault);

// Reads the frame header at offset from the file itself, not the cache (what a save
// compares with). False when no frame header stands there; fault is the file status of a
// read that failed.
bool readHeaderFromFile(int32_t handle, int32_t offset, FrameHeader& header, int16_t& fault);

// Where appends to a frame file go. One interface with two back-ends: written through at the
// file's end at once (block 0: another program may append to the same file between two
// saves), or gathered in memory and written at their place in blocks of about block bytes (a
// program that has the file to itself).
struct Appends {
  std::size_t block = 0;    // 0: written through; else the size a gathered block is written at
  std::string gathered;     // bytes appended and not yet written
  int32_t gatheredAt = -1;  // the file offset where gathered begins
  int16_t error = 0;        // the file status of the first failed step; sticks until cleared
};

// Appends text as one stored string (cut to 255 bytes) to the file handle; the offset it
// stands at, or -1 when this append or an earlier one failed (error tells why).
int32_t appendString(Appends& a, int32_t handle, std::string_view text);

// Appends a frame header (17 bytes); its offset, or -1 as appendString.
int32_t appendHeader(Appends& a, int32_t handle, const FrameHeader& header);

// The offset the next append lands at, or -1 (error) when the file cannot say.
int64_t appendsEnd(Appends& a, int32_t handle);

// Writes what is gathered; 0, or the file status when that write failed (and sticks).
int16_t flushAppends(Appends& a, int32_t handle);

// Forgets a failed append (a new save begins).
void clearAppendError(Appends& a);

// Rewrites the frame header at offset: in the gathered block when it is still there, else in
// the file, once everything appended is written and committed; committed after. The cache is
// emptied when the file changed under its owner. 0, or the file status of the step that
// failed.
int16_t rewriteHeader(Appends& a, ReadCache& cache, int owner, int32_t handle, int32_t offset,
                      const FrameHeader& header);

}  // namespace store
