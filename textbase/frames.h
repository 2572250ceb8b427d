// Frame manager: the application's only door to textbases. Keeps the stack of open
// textbases (bases.h), 16 frame handles plus the background handle 0, a stack of frame
// handles and the find list (history.h); turns its operations into textbase requests to the
// server, one at a time, waiting for each answer. Every operation leaves its outcome in the
// last-error code (bases.h): 0, the manager's own 5, 62, 64, 65, or the server's result.
//
// Fatal errors: 310 "Bad textbase handle", 311 "No texbase message", 312 "No eval message",
// 313 "Couldn't unlock active textbase", 315 "Frame not open" (also for a number outside 0
// to 16), 317 "Frame stack overflow", 318 "Frame stack underflow".
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "store/address.h"
#include "store/format.h"
#include "textbase/bases.h"
#include "textbase/history.h"
#include "textbase/marks.h"

namespace textbase {

inline constexpr int frameHandles = 16;  // handles 1 to 16; 0 is the background frame
inline constexpr int backgroundHandle = 0;

// One frame handle.
struct FrameHandle {
  bool open = false;                          // in use
  TextbaseHandle textbase = 0;                // the frame's textbase (0 = handle free)
  store::FrameAddress address;                // in its textbase (offset 0: not yet stored)
  std::string name;                           // "Frame Name", up to 40 characters
  std::string type;                           // first four characters of "Frame Type", upper
  int16_t line = 0;                           // text position to show
  int16_t column = 0;
  MarkTable marks;                            // marks list (0 until needed), header counts,
                                              //   edited flag
  store::FrameHeader header;                  // copy of the frame header
  std::string record;                         // field values in template order
  int16_t textList = 0;                       // line list of the text lines (0 until needed)
  store::FrameHeader stored;                  // the header as the textbase held it when the
                                              //   frame was read or last saved
  uint64_t content = 0;                       // fingerprint of the record, mark and text lines
                                              //   as read or last saved
  bool gone = false;                          // the textbase's files were replaced and the
                                              //   frame is not in the new ones: its address
                                              //   names nothing of it, nothing goes there
};

// Frame handles cleared with default records, the reader's port registered, no textbase
// open, current and display handles -1, the frame stack empty, the server's findKeys hits
// routed into the find list. The lists, the template, the settings, the bases, the history,
// the tasks and the server are set up before; the server task (serverTask) and the
// evaluator task (findEvaluatorTask) are created after it.
void initFrames();
// Back to the state before initFrames (tests): frees every handle's lists.
void resetFrames();

// The frame handle n (0 to 16); fatal 315 outside.
FrameHandle& frameHandle(int n);

// A handle gets its marks and text lists when a frame is read into it or its marks are
// used, so that the 32 line lists are not all taken by handles that hold nothing yet; this
// makes them for a frame that is written from scratch.
void ensureFrameLists(int n);

// Textbases.
[[nodiscard]] int openTextbase(std::string_view path);
int closeTextbase();  // the server's result, also in lastError; saves were committed as made
void commitTextbase(TextbaseHandle h);
// The textbase opened from the name homeBase at start-up (0 = none).
void setHomeTextbase(TextbaseHandle h);
TextbaseHandle homeTextbase();

// Frame handles.
[[nodiscard]] int newFrameHandle();  // the lowest free handle 1..16, made current; -1 and error 62
int closeFrameHandle(int n);  // 62 when n was not open (nothing is saved or lost)
bool frameOpen(int n);
void setCurrentFrame(int n);
int currentFrame();
void setDisplayFrame(int n);
int displayFrame();
void pushFrame();
void popFrame();
void newFrameDefaults(int n);
int countOpenFrames();

// Keys and finding (kinds in bases.h).
void findFrames(TextbaseHandle h, int kind, std::string_view key);
bool keyExists(TextbaseHandle h, int kind, std::string_view key);
// addFrameKey and dropFrameKey write into the files under the textbase's name, as a save
// does (writeFrameKey); the last error says why a key was not written.
void addFrameKey(int kind, std::string_view key, int mark);
void dropFrameKey(int kind, std::string_view key, int mark);
void evaluateFind(std::string_view expression);

// The marks of the current frame (fatal 315 when none is open); each sets the last error
// to 0 first, getMark and setMark to 65 for a missing mark.
[[nodiscard]] int addMark(const Mark& m);
Mark getMark(int n);
void setMark(int n, const Mark& m);
void deleteMark(int n);
int countMarks();
int markAt(int kind, int line, int column);
int nextButtonAt(int previous, int line, int column);

// Removes every find-list entry and history record of the textbase h, whose frame addresses
// no longer hold (its files were replaced).
void forgetAddresses(TextbaseHandle h);

}  // namespace textbase
