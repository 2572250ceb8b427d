// Textbase handles: the stack of open textbases as the frame manager keeps it, and the keys
// as the manager sends them to the textbase server.
//
// A textbase handle is a small number naming one record of a fixed table: the table index in
// the low byte and a generation count above it. A record is valid while its self field holds
// the handle; closing clears it and the next use of the slot takes a new generation, so a
// handle kept past its close (in a find-list entry, for instance) is detected as stale and
// every operation that takes a handle ends the program with 310 "Bad textbase handle".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "store/address.h"

namespace textbase {

using TextbaseHandle = int32_t;  // 0 = none

inline constexpr int maxTextbases = 16;

// One open textbase.
struct TextbaseRecord {
  TextbaseHandle previous = 0;  // the handle below this one on the stack (0 for the bottom)
  TextbaseHandle self = 0;      // the handle itself while valid; 0 once closed
  std::string drive;            // drive of the textbase path (up to 64 characters)
  std::string directory;        // directory of the textbase path (up to 64)
  std::string name;             // file name without extension (up to 64)
  store::FrameAddress startFrame;      // the first frame when opened, then the application's current
  store::FrameAddress secondFrame;     // kept by the application
  int16_t line = 0;             // text position kept with the current frame
  int16_t column = 0;
  uint8_t level = 0;            // nesting level: 0 for the bottom, one more for each above
  uint8_t slot = 0;             // the server slot holding the textbase
  bool readOnly = false;        // the frame file opened read-only
  bool copyDue = false;         // changes may not go into these files: the first one makes
                                //   the user's own copy at copyPath and goes there
  std::string copyPath;         // that copy (a path without extension; "" when the user has
                                //   no folder of their own)
};

void initBases();
// Back to the state before initBases (tests).
void resetBases();

// Pushes a new record (level = the top's level + 1, or 0), makes it active and returns its
// handle; 0 when all 16 records are in use.
TextbaseHandle pushTextbase();

// Removes the top record (its handle goes stale); the one below becomes the top and, when
// the removed one was active, active.
void popTextbase();

// True when h names a valid record.
bool validTextbase(TextbaseHandle h);

// The record of h; fatal 310 "Bad textbase handle" when h is not valid.
TextbaseRecord& textbaseRecord(TextbaseHandle h);

// Fatal 310 unless h is valid.
void checkTextbase(TextbaseHandle h);

TextbaseHandle topTextbase();     // 0 when none is open
TextbaseHandle activeTextbase();  // normally the top; 0 when none is open
void setActiveTextbase(TextbaseHandle h);  // h must be valid (310)
int textbaseCount();

// The level of h, or -1 when h is not valid.
int textbaseLevel(TextbaseHandle h);

// The frame manager's last-error code: 0 success, the manager's own 5, 62, 64, 65, 66,
// otherwise the server's result of the last request.
int lastError();
void setLastError(int code);

// Key kinds of findFrames, keyExists, addFrameKey and dropFrameKey.
inline constexpr int keyButton = 0;     // "T" + key
inline constexpr int keyFrame = 1;      // "F" + key
inline constexpr int keyReference = 2;  // "R" + key
inline constexpr int keyAsGiven = 3;    // the key carries its kind letter
inline constexpr int keyDirect = 4;     // "D" + key

// The key prefixed with its kind letter and cut as the index can hold it: "R" keys to 36
// characters, so that the 4-digit suffix the server adds stays whole within the index's 40,
// other kinds but "T" to 40; characters that are neither letters nor digits are stripped
// from both ends. "T" keys are sent as given.
std::string frameKey(int kind, std::string_view key);

}  // namespace textbase
