// The textbase server: the one task that opens, reads, writes and closes textbase files
// (NAME.qtb frame files and NAME.ndx indexes) on behalf of the frame manager and the find
// evaluator.
//
// A client fills a Request, with its own port in destination and serverPort in source, sends
// it with tasks::reply and takes it back with tasks::receive on its own mailbox; the server
// handles one request at a time, sets result (0 success) and count, and returns the same
// record. handleRequest does the same work without the tasks, for programs and tests that
// run the server's code directly.
//
// The .qtb file is a run of stored strings (a length byte L and exactly L bytes): the 32-byte
// file header (version line and counters line), then frames. A frame header is a stored
// string of 16 bytes: markPos (int32), markLines, buttonCount, recordPos (int32), textPos
// (int32), textLines (int16), little-endian. Nothing is rewritten in place but frame
// headers: a save appends its lines, commits them, and only then rewrites the 17-byte header
// and commits again, so a crash or a failed write leaves the frame as it was before.
//
// Locking: lockFrame takes a real advisory lock on the .qtb (offset 0: the whole file;
// another offset: that frame's 17-byte header), so two processes saving into one textbase
// never interleave their appended runs; the key requests hold a lock of their own on the
// .qtb while they look up and insert. Locks belong to the process: tasks of one program never
// conflict with each other.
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

#include "tasks/tasks.h"

namespace store {

// Request codes.
namespace req {
inline constexpr uint8_t createBase = 1;
inline constexpr uint8_t openBase = 2;
inline constexpr uint8_t closeBase = 3;
inline constexpr uint8_t commitBase = 4;
inline constexpr uint8_t lockFrame = 5;
inline constexpr uint8_t unlockFrame = 6;
inline constexpr uint8_t addKey = 7;
inline constexpr uint8_t testKey = 8;
inline constexpr uint8_t findKeys = 9;
inline constexpr uint8_t dropKey = 10;
inline constexpr uint8_t renameKey = 11;
inline constexpr uint8_t openFrame = 12;
inline constexpr uint8_t frameFile = 13;
inline constexpr uint8_t getHeader = 14;
inline constexpr uint8_t readRecordLine = 15;
inline constexpr uint8_t readMarkLine = 16;
inline constexpr uint8_t readTextLine = 17;
inline constexpr uint8_t writeRecordLine = 18;
inline constexpr uint8_t writeMarkLine = 19;
inline constexpr uint8_t writeTextLine = 20;
inline constexpr uint8_t writeHeader = 21;
// Whether the slot's files are still the ones under its name; when another program (qlbase
// build or compact) renamed new files over them, the new ones are opened in the slot instead
// (its open-frame table starts empty) and the whole-file lock the caller held on the old
// frame file is taken on the new one: result resReplaced, or resReplacedHeld when another
// program holds that lock (the slot holds the new files, the caller takes the lock when it
// is free). When the new files cannot be opened the slot keeps the files it had and the
// result says why (2 or 3 gone, resDamaged, resNoBase, resNoLock).
inline constexpr uint8_t verifyBase = 22;
// Around a save that renumbers a frame's marks (keys.h): the frame address names
// the frame, the text carries the runs of marks renumbered; holdMarks with qualifier 1 is the
// first of a renumbering.
inline constexpr uint8_t holdMarks = 23;
inline constexpr uint8_t settleMarks = 24;
// Makes the user's own copy of the slot's textbase at the path given (without extension)
// and opens it in the slot in place of the original, the caller holding the whole-file lock
// on the original so that the copy is of one consistent state. The copy is the original's
// bytes, so every frame address stays what it was; it is written beside its name and
// switched in as the tools switch in new files, under the tool lock, so that it exists
// whole or not at all; the frame file keeps the original's last-change time, and the
// full-text index beside the original (NAME.fts) is copied with it when there is one. When
// a textbase already stands under the path (another reader of the same user made it), that
// one is opened as it is: result resReplaced, and every address of the original is void for
// it. Either way the whole-file lock is taken on the new frame file (resReplacedHeld when
// another program holds it: the caller waits for it), and the text comes back as the full
// path now open (empty when the slot keeps the original). On failure the slot keeps the
// original and the result says why (the file code of the step, resDamaged, resNoBase).
inline constexpr uint8_t copyBase = 25;
}  // namespace req

// Result codes (below 50 they may also be DOS error codes from the file layer).
inline constexpr uint8_t resEndOfText = 7;     // no more text lines
inline constexpr uint8_t resNoSlot = 20;       // no free server slot
inline constexpr uint8_t resTooLong = 22;      // a stored string was cut to the limit
inline constexpr uint8_t resNoKey = 24;        // key missing or holding another address
inline constexpr uint8_t resNoBase = 51;       // cannot create or open, or wrong version
inline constexpr uint8_t resCloseError = 52;   // error while closing
inline constexpr uint8_t resNoLock = 53;       // lock not obtained
inline constexpr uint8_t resKeyPresent = 56;   // key present or could not be inserted
inline constexpr uint8_t resBadCommand = 58;   // bad frameFile command
inline constexpr uint8_t resNotFrame = 60;     // no frame header at that address
inline constexpr uint8_t resBadSlot = 6;       // the request's slot is not an open textbase
inline constexpr uint8_t resDamaged = 13;      // the index is there but broken, or a stopped
                                               //   switch cannot be finished (qlbase check)
inline constexpr uint8_t resReplaced = 61;     // verifyBase: the files were replaced and the
                                               //   new ones are now open
inline constexpr uint8_t resReplacedHeld = 62; // verifyBase: as resReplaced, but another
                                               //   program holds the new frame file's
                                               //   whole-file lock: the caller waits for it

inline constexpr int serverSlots = 16;     // textbases open at once (slots 1 to 16)
inline constexpr int openFrames = 9;       // frames remembered per textbase
inline constexpr int cacheSize = 4096;     // bytes of the read cache
inline constexpr int lineLimit = 219;      // longest record, mark or text line read back

// One findKeys hit, as the find list will take it.
struct FindHit {
  int32_t textbase = 0;   // the requesting textbase handle
  int32_t offset = 0;     // the frame address found
  int16_t qualifier = 0;
};

// A textbase request: the 24-byte message record of the protocol, held in memory with the
// string buffer inside it and the textbase as a handle.
struct Request {
  tasks::Message head;      // routing words; reply exchanges them on every send and answer
  int32_t textbase = 0;     // the requesting textbase handle, copied into find hits
  uint8_t code = 0;         // request code (req::); other codes come back with result 0
  uint8_t result = 0;       // set by the server: 0 success, else a result code
  uint8_t slot = 0;         // server slot of the textbase: set by openBase, given afterwards
  int32_t offset = 0;       // frame address: file offset of the frame header (0: not yet
                            // made); createBase: the expected number of index keys
  int16_t qualifier = 0;    // frame address qualifier (a mark number, -1 unchangeable);
                            // lockFrame: low byte 1 means wait for the lock
  uint8_t readOnly = 0;     // set by openBase: 1 when the frame file opened read-only
  int16_t count = 0;        // length of the result text, or findKeys' number of hits
  std::string text;         // request text on entry, result text on return (<= 255 bytes)
  std::vector<FindHit>* hits = nullptr;  // findKeys: when set, the hits are appended here
                                         // (the find evaluator's terms), not to the find list
};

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
