// The textbase server: the one task that opens, reads, writes and closes textbase files
// (NAME.qtb frame files and NAME.ndx indexes) on behalf of the frame manager and the find
// evaluator. What a request holds and what it answers is the protocol (protocol.h); the
// bytes of the files are the format (format.h).
//
// The server handles one request at a time, sets result (0 success) and count, and returns
// the same record. handleRequest does the same work without the tasks, for programs and
// tests that run the server's code directly.
//
// Nothing is rewritten in place but frame headers: a save appends its lines, commits them,
// and only then rewrites the 17-byte header and commits again, so a crash or a failed write
// leaves the frame as it was before.
//
// Locking: lockFrame takes a real advisory lock on the .qtb (offset 0: the whole-file lock;
// another offset: that frame's 17-byte header), so two processes saving into one textbase
// never interleave their appended runs; the key requests hold a lock of their own on the
// .qtb while they look up and insert (indexLockOffset). Locks belong to the process: tasks
// of one program never conflict with each other.
//
// Bulk builds defer commits with base::setCommitOn(false) and, when done, set it back and
// send commitBase once.
//
// Fatal errors: 212 "Lost your lid" (a request names a frame that is not in the slot's
// open-frame table), 213 "Output file not opened" (writeTextLine to an external file that
// failed to open).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "store/protocol.h"

namespace store {

// The two locks on a frame file. The whole-file lock, which a save holds and so does a tool
// that replaces the textbase (qlbase build, compact), covers every byte below
// indexLockOffset; the key requests hold the one byte at indexLockOffset. The two never
// overlap: lookups go on while a save or a tool holds the textbase (seeing the files the
// reader has open, which no tool writes), and an index key written outside a save takes the
// whole-file lock first, so that it waits for the tool and goes into the files it leaves.
inline constexpr int32_t indexLockOffset = 0x7FFFFFF0;
inline constexpr int32_t wholeLockLength = indexLockOffset;

inline constexpr int serverSlots = 16;     // textbases open at once (slots 1 to 16)
inline constexpr int openFrames = 9;       // frames remembered per textbase

// Where findKeys puts its hits. Until the find list is connected (setFindHook), hits are
// kept in a list that findHits returns and clearFindHits empties.
using FindHook = void (*)(const FindHit& hit);
void setFindHook(FindHook hook);  // nullptr: back to the kept list
const std::vector<FindHit>& findHits();
void clearFindHits();

// The version check of openBase (on by default; the reader's V switch turns it off).
void setVersionCheck(bool on);

// Bulk writes, for a program that builds a textbase no other program has open (qlbase):
// appended stored strings are gathered in memory and written in blocks, a new frame's header
// is completed in the block, and the key requests take no lock. Every request that reads the
// frame file, rewrites it in place, commits or closes it writes the gathered block first, so
// a failed write surfaces there at the latest (commitBase). Off by default; turning it off
// writes what is gathered.
void setBulkWrites(bool on);

// Clears the 17 slots and empties the read cache. Called once at start-up.
void initServer();
// Back to the state before initServer (tests): closes whatever is still open.
void resetServer();

// The server task's entry: registers its mailbox as port 0 and answers requests for ever.
void serverTask();

// Performs one request as the server does: result and count set to 0 first, then the work.
void handleRequest(Request& r);

}  // namespace store
