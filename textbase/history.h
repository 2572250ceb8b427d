// Find list and frame history.
//
// The find list is the hand-over between searching and showing: a line list of 65-character
// entries (textbase handle, frame address, name, text position, wrap flag, region), its
// current line the current entry. It lists each frame (textbase and offset) once, and at most
// findListLimit of them; the frames offered past the limit are counted. The history is a
// ring of up to 32 saved find lists: each record names a run of lines in the history list;
// runs lie in the order their records were written. Backtrack takes the newest record back,
// recall copies any one of them back.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/lists.h"
#include "store/address.h"
#include "textbase/bases.h"

namespace textbase {

inline constexpr int historyRecords = 32;
inline constexpr std::size_t findEntrySize = 65;  // characters of an entry line
inline constexpr std::size_t findNameLimit = 40;
inline constexpr int findListLimit = base::maxListLines;  // entries of a find list

// One find-list entry.
struct FindEntry {
  TextbaseHandle textbase = 0;  // the textbase the frame belongs to
  store::FrameAddress address;         // the frame; qualifier: mark number, or -1 for a fixed frame
  std::string name;             // frame name, up to 40 characters
  int16_t line = 0;             // text line to show (0 = not yet known)
  int16_t column = 0;           // text column to show
  uint8_t wrap = 0;             // word-wrap mode of the frame's text list
  int16_t regionLine = 0;       // region: start line, line span, start column, end column;
  int16_t regionSpan = 0;       //   used only when line is positive
  int16_t regionColumn = 0;
  int16_t regionEndColumn = 0;
};

// The entry as its 65-character list line, and back. decodeFindEntry is false (entry all
// zero) for a line of another length.
std::string encodeFindEntry(const FindEntry& entry);
bool decodeFindEntry(std::string_view line, FindEntry& entry);

// No records, ring position 0, the history list empty, no find list.
void initHistory();
// Back to the state before initHistory (tests): removes the history and find lists.
void resetHistory();

// The find list handle (0 = none) and its replacement; the find evaluator swaps it out
// while it collects term hits.
int16_t findList();
void setFindList(int16_t h);

// Removes the find list if there is one and makes a new, empty one the find list.
void newFindList();

// Appends an entry at the end of the find list (which stays on its current entry, or goes
// to the new one when it was empty). Ignored: an address with offset 0, no find list, and a
// frame the list holds already (the first entry of a frame keeps its place). A new frame
// offered to a list of findListLimit entries is counted instead (findFound).
void addFindEntry(const FindEntry& entry);

// Appends an entry (no name, no place yet) for each frame of the textbase at offsets, in
// their order, as addFindEntry would one after another, but in one pass: a search lists
// tens of thousands of frames at once.
void addFoundFrames(TextbaseHandle textbase, std::span<const int32_t> offsets);

// The frames offered to the find list since it was made, each counted once: its entries and
// those past its limit. Above findCount when a search found more than the list can hold.
int findFound();

// The find list's current entry; false when there is none.
bool currentFindEntry(FindEntry& entry);

// The number of entries in the find list (0 when there is none).
int findCount();

// Saves the find list in the ring (a missing find list is saved as such; an empty one is
// not saved). When 32 records are in use the oldest is dropped.
void remember();

// remember() and then newFindList() in one step, which moves the find list's lines into the
// history instead of copying them.
void rememberAndRenew();

// Restores the newest saved find list and answers true; false when the newest record is
// the state without a find list (the find list handle is then 0), or, with the manager's
// last error 66, when nothing is saved.
bool backtrack();

// Drops every record of the level (its textbase is being closed).
void forgetLevel(int level);

// The largest level among the records in use; -1 when none.
int deepestLevel();

// The records in use, and the history list holding their runs.
int historyCount();
int16_t historyList();

// Recall. The menu shows the names of the saved current entries, newest first, each once,
// two 41-character cells a line (" " + name padded to 40).
std::vector<std::string> recallMenu();

// Makes a copy of the newest record whose saved current entry is called name (stripped of
// non-alphanumeric characters at both ends) the find list, on its saved current entry; the
// record stays. False when no record has that name.
bool recallByName(std::string_view name);

// Saves the present state, lets the user choose a saved find list in the recall window (the
// user interface hooks' pickRecall) and restores it (true: the caller queues Show Frame). A
// cancelled menu, an empty cell or no window undoes the save and answers false.
bool recall();

}  // namespace textbase
