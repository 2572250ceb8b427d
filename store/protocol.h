// The protocol between the textbase server and its clients (the frame manager, the find
// evaluator, tools that run the server's code directly): the request record, the request
// codes and the result codes.
//
// A client fills a Request, with its own port in destination and the server's port in
// source, sends it with tasks::reply and takes it back with tasks::receive on its own
// mailbox; the server handles one request at a time, sets result (0 success) and count, and
// returns the same record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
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
// The next text lines of the frame, as readTextLine gives them one by one, appended to the
// request's lines as stored strings (a length byte, then the line cut to lineLimit): as many
// as one read of about textBlock bytes holds whole, at least one; count says how many. Result
// resEndOfText when none are left, resTooLong when a line was cut. A frame of thousands of
// lines comes in a few requests instead of one a line.
inline constexpr uint8_t readTextLines = 26;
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

inline constexpr int lineLimit = 219;      // longest record, mark or text line read back
inline constexpr std::size_t textBlock = 65536;  // bytes readTextLines reads at once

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
  std::string* lines = nullptr;          // readTextLines: where the lines are appended
};

}  // namespace store
