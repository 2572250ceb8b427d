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
};

// What the screen layout shows of the current and the background frame.
struct Published {
  std::string record;          // the shown frame's record
  std::string name;            // its "Frame Name"
  std::string type;            // its frame type
  std::string buttonName;      // its "Button Name"
  std::string homeName;        // its "Home Name", or "Button Name" less its last character
  std::string backgroundName;  // the background frame's name ("" = none)
  std::string backgroundButton;    // the background frame's "Button Name"
  int16_t backgroundText = 0;      // the background frame's text list (0 = none)
};

// The checkOnMark and checkOnBody preferences: whether saveFrame asks before writing edited
// marks, or changed text, when its caller lets it ask. Both off until the reader applies its
// preferences.
void setSaveChecks(bool marks, bool text);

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

// Reading and saving (framefile.cpp).
std::string readFrame(const FindEntry& entry, int n);
void showFindEntry();
void loadBackground(const FindEntry& entry);

// saveFrame's own failures, besides the server's results (20 disk full, 53 locked, ...) and
// the file status base::openedReadOnly (21) for a textbase opened read-only. A failed save
// writes nothing that the frame's header points to and keeps the frame's changes, so that
// they stay on screen to be saved again or written elsewhere.
inline constexpr int saveChanged = 67;   // the frame changed in the textbase since it was read
                                         //   (another reader saved it): nothing was written
inline constexpr int saveGone = 68;      // the textbase was replaced and the frame is not in it
inline constexpr int saveOutside = 69;   // the text's File Name lies outside the textbase's
                                         //   folder (refusedPath names it)
inline constexpr int saveDenied = 70;    // the system refused a write (access denied)
inline constexpr int saveNoCopy = 71;    // the user's own copy of the textbase could not be
                                         //   made (copyFailureText says where and why)

// The textbase h may not be changed where it is (one of the program's shared textbases, or
// one whose files opened read-only): the first change made to it (a save, an index key)
// copies it to path, the user's own copy (without extension; "" when the user has no folder
// of their own), and that change and every later one go there. The copy holds the same
// bytes, so the addresses kept of the textbase stay valid.
void setOwnCopy(TextbaseHandle h, std::string_view path);
// Makes the own copy of the current frame's textbase now when one is due, so that what the
// caller writes next goes there; 0 when there is nothing to copy, else the failure (told
// to the user as well, as the callers of the index keys do not say why).
[[nodiscard]] int takeOwnCopy();
// Why the last own copy could not be made, in a line for the user.
std::string copyFailureText();

// Writes the current frame back if its marks or text changed, asking first when the
// preferences want that and ask allows it. Before anything is written the frame is checked
// against the textbase: when another program replaced the textbase's files, they are opened
// again and the frame is found there by its name; when the frame's header is no longer the
// one it was read with, nothing is written and the answer is saveChanged. 0 when saved (or
// when there was nothing to save, or the user said No), else the failure, the changes kept.
[[nodiscard]] int saveFrame(bool ask);
// Called after every save that was committed, with the frame handle, while the textbase is
// still locked against other saves (so that nothing else lands in it meanwhile): the handle's
// header (stored) and text are what the textbase now holds. nullptr: nothing is called.
using SavedHook = void (*)(int n);
void setSavedHook(SavedHook hook);
// After saveChanged: writes the current frame over what the textbase holds now, without
// asking.
[[nodiscard]] int saveFrameOver();
// Forgets the current frame's changes (the textbase keeps what it holds).
void dropFrameChanges();
// True when the marks or the text of handle n changed since the frame was read or saved.
bool frameChanged(int n);
// The path the last save refused with saveOutside.
const std::string& refusedPath();
// The textbase whose replaced files the last save opened again (0 = none): every frame
// address the caller keeps of it is void.
TextbaseHandle reopenedBySave();
// Removes every find-list entry and history record of the textbase h, whose frame addresses
// no longer hold (its files were replaced).
void forgetAddresses(TextbaseHandle h);
// Whether the textbase h still reads the files under its name, checked under the whole-file
// lock as a save checks it: when another program replaced them, the new ones are opened, the
// addresses of h are forgotten (forgetAddresses) and the answer is store::resReplaced. 0 when
// they are the same files, else why they could not be checked.
int verifyTextbase(TextbaseHandle h);
std::string takeFrameForMove();
const Published& published();

}  // namespace textbase
